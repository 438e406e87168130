// Calling the shell's bridge from a test, through the page.
import type { Page } from "playwright-core";

export type Outcome = { ok: true; value: unknown } | { ok: false; error: string };

/** Runs window.__TESSARAY__.invoke in the page and reports the value or the error text. */
export function invoke(page: Page, cmd: string, args?: object): Promise<Outcome> {
  return page.evaluate(
    ([c, a]) =>
      (window as unknown as { __TESSARAY__: { invoke(c: string, a?: object): Promise<unknown> } }).__TESSARAY__
        .invoke(c as string, a as object | undefined)
        .then(
          (value) => ({ ok: true as const, value }),
          (error) => ({ ok: false as const, error: String(error) }),
        ),
    [cmd, args] as const,
  );
}

export const toBase64 = (text: string | Buffer) => Buffer.from(text).toString("base64");
export const fromBase64 = (text: string) => Buffer.from(text, "base64");
