#!/usr/bin/env node
// The "system browser" of the sign-in tests, set as $BROWSER: opens the address it is given in
// headless Chromium, signs in on the provider's pages like a person would, and stops on the page
// the shell's loopback listener answers. What it saw is written as JSON to $OAUTH_BROWSER_LOG.
//
// It knows two providers: oidc-provider's development pages (any login, then consent) and the
// local cloud's pages (email and password; OAUTH_BROWSER_ACTION=signup creates the account on
// its sign-up page first, with OAUTH_BROWSER_NAME). OAUTH_BROWSER_EMAIL and
// OAUTH_BROWSER_PASSWORD give the account; OAUTH_BROWSER_ACTION=cancel cancels instead.
//
// A fresh non-persistent browser context each time, every step bounded, and the whole run bounded
// too: a browser that stalls is reported in the log instead of holding the shell's sign-in.
import { writeFileSync } from "node:fs";
import { chromium } from "playwright-core";
import { chromiumFlags } from "../support/chromiumFlags.mjs";

const url = process.argv[2];
const log = process.env.OAUTH_BROWSER_LOG;
const action = process.env.OAUTH_BROWSER_ACTION ?? "signin";
const email = process.env.OAUTH_BROWSER_EMAIL ?? "engineer@example.com";
const password = process.env.OAUTH_BROWSER_PASSWORD ?? "correct horse battery";
const record = { opened: url, steps: [] };
const STEP_MS = 30_000;

// The last word: whatever stalls, the log is written and the process ends.
setTimeout(() => {
  record.error = `the scripted browser did not finish within 90 s (steps so far: ${record.steps.join(", ")})`;
  if (log) writeFileSync(log, JSON.stringify(record));
  process.exit(1);
}, 90_000).unref();

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: chromiumFlags, timeout: STEP_MS });
const context = await browser.newContext();
context.setDefaultTimeout(STEP_MS);
context.setDefaultNavigationTimeout(STEP_MS);
// Nothing leaves the machine: only loopback addresses are loaded.
await context.route("**/*", (route) =>
  new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
);
try {
  const page = await context.newPage();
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
  // The loopback page has loaded (or the run failed): closing the whole browser leaves nothing pending.
  await Promise.race([browser.close(), new Promise((r) => setTimeout(r, STEP_MS))]);
  if (log) writeFileSync(log, JSON.stringify(record));
  process.exit(0);
}
