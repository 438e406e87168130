import { afterEach, describe, expect, it } from "vitest";
import { base64ToBytes, textToBase64 } from "./base64";
import { shellHttpFetch } from "./shellFetch";
import { deferred, installFakeBridge, removeFakeBridge } from "./testing/fakeBridge";

afterEach(removeFakeBridge);

describe("fetch through the shell's HTTP service", () => {
  it("sends method, headers and a base64 body, and builds the response", async () => {
    const bridge = installFakeBridge({
      "http.fetch": () => ({ status: 201, headers: [["Content-Type", "application/json"]], body_base64: textToBase64('{"ok":"é"}') }),
    });
    const response = await shellHttpFetch("http://127.0.0.1:8787/v2/x", {
      method: "post",
      headers: { Authorization: "Bearer t", "Content-Length": "9" },
      body: '{"a":"é"}',
    });
    const args = bridge.calls[0].args as { method: string; url: string; headers: [string, string][]; bodyBase64: string };
    expect(args.method).toBe("POST");
    expect(args.url).toBe("http://127.0.0.1:8787/v2/x");
    expect(args.headers).toEqual(expect.arrayContaining([["authorization", "Bearer t"], ["content-length", "9"]]));
    expect(new TextDecoder().decode(base64ToBytes(args.bodyBase64))).toBe('{"a":"é"}');
    expect(response.status).toBe(201);
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(await response.json()).toEqual({ ok: "é" });
  });

  it("sends no body for a GET and gives a null body for 204", async () => {
    const bridge = installFakeBridge({ "http.fetch": () => ({ status: 204, headers: [], body_base64: "" }) });
    const response = await shellHttpFetch("http://h/");
    expect(bridge.calls[0].args).not.toHaveProperty("bodyBase64");
    expect(response.status).toBe(204);
    expect(response.body).toBeNull();
  });

  it("an abort cancels the shell request and rejects", async () => {
    const pending = deferred<unknown>();
    const bridge = installFakeBridge({ "http.fetch": () => pending.promise, "http.cancel": () => null });
    const controller = new AbortController();
    const request = shellHttpFetch("http://h/", { signal: controller.signal });
    await new Promise((r) => setTimeout(r, 0));
    controller.abort();
    await expect(request).rejects.toMatchObject({ name: "AbortError" });
    const id = (bridge.calls[0].args as { requestId: string }).requestId;
    expect(bridge.calls[1]).toEqual({ cmd: "http.cancel", args: { requestId: id } });
  });

  it("a refused request rejects with the shell's text", async () => {
    installFakeBridge({
      "http.fetch": () => {
        throw "http.fetch: address not allowed: https://evil.test/";
      },
    });
    await expect(shellHttpFetch("https://evil.test/")).rejects.toThrow("http.fetch: address not allowed: https://evil.test/");
  });
});
