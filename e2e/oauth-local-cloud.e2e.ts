// The shell's sign-in and refresh code against the local cloud's identity provider: a new
// account made on its sign-up page by a scripted Chromium, then a refresh that rotates the
// refresh token.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { runProbe } from "./oauth/probe";
import { type Cloud, startCloud } from "./support/cloud";
import { readCredentials } from "./support/credentials";

const root = resolve(import.meta.dirname, "..");
const browserScript = resolve(import.meta.dirname, "oauth/browser.mjs");
const settings = JSON.parse(readFileSync(join(root, "settings/tessaray.json"), "utf8"));

describe("sign-in against the local cloud", () => {
  let dir: string;
  let cloud: Cloud;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "oauth-cloud-e2e-"));
    cloud = await startCloud({ dataDir: join(dir, "data") });
  });
  afterAll(async () => {
    await cloud?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("signs up on the provider's page, stores three keys, then rotates the refresh token", async () => {
    const credentials = join(dir, "credentials");
    const browserLog = join(dir, "browser.json");
    const [signin, refresh] = await runProbe(
      cloud.baseUrl,
      settings.oauthClientId,
      credentials,
      ["signin", "refresh"],
      {
        BROWSER: browserScript,
        OAUTH_BROWSER_LOG: browserLog,
        OAUTH_BROWSER_ACTION: "signup",
        OAUTH_BROWSER_NAME: "Grace Engineer",
        OAUTH_BROWSER_EMAIL: "grace@example.com",
        OAUTH_BROWSER_PASSWORD: "a long enough passphrase",
      },
    );

    const browser = JSON.parse(readFileSync(browserLog, "utf8"));
    expect(browser.error, JSON.stringify(browser)).toBeUndefined();
    expect(browser.provider).toBe("local cloud");
    expect(browser.title).toBe("Tessaray — signed in");

    expect(signin.error).toBeUndefined();
    const first = signin.tokens!;
    expect(refresh.error).toBeUndefined();
    const second = refresh.tokens!;
    expect(second.access_token).not.toBe(first.access_token);
    expect(second.refresh_token).not.toBe(first.refresh_token);
    expect(second.access_token_expires_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$/);
    expect(readCredentials(credentials)).toEqual(second);
  });
});
