import { afterEach, describe, expect, it } from "vitest";
import { base64ToBytes, bytesToBase64, textToBase64 } from "./base64";
import { bodyFromBase64, shellHttpFetch } from "./shellFetch";
import { deferred, installFakeBridge, removeFakeBridge } from "./testing/fakeBridge";

afterEach(removeFakeBridge);

describe("fetch through the shell's HTTP service", () => {
  it("sends method, headers and a base64 body, and builds the response", async () => {
    const bridge = installFakeBridge({
      "http.fetch": () => ({
        status: 201,
        headers: [["Content-Type", "application/json"]],
        body_base64: textToBase64('{"ok":"é"}'),
      }),
    });
    const response = await shellHttpFetch("http://127.0.0.1:8787/v2/x", {
      method: "post",
      headers: { Authorization: "Bearer t", "Content-Length": "9" },
      body: '{"a":"é"}',
    });
    const args = bridge.calls[0].args as {
      method: string;
      url: string;
      headers: [string, string][];
      bodyBase64: string;
    };
    expect(args.method).toBe("POST");
    expect(args.url).toBe("http://127.0.0.1:8787/v2/x");
    expect(args.headers).toEqual(
      expect.arrayContaining([
        ["authorization", "Bearer t"],
        ["content-length", "9"],
      ]),
    );
    expect(new TextDecoder().decode(base64ToBytes(args.bodyBase64))).toBe('{"a":"é"}');
    expect(response.status).toBe(201);
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(await response.json()).toEqual({ ok: "é" });
  });

  it.each([
    ["the shell's reason phrase", "Not Found", "Not Found"],
    ["an answer without one", undefined, ""],
    ["one the platform cannot carry", "Not\nFound", ""],
  ])("gives the response %s as its status text", async (_, statusText, expected) => {
    installFakeBridge({ "http.fetch": () => ({ status: 404, status_text: statusText, headers: [], body_base64: "" }) });
    const response = await shellHttpFetch("http://h/");
    expect([response.status, response.statusText]).toEqual([404, expected]);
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
    await expect(shellHttpFetch("https://evil.test/")).rejects.toThrow(
      "http.fetch: address not allowed: https://evil.test/",
    );
  });

  describe("a large body", () => {
    // 103 bytes in a pattern that shows a piece out of place, sent as base64 with its padding.
    const bytes = Uint8Array.from({ length: 103 }, (_, i) => (i * 37) & 0xff);
    const PIECE = 16; // characters: 12 bytes

    it("is decoded only as it is read, a piece per task, and arrives whole", async () => {
      let yields = 0;
      const body = bodyFromBase64(bytesToBase64(bytes), PIECE, async () => void (yields += 1));
      expect(body).toBeInstanceOf(ReadableStream);
      await new Promise((r) => setTimeout(r, 0));
      expect(yields).toBe(0);
      expect(new Uint8Array(await new Response(body).arrayBuffer())).toEqual(bytes);
      expect(yields).toBe(Math.ceil(bytesToBase64(bytes).length / PIECE) - 1);
    });

    it("is decoded at once when it fits in one piece", () => {
      expect(bodyFromBase64(bytesToBase64(bytes), 1024)).toEqual(bytes);
    });

    it("that is not base64 fails the read, not the answer", async () => {
      const body = bodyFromBase64("QUJD" + "!".repeat(PIECE * 2), PIECE);
      await expect(new Response(body).arrayBuffer()).rejects.toThrow();
    });
  });
});
