// @vitest-environment node
// Multipart forms are serialised by the platform; jsdom's FormData cannot be, so this runs in node.
import { afterEach, expect, it } from "vitest";
import { base64ToBytes } from "./base64";
import { shellHttpFetch } from "./shellFetch";
import { installFakeBridge, removeFakeBridge } from "./testing/fakeBridge";

const g = globalThis as unknown as { window?: unknown };
afterEach(() => {
  removeFakeBridge();
  delete g.window;
});

it("a form is sent as multipart with its boundary in the content type", async () => {
  g.window = globalThis;
  const bridge = installFakeBridge({ "http.fetch": () => ({ status: 200, headers: [], body_base64: "" }) });
  const form = new FormData();
  form.append("file", new Blob(["PAN-DATA"], { type: "application/octet-stream" }), "a.PAN");
  await shellHttpFetch("http://h/v2/hardware/modules", { method: "POST", body: form });
  const args = bridge.calls[0].args as { headers: [string, string][]; bodyBase64: string };
  const type = new Map(args.headers).get("content-type") ?? "";
  expect(type).toMatch(/^multipart\/form-data; boundary=/);
  const text = new TextDecoder().decode(base64ToBytes(args.bodyBase64));
  expect(text).toContain('name="file"; filename="a.PAN"');
  expect(text).toContain("PAN-DATA");
});
