// The bridge's contract is written three times: the shell registers the commands (src/), the page
// calls them (bridge.ts), and src/platform/BRIDGE.md documents them. This keeps the three in step.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const root = join(__dirname, "..", "..");

function sourcesUnder(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "tests" || name === "testing" ? [] : sourcesUnder(path);
    return /\.(cpp|hpp)$/.test(name) && !/_test\.cpp$/.test(name) ? [path] : [];
  });
}

const matches = (text: string, pattern: RegExp) => new Set([...text.matchAll(pattern)].map((m) => m[1]));

function registered(): Set<string> {
  const text = sourcesUnder(join(root, "src"))
    .map((f) => readFileSync(f, "utf8"))
    .join("\n");
  const names = matches(text, /\badd(?:_async)?\(\s*"([a-z_.]+)"/g);
  for (const n of matches(text, /add_token_flow\([^;]*?"([a-z_]+)"/g)) names.add(n);
  return names;
}

function documented(): Set<string> {
  const text = readFileSync(join(root, "src", "platform", "BRIDGE.md"), "utf8");
  // Service rows of the table, and the program's commands listed in backticks.
  const names = matches(text, /^\| `([a-z_]+\.[a-z_]+)` \|/gm);
  for (const n of matches(text, /`([a-z]+_[a-z_]+)(?: \{[^}]*\})?`/g)) names.add(n);
  return names;
}

function calledByThePage(): Set<string> {
  return matches(readFileSync(join(root, "ui", "core", "bridge.ts"), "utf8"), /invoke(?:<[^>]*>)?\(\s*"([a-z_.]+)"/g);
}

describe("the bridge's commands", () => {
  it("are documented exactly as the shell registers them", () => {
    expect([...documented()].sort()).toEqual([...registered()].sort());
  });

  it("called by the page are all registered by the shell", () => {
    const missing = [...calledByThePage()].filter((n) => !registered().has(n));
    expect(missing).toEqual([]);
  });
});
