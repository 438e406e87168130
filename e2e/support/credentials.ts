// The shell's stored credentials, as TOML key = 'value' lines, read back as a map of the keys.
import { readFileSync } from "node:fs";

export function readCredentials(file: string): Record<string, string> {
  const keys: Record<string, string> = {};
  for (const line of readFileSync(file, "utf8").split("\n")) {
    const match = /^(\w+)\s*=\s*['"](.*)['"]$/.exec(line.trim());
    if (match) keys[match[1]!] = match[2]!;
  }
  return keys;
}
