#!/usr/bin/env node
// The "system browser" of the sign-in tests, set as $BROWSER: opens the address it is given in
// headless Chromium, signs in on the provider's pages like a person would, and stops on the page
// the shell's loopback listener answers. What it saw is written as JSON to $OAUTH_BROWSER_LOG.
//
// It knows two providers: oidc-provider's development pages (any login, then consent) and the
// local cloud's pages (email and password; OAUTH_BROWSER_ACTION=signup creates the account on
// its sign-up page first, with OAUTH_BROWSER_NAME). OAUTH_BROWSER_EMAIL and
// OAUTH_BROWSER_PASSWORD give the account; OAUTH_BROWSER_ACTION=cancel cancels instead.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const url = process.argv[2];
const log = process.env.OAUTH_BROWSER_LOG;
const action = process.env.OAUTH_BROWSER_ACTION ?? "signin";
const email = process.env.OAUTH_BROWSER_EMAIL ?? "engineer@example.com";
const password = process.env.OAUTH_BROWSER_PASSWORD ?? "correct horse battery";
const profile = mkdtempSync(join(tmpdir(), "oauth-browser-"));
const record = { opened: url, steps: [] };

const context = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: [
    "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
  ],
});
// Nothing leaves the machine: only loopback addresses are loaded.
await context.route("**/*", (route) =>
  new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
);
try {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(url, { waitUntil: "domcontentloaded" });
  const oidcLogin = page.locator('input[name="login"]');
  const cloudEmail = page.locator('input[name="email"]');
  await oidcLogin.or(cloudEmail).first().waitFor();

  if (await oidcLogin.count()) {
    record.provider = "oidc-provider";
    if (action === "cancel") {
      await page.getByText("[ Cancel ]").click();
      record.steps.push("cancel");
    } else {
      await oidcLogin.fill(email);
      await page.locator('input[name="password"]').fill(password);
      record.steps.push("login");
      await page.locator('button[type="submit"]').click();
      await page.locator('button[type="submit"]', { hasText: "Continue" }).click();
      record.steps.push("consent");
    }
  } else {
    record.provider = "local cloud";
    if (action === "cancel") {
      await page.getByRole("button", { name: "Cancel" }).click();
      record.steps.push("cancel");
    } else {
      if (action === "signup") {
        await page.getByRole("link", { name: "Sign up" }).click();
        await page.locator('input[name="name"]').fill(process.env.OAUTH_BROWSER_NAME ?? "Engineer");
        record.steps.push("signup");
      }
      await cloudEmail.fill(email);
      await page.locator('input[name="password"]').fill(password);
      await page.locator('form:has(input[name="password"]) button[type="submit"]').click();
      record.steps.push("login");
    }
  }
  await page.waitForURL(/^http:\/\/127\.0\.0\.1:532\d\d\//, { waitUntil: "load" });
  record.finalUrl = page.url();
  record.title = await page.title();
  record.text = await page.locator("body").innerText();
} catch (err) {
  record.error = String(err);
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  if (log) writeFileSync(log, JSON.stringify(record));
}
