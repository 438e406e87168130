// A signed-in window for end-to-end suites: a throw-away local cloud on a free port with one
// account, a real tessaray (browser host) pointed at it, whose scripted system browser signs in on
// the cloud's page, and Chromium on the page, past the sign-in screen.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { type Browser, launchChromium } from "./chromium";
import { addUser, type Cloud, startCloud } from "./cloud";
import { startTessaray, type Tessaray } from "./tessaray";

const repo = resolve(import.meta.dirname, "../..");
const browserScript = join(repo, "e2e/oauth/browser.mjs");

/** A built fixture: $TESSARAY_TESTDATA, else the testdata folder beside the binaries, else build/testdata. */
export function fixture(name: string): string {
  const candidates = [
    process.env.TESSARAY_TESTDATA,
    process.env.TESSARAY_BIN_DIR && join(process.env.TESSARAY_BIN_DIR, "../testdata"),
    join(repo, "build/testdata"),
  ].filter((p): p is string => !!p);
  const dir = candidates.find((d) => existsSync(join(d, name)));
  if (!dir) throw new Error(`fixture ${name} not built (looked in ${candidates.join(", ")})`);
  return join(dir, name);
}

/**
 * A real tessaray talking to the cloud at `cloudUrl` (TESSARAY_CLOUD_URL), whose system browser is
 * the scripted one (e2e/oauth/browser.mjs), which signs in on the cloud's page as this account and
 * writes what it saw to browser.json in `work`.
 */
export function startTessarayWithScriptedBrowser(
  work: string,
  cloudUrl: string,
  account: { email: string; password: string },
  env: Record<string, string> = {},
  bin?: string,
): Promise<Tessaray> {
  return startTessaray({ bin, env: { ...scriptedBrowserEnv(work, cloudUrl, account), ...env } });
}

/** The environment that points tessaray at a cloud and makes its system browser the scripted one. */
export function scriptedBrowserEnv(
  work: string,
  cloudUrl: string,
  account: { email: string; password: string },
): Record<string, string> {
  return {
    TESSARAY_CLOUD_URL: cloudUrl,
    BROWSER: browserScript,
    OAUTH_BROWSER_EMAIL: account.email,
    OAUTH_BROWSER_PASSWORD: account.password,
    OAUTH_BROWSER_LOG: join(work, "browser.json"),
  };
}

export interface SignedInSession {
  page: Page;
  shell: Tessaray;
  /** The local cloud (to stop, pause or read its log). */
  cloud: Cloud;
  work: string;
  /** The local cloud's address, e.g. "http://127.0.0.1:40123". */
  cloudUrl: string;
  /** The account signed in (on that cloud). */
  account: { email: string; password: string };
  browser: Browser;
  stop(): Promise<void>;
}

export interface SessionOptions {
  /** Extra environment of tessaray, for example TESSARAY_DIALOG_SCRIPT. */
  env?: Record<string, string>;
  name?: string;
  /** Run this executable instead of the built one (see StartOptions.bin). */
  bin?: string;
  /** Called with the cloud's data folder before the shell starts (e.g. to publish a release). */
  prepareCloud?: (dataDir: string) => void;
  /** Called with the page before it opens the window (e.g. to add an init script). */
  beforeOpen?: (page: Page) => Promise<void>;
  /** Called with the page on the sign-in screen, before it signs in. */
  beforeSignIn?: (page: Page) => Promise<void>;
  /** More flags of the cloud's `serve`, e.g. ["--download-url-lifetime", "20"]. */
  cloudArgs?: string[];
  /**
   * A newcomer instead: the cloud starts with no account, the scripted browser creates this one
   * (with this display name) when the page sends it there, and the page is left on the sign-in
   * screen for the test to press "Create account".
   */
  signUpAs?: string;
}

/** The environment of the scripted browser for a newcomer who creates an account named `name`. */
export function signUpEnv(name: string): Record<string, string> {
  return { OAUTH_BROWSER_ACTION: "signup", OAUTH_BROWSER_NAME: name };
}

/**
 * Starts the cloud and the shell, signs in, and returns the page on the signed-in window (on the
 * sign-in screen with `signUpAs`).
 */
export async function startSignedInSession(options: SessionOptions = {}): Promise<SignedInSession> {
  const work = mkdtempSync(join(tmpdir(), "tessaray-session-"));
  const data = join(work, "cloud");
  const email = "ada@example.com";
  const password = "correct horse battery";
  let cloud: Cloud | undefined;
  let shell: Tessaray | undefined;
  let browser: Browser | undefined;
  const stop = async () => {
    await browser?.close();
    await shell?.stop();
    await cloud?.stop();
    rmSync(work, { recursive: true, force: true });
  };
  try {
    cloud = await startCloud({ dataDir: data, args: options.cloudArgs });
    if (options.signUpAs === undefined) addUser(data, { email, password, name: options.name ?? "Ada Lovelace" });
    options.prepareCloud?.(data);
    const env = { ...(options.signUpAs === undefined ? {} : signUpEnv(options.signUpAs)), ...options.env };
    shell = await startTessarayWithScriptedBrowser(work, cloud.baseUrl, { email, password }, env, options.bin);
    browser = await launchChromium();
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.emulateMedia({ colorScheme: "light" });
    await options.beforeOpen?.(page);
    await page.goto(shell.pageUrl);
    await options.beforeSignIn?.(page);
    if (options.signUpAs === undefined) {
      await page.getByRole("button", { name: "Sign in" }).click();
      await page.getByRole("button", { name: "Account menu" }).waitFor({ timeout: 60_000 });
    }
    return { page, shell, cloud, work, cloudUrl: cloud.baseUrl, account: { email, password }, browser, stop };
  } catch (err) {
    await stop();
    throw err;
  }
}
