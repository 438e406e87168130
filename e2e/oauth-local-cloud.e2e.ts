// The shell's sign-in and refresh code against the local cloud's identity provider: a new
// account made on its sign-up page by a scripted Chromium, then a refresh that rotates the
// refresh token.
import { type ChildProcess, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { runProbe } from "./oauth/probe";

const root = resolve(import.meta.dirname, "..");
const browserScript = resolve(import.meta.dirname, "oauth/browser.mjs");
const settings = JSON.parse(readFileSync(join(root, "settings/tessaray.json"), "utf8"));

function cloudPath(): string {
  const candidates = [
    process.env.TESSARAY_CLOUD_BIN,
    join(root, "build/bin/tessaray-cloud"),
    join(root, "build-oauth-cloud/bin/tessaray-cloud"),
  ].filter((p): p is string => !!p);
  const found = candidates.find((p) => existsSync(p));
  if (!found) throw new Error(`tessaray-cloud not built (looked in ${candidates.join(", ")})`);
  return found;
}

/** Starts tessaray-cloud on a free loopback port; answers its base address. */
function startCloud(dataDir: string): Promise<{ process: ChildProcess; baseUrl: string }> {
  return new Promise((done, fail) => {
    const child = spawn(cloudPath(), ["serve", "--listen", "127.0.0.1:0", "--data", dataDir], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    let log = "";
    child.stderr!.on("data", (chunk: Buffer) => (log += chunk.toString()));
    child.stdout!.on("data", (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) done({ process: child, baseUrl: match[1] });
    });
    child.once("exit", (code) => fail(new Error(`tessaray-cloud exited with ${code}: ${out}${log}`)));
    child.once("error", fail);
  });
}

function readCredentials(file: string): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const line of readFileSync(file, "utf8").split("\n")) {
    const match = /^(\w+)\s*=\s*['"](.*)['"]$/.exec(line.trim());
    if (match) keys[match[1]] = match[2];
  }
  return keys;
}

describe("sign-in against the local cloud", () => {
  let dir: string;
  let cloud: { process: ChildProcess; baseUrl: string };

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "oauth-cloud-e2e-"));
    cloud = await startCloud(join(dir, "data"));
  });
  afterAll(async () => {
    if (cloud && cloud.process.exitCode === null) {
      const exited = new Promise((done) => cloud.process.once("exit", done));
      cloud.process.kill("SIGTERM");
      await exited;
    }
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("signs up on the provider's page, stores three keys, then rotates the refresh token", async () => {
    const credentials = join(dir, "credentials");
    const browserLog = join(dir, "browser.json");
    const [signin, refresh] = await runProbe(cloud.baseUrl, settings.oauthClientId, credentials,
      ["signin", "refresh"], {
        BROWSER: browserScript,
        OAUTH_BROWSER_LOG: browserLog,
        OAUTH_BROWSER_ACTION: "signup",
        OAUTH_BROWSER_NAME: "Grace Engineer",
        OAUTH_BROWSER_EMAIL: "grace@example.com",
        OAUTH_BROWSER_PASSWORD: "a long enough passphrase",
      });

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
    expect(second.access_token_expires_at).toMatch(
      /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$/);
    expect(readCredentials(credentials)).toEqual(second);
  });
});
