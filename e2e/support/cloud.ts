// tessaray-cloud as a process for end-to-end suites: found beside the other built binaries,
// started on a free loopback port with its "listening" line awaited, accounts added from the
// command line, and stopped with the signal a suite chooses. Every wait is bounded.
import { type ChildProcess, execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { PROCESS_MS } from "./deadline";

const repo = resolve(import.meta.dirname, "../..");

/** $TESSARAY_CLOUD_BIN, else in $TESSARAY_BIN_DIR, else beside $TESSARAY_BIN, else build/bin. */
export function cloudBin(): string {
  const candidates = [
    process.env.TESSARAY_CLOUD_BIN,
    process.env.TESSARAY_BIN_DIR && join(process.env.TESSARAY_BIN_DIR, "tessaray-cloud"),
    process.env.TESSARAY_BIN && join(dirname(process.env.TESSARAY_BIN), "tessaray-cloud"),
    join(repo, "build/bin/tessaray-cloud"),
  ].filter((p): p is string => !!p);
  const found = candidates.find((p) => existsSync(p));
  if (!found) throw new Error(`tessaray-cloud not built (looked in ${candidates.join(", ")})`);
  return found;
}

export interface Cloud {
  child: ChildProcess;
  /** The address it announced, e.g. "http://127.0.0.1:40123". */
  baseUrl: string;
  /** Everything it wrote so far (standard output and error). */
  log(): string;
  /** Stops it (SIGTERM unless told otherwise) and waits for the exit; a no-op once it has ended. */
  stop(signal?: NodeJS.Signals): Promise<void>;
}

export interface CloudOptions {
  dataDir: string;
  /** More `serve` flags, e.g. ["--token-lifetime", "4"]. */
  args?: string[];
}

/** Starts a cloud on a free port; the program reaches it through TESSARAY_CLOUD_URL. */
export async function startCloud({ dataDir, args = [] }: CloudOptions): Promise<Cloud> {
  // Suites never reach the public weather services: both are off unless a suite names its own.
  const offline = ["--pvgis-url=", "--nasa-power-url="];
  const child = spawn(cloudBin(), ["serve", "--listen", "127.0.0.1:0", "--data", dataDir, ...offline, ...args], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  const ended = () => child.exitCode !== null || child.signalCode !== null;
  const exited = new Promise<void>((done) => child.once("exit", () => done()));
  const stop = async (signal: NodeJS.Signals = "SIGTERM") => {
    if (ended()) return;
    child.kill(signal);
    // A cloud that does not end on the signal is killed, so the suite never waits on it.
    const timer = setTimeout(() => child.kill("SIGKILL"), PROCESS_MS);
    await exited;
    clearTimeout(timer);
  };
  child.stderr!.on("data", (chunk: Buffer) => (out += chunk.toString()));
  try {
    return await new Promise<Cloud>((done, fail) => {
      const timer = setTimeout(
        () => fail(new Error(`tessaray-cloud did not announce its address within ${PROCESS_MS / 1000} s:\n${out}`)),
        PROCESS_MS,
      );
      child.stdout!.on("data", (chunk: Buffer) => {
        out += chunk.toString();
        const match = /tessaray-cloud listening on (http:\/\/127\.0\.0\.1:\d+)\n/.exec(out);
        if (match) {
          clearTimeout(timer);
          done({ child, baseUrl: match[1]!, log: () => out, stop });
        }
      });
      child.once("exit", (code) => fail(new Error(`tessaray-cloud exited with ${code}:\n${out}`)));
      child.once("error", fail);
    });
  } catch (err) {
    await stop("SIGKILL");
    throw err;
  }
}

export interface Account {
  email: string;
  password: string;
  name: string;
}

/** Adds an account with `tessaray-cloud user add` (works while the server runs). */
export function addUser(dataDir: string, account: Account): void {
  execFileSync(
    cloudBin(),
    [
      "user",
      "add",
      "--data",
      dataDir,
      "--email",
      account.email,
      "--password",
      account.password,
      "--name",
      account.name,
    ],
    { timeout: PROCESS_MS },
  );
}
