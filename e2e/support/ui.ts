// One way for a suite to use the window whatever engine shows it: Chromium on the browser host
// (driven by playwright-core) or the real WebKitGTK window (driven through WebKitWebDriver). The
// locators are the small part of Playwright's that the suites need (by role and accessible name,
// by text, by label, filtered by text); every action and wait gives up after a bounded time with
// a message that names the element.
import type { Locator as PlaywrightLocator, Page } from "playwright-core";
import { STEP_MS, within } from "./deadline";

export type Engine = "chromium" | "webkitgtk";

/** The keys a suite presses. */
export type Key = "Tab" | "Shift+Tab" | "Escape" | "Enter";

/** Names as Playwright matches them: a text is found inside the name ignoring case, unless exact. */
export interface NameOptions {
  exact?: boolean;
}

export interface WaitOptions {
  /** "visible" (the default): shown; "gone": nothing matching is shown. */
  state?: "visible" | "gone";
  timeout?: number;
}

export interface Locator {
  role(role: string, name?: string | RegExp, options?: NameOptions): Locator;
  text(text: string | RegExp, options?: NameOptions): Locator;
  label(text: string | RegExp, options?: NameOptions): Locator;
  /** Elements matching a CSS selector, shown or not (for what has no role, such as a file input). */
  css(selector: string): Locator;
  /** Only the matches whose text holds `text`. */
  withText(text: string | RegExp): Locator;
  /** Clicks the one element that matches, once it is shown (an error when several match). */
  click(options?: { timeout?: number }): Promise<void>;
  /** Replaces the text of the one matching field by typing. */
  fill(value: string, options?: { timeout?: number }): Promise<void>;
  waitFor(options?: WaitOptions): Promise<void>;
  /** The text of the one matching element, once it is shown. */
  textContent(options?: { timeout?: number }): Promise<string>;
  /** Runs `source` (a function expression's text) on the one matching element; its promise is awaited. */
  evaluateElement<T>(source: string, options?: { timeout?: number }): Promise<T>;
  /** An attribute of the one matching element, once it is shown (null when it has none). */
  attribute(name: string, options?: { timeout?: number }): Promise<string | null>;
  /** Chooses the option with this text in the one matching <select>. */
  selectOption(label: string, options?: { timeout?: number }): Promise<void>;
  /** The texts of all matches now (no wait). */
  texts(): Promise<string[]>;
  /** How many are shown now (no wait). */
  count(): Promise<number>;
}

export interface Ui extends Locator {
  engine: Engine;
  /**
   * Picks `paths` in the page's own file chooser that `trigger` opens: Chromium answers the
   * chooser the click opens; WebDriver hands the files to the page's file input, which opens the
   * engine's chooser and answers it (the way WebDriver uploads files).
   */
  chooseFiles(trigger: Locator, paths: string[]): Promise<void>;
  /** A picture of the page as shown (PNG), also written to `path` when given. */
  screenshot(path?: string): Promise<Buffer>;
  /** Runs `source` (a function expression's text) in the page with `args`; its promise is awaited. */
  evaluate<T>(source: string, ...args: unknown[]): Promise<T>;
  /** Presses a key on whatever has the focus, as the keyboard does: "Tab", "Shift+Tab", "Escape". */
  press(key: Key): Promise<void>;
  /** Waits until `source` (a function expression's text, no arguments) answers true in the page. */
  waitUntil(what: string, source: string, options?: { timeout?: number }): Promise<void>;
}

// ---- Chromium: Playwright's own locators ------------------------------------------------------

type Root = Page | PlaywrightLocator;

function playwrightLocator(root: Root, make: (r: Root) => PlaywrightLocator, what: string): Locator {
  const loc = make(root);
  const sub = (m: (r: Root) => PlaywrightLocator, w: string) => playwrightLocator(loc, m, `${what} › ${w}`);
  return {
    role: (role, name, options = {}) =>
      sub(
        (r) => r.getByRole(role as Parameters<Page["getByRole"]>[0], { name, exact: options.exact }),
        describeRole(role, name),
      ),
    text: (text, options = {}) => sub((r) => r.getByText(text, { exact: options.exact }), `text ${String(text)}`),
    label: (text, options = {}) => sub((r) => r.getByLabel(text, { exact: options.exact }), `label ${String(text)}`),
    css: (selector) => sub((r) => r.locator(selector), selector),
    withText: (text) =>
      playwrightLocator(root, (r) => make(r).filter({ hasText: text }), `${what} with text ${String(text)}`),
    click: ({ timeout = STEP_MS } = {}) => loc.click({ timeout }),
    fill: (value, { timeout = STEP_MS } = {}) => loc.fill(value, { timeout }),
    waitFor: ({ state = "visible", timeout = STEP_MS } = {}) =>
      loc.waitFor({ state: state === "gone" ? "hidden" : "visible", timeout }),
    textContent: async ({ timeout = STEP_MS } = {}) => (await loc.textContent({ timeout })) ?? "",
    attribute: (name, { timeout = STEP_MS } = {}) => loc.getAttribute(name, { timeout }),
    evaluateElement: <T>(source: string, { timeout = STEP_MS } = {}) =>
      loc.evaluate((el, s) => (0, eval)(`(${s})`)(el), source, { timeout }) as Promise<T>,
    selectOption: async (label, { timeout = STEP_MS } = {}) => {
      await loc.selectOption({ label }, { timeout });
    },
    texts: () => loc.allTextContents(),
    count: () => loc.count(),
  };
}

export function describeRole(role: string, name?: string | RegExp): string {
  return name === undefined ? `the ${role}` : `the ${role} "${String(name)}"`;
}

/** The engine-neutral view of a Playwright page. */
export function chromiumUi(page: Page): Ui {
  const root = playwrightLocator(page, () => page.locator(":root"), "the page");
  return {
    ...root,
    engine: "chromium",
    chooseFiles: async (trigger, paths) => {
      // Together, so that a click that fails does not leave the wait for the chooser unhandled.
      const [chooser] = await Promise.all([page.waitForEvent("filechooser", { timeout: STEP_MS }), trigger.click()]);
      await chooser.setFiles(paths, { timeout: STEP_MS });
    },
    screenshot: (path) => page.screenshot({ path, timeout: STEP_MS }),
    evaluate: <T>(source: string, ...args: unknown[]) =>
      within(
        "a script in the page",
        STEP_MS,
        page.evaluate(([s, a]) => (0, eval)(`(${s as string})`)(...(a as unknown[])), [source, args] as const),
      ) as Promise<T>,
    press: (key) => page.keyboard.press(key),
    waitUntil: async (what, source, { timeout = STEP_MS } = {}) => {
      await page
        .waitForFunction((s) => (0, eval)(`(${s})`)(), source, { timeout })
        .catch((err: Error) => {
          throw new Error(`${what}: not so within ${timeout / 1000} s (${err.message.split("\n")[0]})`);
        });
    },
  };
}
