// Every `var(--name)` in the interface names a design token, or a variable its own file defines:
// an unknown name falls back silently (or to nothing) and drifts off the theme.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const uiRoot = resolve(import.meta.dirname, "../..");

function definedNames(text: string): Set<string> {
  // "--name: value" in style sheets, "--name": value or '--name': value in style objects.
  return new Set([...text.matchAll(/(--[a-zA-Z0-9_-]+)["']?\s*:/g)].map((m) => m[1]!));
}

const tokens = definedNames(readFileSync(join(uiRoot, "chrome/styles/tokens.css"), "utf8"));

/** The names a file reads with var() that are neither tokens nor defined in the file itself. */
function unknownVariables(text: string, known: ReadonlySet<string> = tokens): string[] {
  const own = definedNames(text);
  const used = [...text.matchAll(/var\(\s*(--[a-zA-Z0-9_-]+)/g)].map((m) => m[1]!);
  return [...new Set(used.filter((name) => !known.has(name) && !own.has(name)))];
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(css|tsx?)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

describe("custom properties in use", () => {
  it("knows the tokens", () => {
    expect(tokens.size).toBe(94);
    expect(tokens.has("--accent-default")).toBe(true);
  });

  it.each<[string, string, string[]]>([
    ["a token", ".a { color: var(--text-primary); }", []],
    ["a token in a component's attribute", '<path fill="var(--accent-default)" />', []],
    ["an unknown name, even with a fallback", '<Bar fill="var(--accent, #2f6fed)" />', ["--accent"]],
    ["an unknown name in a style sheet", ".c { background: var(--surface-subtle, #f0f0ee); }", ["--surface-subtle"]],
    ["a variable the file defines", ".b { --bar-width: 4px; width: var(--bar-width); }", []],
    ["a variable a style object defines", 'style={{ "--row-h": "12px", height: "var(--row-h)" }}', []],
    ["a fallback that is itself unknown", ".d { color: var(--text-primary, var(--ink)); }", ["--ink"]],
  ])("%s", (_, text, unknown) => {
    expect(unknownVariables(text)).toEqual(unknown);
  });

  it("every file of the interface reads only tokens and its own variables", () => {
    const files = sourceFiles(uiRoot);
    expect(files.length).toBeGreaterThan(50);
    const offenders = files.flatMap((file) =>
      unknownVariables(readFileSync(file, "utf8")).map((name) => `${relative(uiRoot, file)}: ${name}`),
    );
    expect(offenders).toEqual([]);
  });
});

describe("type sizes of the window's frame", () => {
  // The status bar, its version chip, the dialogs and the sections: every size on the type scale.
  const sheets = ["chrome.css", "base.css"].map((name) => [
    name,
    readFileSync(join(uiRoot, "chrome/styles", name), "utf8"),
  ]);

  it.each(sheets)("%s sets every font size from the type scale", (_, css) => {
    const sizes = [...css.matchAll(/font-size:\s*([^;]+);/g)].map((m) => m[1]!.trim());
    expect(sizes.length).toBeGreaterThan(0);
    expect(sizes.filter((size) => !/^var\(--fs-(xs|sm|base|md|lg|xl|2xl)\)$/.test(size) && size !== "inherit")).toEqual(
      [],
    );
  });
});
