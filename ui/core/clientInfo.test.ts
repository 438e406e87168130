import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { scriptedFetch } from "./api/testing";
import { loadClientInfo, readClientInfo, resetClientInfoForTests, withClientHeaders } from "./clientInfo";
import { installFakeBridge, removeFakeBridge } from "./testing/fakeBridge";

beforeEach(resetClientInfoForTests);
afterEach(removeFakeBridge);

describe("client information headers", () => {
  it("adds both headers once loaded, keeping a header the caller set", async () => {
    const bridge = installFakeBridge({ get_client_info: () => ({ version: "0.3.4", platform: "linux/x86_64" }) });
    const base = scriptedFetch(new Response("{}"), new Response("{}"));
    const fetchImpl = withClientHeaders(base);
    await fetchImpl("http://x/a");
    expect(base.calls[0].headers.has("x-tx-client-version")).toBe(false);
    await Promise.all([loadClientInfo(), loadClientInfo()]);
    await fetchImpl("http://x/b", { headers: { "X-Tx-Client-Version": "mine" } });
    expect(base.calls[1].headers.get("x-tx-client-version")).toBe("mine");
    expect(base.calls[1].headers.get("x-tx-client-platform")).toBe("linux/x86_64");
    expect(bridge.callCount("get_client_info")).toBe(1);
  });

  it("a failed load is logged, caches null and is never repeated", async () => {
    const bridge = installFakeBridge({
      get_client_info: () => {
        throw "boom";
      },
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await expect(loadClientInfo()).resolves.toBeNull();
    await loadClientInfo();
    expect(readClientInfo()).toBeNull();
    expect(bridge.callCount("get_client_info")).toBe(1);
    expect(warn).toHaveBeenCalledWith("[telemetry] get_client_info failed:", expect.anything());
    const base = scriptedFetch(new Response("{}"));
    await withClientHeaders(base)("http://x/");
    expect(base.calls[0].headers.has("x-tx-client-platform")).toBe(false);
    warn.mockRestore();
  });
});
