// The shell's sign-in and refresh against an authorization server nobody here wrote
// (oidc-provider on loopback), with a scripted Chromium as the system browser.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CLIENT_ID, startProvider } from "./oauth/provider.mjs";
import { runProbe } from "./oauth/probe";
import { readCredentials } from "./support/credentials";

const browserScript = resolve(import.meta.dirname, "oauth/browser.mjs");

describe("sign-in against oidc-provider", () => {
  let provider: Awaited<ReturnType<typeof startProvider>>;
  let dir: string;

  beforeAll(async () => {
    provider = await startProvider();
    dir = mkdtempSync(join(tmpdir(), "oauth-e2e-"));
  });
  afterAll(async () => {
    await provider?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("signs in through the browser, then refreshes with the rotated token", async () => {
    const credentials = join(dir, "credentials");
    const browserLog = join(dir, "browser.json");
    const [signin, refresh] = await runProbe(provider.issuer, CLIENT_ID, credentials, ["signin", "refresh"], {
      BROWSER: browserScript,
      OAUTH_BROWSER_LOG: browserLog,
    });

    const browser = JSON.parse(readFileSync(browserLog, "utf8"));
    expect(browser.error, JSON.stringify(browser)).toBeUndefined();
    expect(browser.steps).toEqual(["login", "consent"]);
    expect(browser.finalUrl).toMatch(/^http:\/\/127\.0\.0\.1:532\d\d\/\?code=/);
    expect(browser.title).toBe("Tessaray — signed in");
    expect(browser.text).toContain("Sign-in complete");

    expect(signin.error).toBeUndefined();
    expect(signin.ok).toBe(true);
    const first = signin.tokens!;
    expect(first.access_token).not.toBe("");
    expect(first.refresh_token).not.toBe("");
    expect(first.access_token_expires_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$/);

    expect(refresh.error).toBeUndefined();
    const second = refresh.tokens!;
    expect(second.access_token).not.toBe(first.access_token);
    expect(second.refresh_token).not.toBe(first.refresh_token); // rotated by the server
    expect(readCredentials(credentials)).toEqual(second);

    // The server rotated the first refresh token out: using it again is refused, and the
    // refusal reaches the caller with its status and body while the file stays as it was.
    const stale = join(dir, "stale");
    writeFileSync(stale, `refresh_token = '${first.refresh_token}'\n`);
    const [reused] = await runProbe(provider.issuer, CLIENT_ID, stale, ["refresh"], {});
    expect(reused.ok).toBe(false);
    expect(reused.error).toMatch(/^refresh failed \(400 Bad Request\): \{.*"error":"invalid_grant"/);
    expect(readFileSync(stale, "utf8")).toBe(`refresh_token = '${first.refresh_token}'\n`);
  });

  it("fails with the server's error when the user cancels, storing nothing", async () => {
    const credentials = join(dir, "cancelled");
    const browserLog = join(dir, "cancel.json");
    const [signin] = await runProbe(provider.issuer, CLIENT_ID, credentials, ["signin"], {
      BROWSER: browserScript,
      OAUTH_BROWSER_LOG: browserLog,
      OAUTH_BROWSER_ACTION: "cancel",
    });

    expect(signin).toEqual({ step: "signin", ok: false, error: "OAuth error: access_denied" });
    const browser = JSON.parse(readFileSync(browserLog, "utf8"));
    expect(browser.error, JSON.stringify(browser)).toBeUndefined();
    expect(browser.finalUrl).toMatch(/^http:\/\/127\.0\.0\.1:532\d\d\/\?error=access_denied/);
    expect(browser.text).toBe("OAuth error: access_denied");
    expect(existsSync(credentials)).toBe(false);
  });
});
