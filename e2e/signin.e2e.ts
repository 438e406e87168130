// Sign-in and token refresh through the real program: tessaray in its browser host, driven over
// the bridge from headless Chromium, against a real tessaray-cloud. The system browser is the
// scripted Chromium of e2e/oauth/browser.mjs, which signs in on the cloud's pages.
//
// tessaray reaches its identity provider through a small gate (both on free ports; tessaray is
// pointed at the gate with TESSARAY_CLOUD_URL), which passes every request on to the cloud. The
// gate can hold a token request, which lets the test sign out while a refresh is on its way.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer, request, type Server } from "node:http";
import { type AddressInfo, createServer as createTcpServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { invoke, type Outcome } from "./support/bridge";
import { type Browser, launchChromium } from "./support/chromium";
import { addUser, type Cloud, startCloud } from "./support/cloud";
import { startTessarayWithScriptedBrowser } from "./support/session";
import type { Tessaray } from "./support/tessaray";

const account = { email: "ada@example.com", password: "analytical engine", name: "Ada Lovelace" };

/** A pass-through HTTP server on a free port in front of `target`; it can hold the next token request. */
async function startGate(target: string) {
  let holdNext: ((release: () => void) => void) | undefined;
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const forward = () => {
        const out = request(`${target}${req.url}`, { method: req.method, headers: req.headers }, (answer) => {
          res.writeHead(answer.statusCode!, answer.headers);
          answer.pipe(res);
        });
        out.on("error", (e) => res.writeHead(502).end(String(e)));
        out.end(Buffer.concat(chunks));
      };
      const hold = holdNext;
      if (hold && new URL(req.url!, target).pathname === "/oauth/token") {
        holdNext = undefined;
        hold(forward);
      } else {
        forward();
      }
    });
  });
  await new Promise<void>((done, fail) => {
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => done());
  });
  return {
    url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    /** Resolves when the next token request arrives, with the function that lets it through. */
    holdNextTokenRequest: () => new Promise<() => void>((done) => (holdNext = done)),
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

/** The credentials file as key/value pairs; any line that is not `key = "value"` fails. */
function readCredentials(file: string): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const line of readFileSync(file, "utf8")
    .split("\n")
    .filter((l) => l !== "")) {
    const match = /^(\w+) = "([^"\\]*)"$/.exec(line);
    if (!match) throw new Error(`unexpected credentials line: ${line}`);
    keys[match[1]] = match[2];
  }
  return keys;
}

function canListen(port: number): Promise<boolean> {
  return new Promise((done) => {
    const probe = createTcpServer();
    probe.once("error", () => done(false));
    probe.listen(port, "127.0.0.1", () => probe.close(() => done(true)));
  });
}

type Triple = { access_token: string; refresh_token: string; access_token_expires_at: string };

function tokensOf(outcome: Outcome): Triple {
  if (!outcome.ok) throw new Error(`command failed: ${outcome.error}`);
  return outcome.value as Triple;
}

const rfc3339Utc = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$/;

/** The expiry is the provider's lifetime (3600 s) after the moment of the answer. */
function expectExpiryAbout(expiresAt: string, before: number, after: number) {
  expect(expiresAt).toMatch(rfc3339Utc);
  const at = Date.parse(expiresAt);
  expect(at).toBeGreaterThanOrEqual(before + 3600_000 - 1000);
  expect(at).toBeLessThanOrEqual(after + 3600_000 + 1000);
}

describe("sign-in through tessaray against tessaray-cloud", () => {
  let dir: string;
  let cloud: Cloud;
  let gate: Awaited<ReturnType<typeof startGate>>;
  let shell: Tessaray;
  let chromium: Browser;
  let page: Page;
  let credentials: string;
  let browserLog: string;
  let first: Triple; // from the sign-in
  let second: Triple; // from the first refresh

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "signin-e2e-"));
    const data = join(dir, "data");
    addUser(data, account);
    cloud = await startCloud({ dataDir: data });
    gate = await startGate(cloud.baseUrl);
    browserLog = join(dir, "browser.json");
    shell = await startTessarayWithScriptedBrowser(dir, gate.url, account, { OAUTH_BROWSER_ACTION: "signin" });
    credentials = join(shell.home, ".config", "Tessaray", "credentials");
    chromium = await launchChromium();
    page = await chromium.context.newPage();
    await page.goto(shell.pageUrl);
  });

  afterAll(async () => {
    await chromium?.close();
    await shell?.stop();
    await gate?.close();
    await cloud?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("signs in through the system browser and stores exactly the three keys, for the owner only", async () => {
    const before = Date.now();
    // The scripted system browser starts its own Chromium: a slower step than the others.
    const outcome = await invoke(page, "start_signin_flow", undefined, 60_000);
    const after = Date.now();
    first = tokensOf(outcome);

    // The scripted browser writes what it saw once it has closed, after the shell's answer.
    const browserRecord = () => {
      try {
        return JSON.parse(readFileSync(browserLog, "utf8"));
      } catch {
        return undefined;
      }
    };
    await expect.poll(browserRecord, { timeout: 60_000 }).toBeDefined();
    const seen = browserRecord();
    expect(seen.error, JSON.stringify(seen)).toBeUndefined();
    expect(seen.provider).toBe("local cloud");
    expect(seen.title).toBe("Tessaray — signed in");

    expect(Object.keys(first).sort()).toEqual(["access_token", "access_token_expires_at", "refresh_token"]);
    const claims = JSON.parse(Buffer.from(first.access_token.split(".")[1], "base64url").toString());
    expect(claims).toMatchObject({ email: account.email, name: account.name });
    expectExpiryAbout(first.access_token_expires_at, before, after);

    expect(readCredentials(credentials)).toEqual(first);
    expect(statSync(credentials).mode & 0o777).toBe(0o600);
    expect(await invoke(page, "get_credentials")).toEqual({ ok: true, value: first });

    // The loopback listener is gone once the sign-in has ended.
    const redirectPort = Number(new URL(seen.finalUrl).port);
    expect(redirectPort).toBeGreaterThanOrEqual(53281);
    expect(redirectPort).toBeLessThanOrEqual(53299);
    expect(await canListen(redirectPort)).toBe(true);
  });

  it("rotates the refresh token and stores the new tokens", async () => {
    const before = Date.now();
    second = tokensOf(await invoke(page, "refresh_access_token"));
    const after = Date.now();

    expect(second.refresh_token).not.toBe(first.refresh_token);
    expect(second.access_token).not.toBe(first.access_token);
    expectExpiryAbout(second.access_token_expires_at, before, after);
    expect(readCredentials(credentials)).toEqual(second);
    expect(statSync(credentials).mode & 0o777).toBe(0o600);
  });

  it("does not write tokens back when the user signs out while a refresh is under way", async () => {
    const held = gate.holdNextTokenRequest();
    const refresh = invoke(page, "refresh_access_token");
    const release = await held;
    expect(await invoke(page, "clear_credentials")).toEqual({ ok: true, value: null });
    release(); // the provider answers with fresh tokens, which must be dropped

    expect(await refresh).toEqual({ ok: false, error: "signed out during sign-in or refresh" });
    expect(existsSync(credentials)).toBe(false);
    expect(await invoke(page, "get_credentials")).toEqual({
      ok: true,
      value: { access_token: null, refresh_token: null, access_token_expires_at: null },
    });
  });

  it("refuses a refresh after sign-out", async () => {
    expect(await invoke(page, "clear_credentials")).toEqual({ ok: true, value: null });
    expect(await invoke(page, "refresh_access_token")).toEqual({ ok: false, error: "no refresh token in credentials" });
    expect(existsSync(credentials)).toBe(false);
  });

  it("reports the provider's refusal of a used refresh token and leaves the file as it was", async () => {
    // The tokens of the sign-in: their refresh token was spent by the first refresh.
    const stale = Object.entries(first)
      .map(([k, v]) => `${k} = "${v}"\n`)
      .join("");
    writeFileSync(credentials, stale, { mode: 0o600 });

    const outcome = await invoke(page, "refresh_access_token");
    expect(outcome.ok).toBe(false);
    const error = (outcome as { error: string }).error;
    expect(error).toMatch(/^refresh failed \(400 Bad Request\): /);
    expect(JSON.parse(error.slice(error.indexOf(": ") + 2))).toMatchObject({ error: "invalid_grant" });
    expect(readFileSync(credentials, "utf8")).toBe(stale);
  });
});
