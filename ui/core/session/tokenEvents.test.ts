import { afterEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../api/client";
import { json, ok, scriptedFetch } from "../api/testing";
import { deferred, installFakeBridge, removeFakeBridge } from "../testing/fakeBridge";
import { announceToken, refreshAccessTokenOnce, subscribeExpiry, subscribeToken } from "./tokenEvents";

afterEach(removeFakeBridge);

const tokens = (access: string) => ({
  access_token: access,
  refresh_token: "r",
  access_token_expires_at: "2030-01-01T00:00:00Z",
});

describe("single-flight refresh", () => {
  it("three concurrent 401s share one refresh and all retry with its token", async () => {
    const refresh = deferred<unknown>();
    const bridge = installFakeBridge({ refresh_access_token: () => refresh.promise });
    const fetchImpl = scriptedFetch(...[1, 2, 3].map(() => json({}, 401)), ...[1, 2, 3].map(() => ok([])));
    const seen: string[] = [];
    const unsubscribe = subscribeToken((t) => seen.push(t));
    const client = createApiClient({
      baseUrl: "http://x",
      fetchImpl,
      onUnauthorized: refreshAccessTokenOnce,
      onRequestSucceeded: announceToken,
    });
    const all = Promise.all([
      client.listProjectsV2("old"),
      client.listModuleFiles("old"),
      client.listInverterFiles("old"),
    ]);
    await vi.waitFor(() => expect(bridge.callCount("refresh_access_token")).toBe(1));
    refresh.resolve(tokens("fresh"));
    await all;
    unsubscribe();
    expect(bridge.callCount("refresh_access_token")).toBe(1);
    expect(fetchImpl.calls.slice(3).map((c) => c.headers.get("authorization"))).toEqual([
      "Bearer fresh",
      "Bearer fresh",
      "Bearer fresh",
    ]);
    expect(seen).toEqual(["fresh", "fresh", "fresh"]);
  });

  it("a failed refresh calls the expiry listeners once and the next 401 starts a new refresh", async () => {
    let answer: () => unknown = () => {
      throw "no refresh token in credentials";
    };
    const bridge = installFakeBridge({ refresh_access_token: () => answer() });
    const expired = vi.fn();
    const unsubscribe = subscribeExpiry(expired);
    const [a, b] = await Promise.allSettled([refreshAccessTokenOnce("t"), refreshAccessTokenOnce("t")]);
    expect(a).toMatchObject({ status: "rejected", reason: { message: "no refresh token in credentials" } });
    expect(b.status).toBe("rejected");
    expect(expired).toHaveBeenCalledTimes(1);
    answer = () => tokens("again");
    await expect(refreshAccessTokenOnce("t")).resolves.toBe("again");
    expect(bridge.callCount("refresh_access_token")).toBe(2);
    unsubscribe();
  });

  it("listeners are called in subscription order and each callback once", () => {
    const order: string[] = [];
    const first = (t: string) => order.push(`1:${t}`);
    const offs = [subscribeToken(first), subscribeToken(first), subscribeToken((t) => order.push(`2:${t}`))];
    announceToken("x");
    offs.forEach((off) => off());
    announceToken("y");
    expect(order).toEqual(["1:x", "2:x"]);
  });
});
