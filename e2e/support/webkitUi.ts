// The engine-neutral Ui of e2e/support/ui.ts over a WebDriver session on the real WebKitGTK window.
// Elements are found by e2e/support/webkitQuery.ts and driven with WebDriver's own element
// actions, so clicks and typing arrive as the window's input events. Waits poll every 100 ms and
// give up after their time-out, naming the element and the last cause.
import { existsSync, writeFileSync } from "node:fs";
import { Key, type WebDriver, type WebElement } from "selenium-webdriver";
import { STEP_MS, within } from "./deadline";
import { describeRole, type Locator, type Ui } from "./ui";
import { queryScript, type Step, textSpec } from "./webkitQuery";

const POLL_MS = 100;

/** Answers null when the element can take a click: enabled, and in the same place over two frames. */
const actionableScript = `
  const [el, done] = arguments;
  if (el.disabled || el.closest("[aria-disabled=true], fieldset[disabled]")) return done("the element is disabled");
  const box = () => JSON.stringify(el.getBoundingClientRect());
  const before = box();
  requestAnimationFrame(() => requestAnimationFrame(() => done(box() === before ? null : "the element is moving")));`;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

function describeStep(step: Step): string {
  if (step.kind === "css") return step.selector;
  const spec = "text" in step ? step.text : step.name;
  const shown = spec === undefined ? "" : "source" in spec ? `/${spec.source}/${spec.flags}` : spec.text;
  switch (step.kind) {
    case "role":
      return describeRole(step.role, step.name ? shown : undefined);
    case "text":
      return `the text "${shown}"`;
    case "label":
      return `the element labelled "${shown}"`;
    case "withText":
      return `holding "${shown}"`;
  }
}

function webkitLocator(driver: WebDriver, steps: Step[]): Locator {
  const what = steps.map(describeStep).join(" › ") || "the page";
  const find = async (): Promise<WebElement[]> =>
    within(`finding ${what}`, STEP_MS, driver.executeScript<WebElement[]>(queryScript, steps));

  // Retries `act` on the one matching element until it succeeds or the time is up.
  async function withOne<T>(action: string, timeout: number, act: (el: WebElement) => Promise<T>): Promise<T> {
    const end = Date.now() + timeout;
    let cause = "nothing matched";
    for (;;) {
      const found = await find();
      if (found.length > 1) throw new Error(`${action} ${what}: ${found.length} elements match, expected one`);
      if (found.length === 1) {
        try {
          return await within(`${action} ${what}`, Math.max(1000, end - Date.now()), act(found[0]!));
        } catch (err) {
          cause = (err as Error).message.split("\n")[0]!;
        }
      }
      if (Date.now() >= end) throw new Error(`${action} ${what}: not done within ${timeout / 1000} s (${cause})`);
      await sleep(POLL_MS);
    }
  }

  const sub = (step: Step) => webkitLocator(driver, [...steps, step]);
  return {
    role: (role, name, options = {}) =>
      sub({ kind: "role", role, ...(name === undefined ? {} : { name: textSpec(name, options.exact) }) }),
    text: (text, options = {}) => sub({ kind: "text", text: textSpec(text, options.exact) }),
    label: (text, options = {}) => sub({ kind: "label", text: textSpec(text, options.exact) }),
    withText: (text) => sub({ kind: "withText", text: textSpec(text) }),
    css: (selector) => sub({ kind: "css", selector }),
    click: ({ timeout = STEP_MS } = {}) =>
      withOne("clicking", timeout, async (el) => {
        await driver.executeScript("arguments[0].scrollIntoView({block: 'center', inline: 'center'})", el);
        // WebDriver clicks the point where the element was: one still moving (a panel opening)
        // would let the click land on something else, and a disabled one swallows it silently.
        const unready = await driver.executeAsyncScript<string | null>(actionableScript, el);
        if (unready) throw new Error(unready);
        await el.click();
      }),
    fill: (value, { timeout = STEP_MS } = {}) =>
      withOne("filling", timeout, async (el) => {
        await el.clear();
        // WebKitWebDriver drops a typed "\n"; a line break is the Enter key, as a person types it.
        await el.sendKeys(value.split("\n").join(Key.ENTER));
      }),
    textContent: ({ timeout = STEP_MS } = {}) =>
      withOne(
        "reading",
        timeout,
        async (el) => (await driver.executeScript<string | null>("return arguments[0].textContent", el)) ?? "",
      ),
    evaluateElement: <T>(source: string, { timeout = STEP_MS } = {}) =>
      withOne("running a script on", timeout, async (el) => {
        const outcome = await driver.executeAsyncScript<{ ok: boolean; value?: T; error?: string }>(
          `const [el, done] = arguments;
           Promise.resolve().then(() => (${source})(el))
             .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e) }));`,
          el,
        );
        if (!outcome.ok) throw new Error(`the script failed: ${outcome.error}`);
        return outcome.value as T;
      }),
    attribute: (name, { timeout = STEP_MS } = {}) =>
      withOne(`reading ${name} of`, timeout, (el) =>
        driver.executeScript<string | null>("return arguments[0].getAttribute(arguments[1])", el, name),
      ),
    waitFor: async ({ state = "visible", timeout = STEP_MS } = {}) => {
      const end = Date.now() + timeout;
      for (;;) {
        const n = (await find()).length;
        if (state === "visible" ? n > 0 : n === 0) return;
        if (Date.now() >= end)
          throw new Error(
            `${what} ${state === "visible" ? "did not appear" : "did not go away"} within ${timeout / 1000} s`,
          );
        await sleep(POLL_MS);
      }
    },
    selectOption: (label, { timeout = STEP_MS } = {}) =>
      withOne(`choosing "${label}" in`, timeout, async (select) => {
        // WebDriver selects an option by clicking it, without the engine's popup.
        const option = await driver.executeScript<WebElement | null>(
          "return [...arguments[0].options].find((o) => o.text.trim() === arguments[1]) || null",
          select,
          label,
        );
        if (!option) throw new Error(`no option "${label}"`);
        await option.click();
      }),
    texts: async () =>
      Promise.all(
        (await find()).map(
          async (el) => (await driver.executeScript<string | null>("return arguments[0].textContent", el)) ?? "",
        ),
      ),
    count: async () => (await find()).length,
  };
}

/** The engine-neutral view of the window a WebDriver session drives. */
export function webkitUi(driver: WebDriver): Ui {
  const evaluate = <T>(source: string, ...args: unknown[]) =>
    within(
      "a script in the page",
      STEP_MS,
      driver
        .executeAsyncScript<T>(
          `const done = arguments[arguments.length - 1];
         Promise.resolve().then(() => (${source})(...arguments[0]))
           .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e) }));`,
          args,
        )
        .then((r) => {
          const outcome = r as unknown as { ok: boolean; value?: T; error?: string };
          if (!outcome.ok) throw new Error(`a script in the page failed: ${outcome.error}`);
          return outcome.value as T;
        }),
    );
  return {
    ...webkitLocator(driver, []),
    engine: "webkitgtk",
    chooseFiles: async (trigger, paths) => {
      // The driver answers a missing file with an empty "invalid argument".
      const missing = paths.filter((p) => !existsSync(p));
      if (missing.length) throw new Error(`choosing files: no such file: ${missing.join(", ")}`);
      await trigger.waitFor();
      const inputs = await within(
        "finding the file input",
        STEP_MS,
        driver.executeScript<WebElement[]>("return [...document.querySelectorAll('input[type=file]')]"),
      );
      if (inputs.length !== 1)
        throw new Error(`choosing files: ${inputs.length} file inputs in the page, expected one`);
      await within("choosing files", STEP_MS, inputs[0]!.sendKeys(paths.join("\n")));
    },
    screenshot: async (path) => {
      const png = Buffer.from(await within("taking a screenshot", STEP_MS, driver.takeScreenshot()), "base64");
      if (path) writeFileSync(path, png);
      return png;
    },
    evaluate,
    press: async (key) => {
      const [modifier, name] = key.includes("+") ? key.split("+") : [undefined, key];
      const code = { Tab: Key.TAB, Escape: Key.ESCAPE, Enter: Key.ENTER }[name as "Tab" | "Escape" | "Enter"];
      let actions = driver.actions({ async: true });
      if (modifier === "Shift") actions = actions.keyDown(Key.SHIFT);
      actions = actions.sendKeys(code);
      if (modifier === "Shift") actions = actions.keyUp(Key.SHIFT);
      await within(`pressing ${key}`, STEP_MS, actions.perform());
    },
    waitUntil: async (what, source, { timeout = STEP_MS } = {}) => {
      const end = Date.now() + timeout;
      while (!(await evaluate<boolean>(source))) {
        if (Date.now() >= end) throw new Error(`${what}: not so within ${timeout / 1000} s`);
        await sleep(POLL_MS);
      }
    },
  };
}
