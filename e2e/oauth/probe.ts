// Runs tessaray-oauth-probe: the shell's sign-in and refresh code with a throw-away credentials
// file, the system browser taken from $BROWSER.
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";

export interface ProbeStep {
  step: "signin" | "refresh";
  ok: boolean;
  tokens?: { access_token: string; refresh_token: string; access_token_expires_at: string };
  error?: string;
}

const root = resolve(import.meta.dirname, "../..");

/** The probe of the main build, else of the oauth component's own build folder. */
export function probePath(): string {
  const candidates = [
    process.env.TESSARAY_OAUTH_PROBE,
    process.env.TESSARAY_BIN_DIR && resolve(process.env.TESSARAY_BIN_DIR, "tessaray-oauth-probe"),
    resolve(root, "build/bin/tessaray-oauth-probe"),
  ].filter((p): p is string => !!p);
  const found = candidates.find((p) => existsSync(p));
  if (!found) throw new Error(`tessaray-oauth-probe not built (looked in ${candidates.join(", ")})`);
  return found;
}

/** Runs the steps in order; answers one record per step that ran. */
export function runProbe(
  providerBaseUrl: string,
  clientId: string,
  credentialsFile: string,
  steps: ProbeStep["step"][],
  env: Record<string, string>,
): Promise<ProbeStep[]> {
  return new Promise((done, fail) => {
    execFile(
      probePath(),
      [providerBaseUrl, clientId, credentialsFile, ...steps],
      { env: { ...process.env, ...env }, timeout: 100_000 },
      (error, stdout, stderr) => {
        const records = stdout
          .split("\n")
          .filter((line) => line.trim() !== "")
          .map((line) => JSON.parse(line) as ProbeStep);
        if (error && records.length === 0) fail(new Error(`probe failed: ${error.message}\n${stderr}`));
        else done(records);
      },
    );
  });
}
