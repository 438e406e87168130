#!/usr/bin/env node
// The "system browser" of the sign-in tests, set as $BROWSER: opens the address it is given in
// headless Chromium, signs in and consents on the provider's pages like a person would, and
// stops on the page the shell's loopback listener answers. What it saw is written as JSON to
// $OAUTH_BROWSER_LOG. With OAUTH_BROWSER_ACTION=cancel it cancels on the sign-in page instead.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const url = process.argv[2];
const log = process.env.OAUTH_BROWSER_LOG;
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
  if (process.env.OAUTH_BROWSER_ACTION === "cancel") {
    await page.getByText("[ Cancel ]").click();
    record.steps.push("cancel");
  } else {
    // The provider's sign-in form, then its consent form.
    await page.locator('input[name="login"]').fill("engineer@example.com");
    await page.locator('input[name="password"]').fill("correct horse");
    record.steps.push("login");
    await page.locator('button[type="submit"]').click();
    await page.locator('button[type="submit"]', { hasText: "Continue" }).click();
    record.steps.push("consent");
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
