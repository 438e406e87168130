// Calling the shell's bridge from a test, through the page.
import type { Page } from "playwright-core";
import { STEP_MS, within } from "./deadline";

export type Outcome = { ok: true; value: unknown } | { ok: false; error: string };

/**
 * Runs window.__TESSARAY__.invoke in the page and reports the value or the error text; fails when
 * the command has not answered within `ms` (page.evaluate itself would wait forever).
 */
export function invoke(page: Page, cmd: string, args?: object, ms = STEP_MS): Promise<Outcome> {
  return within(
    `the bridge command ${cmd}`,
    ms,
    page.evaluate(
      ([c, a]) =>
        (window as unknown as { __TESSARAY__: { invoke(c: string, a?: object): Promise<unknown> } }).__TESSARAY__
          .invoke(c as string, a as object | undefined)
          .then(
            (value) => ({ ok: true as const, value }),
            (error) => ({ ok: false as const, error: String(error) }),
          ),
      [cmd, args] as const,
    ),
  );
}

export const toBase64 = (text: string | Buffer) => Buffer.from(text).toString("base64");
export const fromBase64 = (text: string) => Buffer.from(text, "base64");
