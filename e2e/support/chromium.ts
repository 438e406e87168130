// Debian's Chromium, headless, driven by playwright-core. No persistent profile: every context is
// fresh and forgets its pages, cookies and saved passwords when it closes, so a sign-in never
// meets what an earlier one left behind. Every step of a page made here is bounded by STEP_MS.
import { type BrowserContext, type BrowserContextOptions, chromium, type Browser as Chromium } from "playwright-core";
import { chromiumFlags } from "./chromiumFlags.mjs";
import { STEP_MS, within } from "./deadline";

export { chromiumFlags };

/** Starts Debian's Chromium with the suites' flags (bounded). */
export function startChromium(): Promise<Chromium> {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: chromiumFlags,
    timeout: STEP_MS,
  });
}

/** A fresh context whose pages give up on any step after STEP_MS. */
export async function freshContext(browser: Chromium, options: BrowserContextOptions = {}): Promise<BrowserContext> {
  const context = await within("opening a browser context", STEP_MS, browser.newContext(options));
  context.setDefaultTimeout(STEP_MS);
  context.setDefaultNavigationTimeout(STEP_MS);
  return context;
}

/** Closes a context with all its pages (bounded): safer than closing a page on a pending navigation. */
export function closeContext(context: BrowserContext): Promise<void> {
  return within("closing a browser context", STEP_MS, context.close());
}

export interface Browser {
  browser: Chromium;
  /** A context for the suite's own pages. */
  context: BrowserContext;
  close(): Promise<void>;
}

export async function launchChromium(): Promise<Browser> {
  const browser = await startChromium();
  try {
    const context = await freshContext(browser);
    return {
      browser,
      context,
      close: () => within("closing Chromium", STEP_MS, browser.close()),
    };
  } catch (err) {
    await browser.close();
    throw err;
  }
}
