// The session against the real shell (browser host) and the real local cloud: the splash, sign-in
// through the identity provider's page in a scripted system browser, the workspace frame, a token
// that expires and is renewed transparently, and sign-out. Screenshots of the sign-in screen and
// the workspace in both themes land in .e2e-tmp/ui-session/.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Browser, launchChromium } from "./support/chromium";
import { addUser, type Cloud, startCloud } from "./support/cloud";
import { readCredentials } from "./support/credentials";
import { startTessarayWithScriptedBrowser } from "./support/session";
import type { Tessaray } from "./support/tessaray";

const repo = resolve(import.meta.dirname, "..");
const shots = join(repo, ".e2e-tmp", "ui-session");
const email = "ada@example.com";
const password = "correct horse battery";

let work: string;
let cloud: Cloud | undefined;
let shell: Tessaray | undefined;
let browser: Browser | undefined;
let page: Page;

function credentials(): Record<string, string> | null {
  const file = join(shell!.home, ".config", "Tessaray", "credentials");
  if (!existsSync(file)) return null;
  return readCredentials(file);
}

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  work = mkdtempSync(join(tmpdir(), "ui-session-"));
  const data = join(work, "cloud");
  // A short token lifetime makes the renewal happen during the suite.
  cloud = await startCloud({ dataDir: data, args: ["--token-lifetime", "4"] });
  addUser(data, { email, password, name: "Ada Lovelace" });
  shell = await startTessarayWithScriptedBrowser(work, cloud.baseUrl, { email, password });
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.emulateMedia({ colorScheme: "light" });
});

afterAll(async () => {
  await browser?.close();
  await shell?.stop();
  await cloud?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe("the session through the shell and the local cloud", () => {
  it("shows the splash, then the sign-in screen", async () => {
    await page.goto(shell!.pageUrl);
    await page.getByText("Loading…").waitFor();
    await page.getByRole("button", { name: "Sign in" }).waitFor();
    await page.waitForTimeout(600); // the entrance animation, for the picture
    await page.screenshot({ path: join(shots, "signin-light.png") });
  });

  it("signs in through the browser and opens the workspace frame", async () => {
    await page.getByRole("button", { name: "Sign in" }).click();
    const account = page.getByRole("button", { name: "Account menu" });
    await account.waitFor({ timeout: 60_000 });
    expect(await account.textContent()).toBe("AL");
    await page.getByText("No projects yet — start one with the “+ New project” button above.").waitFor();
    expect(credentials()?.access_token).toBeTruthy();
    await page.screenshot({ path: join(shots, "workspace-light.png") });
  });

  it("renews an expired token and retries without the user noticing", async () => {
    const before = credentials()!;
    const expiry = Date.parse(before.access_token_expires_at!);
    expect(Number.isNaN(expiry)).toBe(false);
    // Wait until the cloud refuses the stored token, then load the page afresh with it.
    while (Date.now() < expiry + 1000) await new Promise((r) => setTimeout(r, 250));
    await page.reload();
    await page.getByText("No projects yet — start one with the “+ New project” button above.").waitFor();
    expect(await page.getByRole("alert").count()).toBe(0);
    const after = credentials()!;
    expect(after.access_token).not.toBe(before.access_token);
    expect(after.refresh_token).not.toBe(before.refresh_token);
  });

  it("follows the dark theme, and signs out back to the sign-in screen", async () => {
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await page.screenshot({ path: join(shots, "workspace-dark.png") });
    await page.getByRole("button", { name: "Account menu" }).click();
    await page.getByRole("menuitem", { name: "Sign out" }).click();
    await page.getByRole("button", { name: "Sign in" }).waitFor();
    expect(await page.getByRole("alert").count()).toBe(0);
    expect(credentials()).toBeNull();
    await page.waitForTimeout(600);
    await page.screenshot({ path: join(shots, "signin-dark.png") });
  });
});
