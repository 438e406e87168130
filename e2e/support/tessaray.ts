// Starts a real tessaray in browser-host mode with a throw-away home folder, and stops it again.
import { type ChildProcess, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { PROCESS_MS } from "./deadline";

export interface PageAddress {
  /** The page address with the key, as printed: http://127.0.0.1:PORT/#key=SECRET */
  pageUrl: string;
  /** http://127.0.0.1:PORT/ */
  origin: string;
  key: string;
}

export interface Tessaray {
  /** The page address with the key, as printed: http://127.0.0.1:PORT/#key=SECRET */
  pageUrl: string;
  /** http://127.0.0.1:PORT/ */
  origin: string;
  key: string;
  /** The throw-away home folder (HOME; XDG folders below it). */
  home: string;
  process: ChildProcess;
  /** Standard error so far (the shell's log). */
  log(): string;
  /**
   * The address printed after a restart (the process replaces itself and prints it again):
   * resolves with the next one printed after this call; fails after `ms`.
   */
  nextPageAddress(ms?: number): Promise<PageAddress>;
  stop(): Promise<void>;
}

export interface StartOptions {
  /** Extra environment; a value of undefined removes the variable. */
  env?: Record<string, string | undefined>;
  /** Use this home folder instead of a fresh one (it is then not removed). */
  home?: string;
  /** Run this executable instead of `tessarayBin` (a copy a test may let the program replace). */
  bin?: string;
}

function pageAddress(line: string): PageAddress {
  const match = /^Tessaray page: (http:\/\/127\.0\.0\.1:\d+\/)#key=(\S+)$/.exec(line);
  if (!match) throw new Error(`unexpected page line: ${line}`);
  return { pageUrl: `${match[1]}#key=${match[2]}`, origin: match[1], key: match[2] };
}

/** The executable under test: $TESSARAY_BIN, else tessaray in $TESSARAY_BIN_DIR, else build/bin. */
export const tessarayBin =
  process.env.TESSARAY_BIN ??
  join(process.env.TESSARAY_BIN_DIR ?? resolve(import.meta.dirname, "../../build/bin"), "tessaray");

/** The same program built to claim the next patch version: the release the update tests publish. */
export const tessarayNextVersionBin = join(dirname(tessarayBin), "tessaray_next_version");

export async function startTessaray(options: StartOptions = {}): Promise<Tessaray> {
  const ownHome = options.home === undefined;
  const home = options.home ?? mkdtempSync(join(tmpdir(), "tessaray-e2e-"));
  const env: Record<string, string> = {};
  for (const [k, v] of Object.entries(process.env)) if (v !== undefined) env[k] = v;
  Object.assign(env, {
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    TESSARAY_BROWSER_HOST: "127.0.0.1:0",
    TESSARAY_LOG_STYLE: "never",
  });
  delete env.TESSARAY_BROWSER_HOST_KEY;
  delete env.TESSARAY_DIALOG_SCRIPT;
  for (const [k, v] of Object.entries(options.env ?? {})) {
    if (v === undefined) delete env[k];
    else env[k] = v;
  }

  const child = spawn(options.bin ?? tessarayBin, [], { env, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr!.setEncoding("utf8").on("data", (chunk: string) => (stderr += chunk));
  const exited = new Promise<void>((done) => child.once("exit", () => done()));
  const lines = createInterface({ input: child.stdout! });

  const cleanup = () => {
    if (ownHome) rmSync(home, { recursive: true, force: true });
  };
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
    }
    cleanup();
  };

  try {
    const line = await new Promise<string>((done, fail) => {
      const timer = setTimeout(
        () => fail(new Error(`tessaray did not print its page address within ${PROCESS_MS / 1000} s:\n${stderr}`)),
        PROCESS_MS,
      );
      lines.on("line", (l) => {
        if (!l.startsWith("Tessaray page: ")) return;
        clearTimeout(timer);
        done(l);
      });
      child.once("error", fail);
      child.once("exit", (code, signal) =>
        fail(new Error(`tessaray exited (${code ?? signal}) before printing its page address:\n${stderr}`)),
      );
    });
    const nextPageAddress = (ms = PROCESS_MS) =>
      new Promise<PageAddress>((done, fail) => {
        const onLine = (l: string) => {
          if (!l.startsWith("Tessaray page: ")) return;
          finish();
          try {
            done(pageAddress(l));
          } catch (e) {
            fail(e);
          }
        };
        const onExit = (code: number | null, signal: string | null) => {
          finish();
          fail(new Error(`tessaray exited (${code ?? signal}) instead of printing a new page address:\n${stderr}`));
        };
        const timer = setTimeout(() => {
          finish();
          fail(new Error(`tessaray printed no new page address within ${ms / 1000} s:\n${stderr}`));
        }, ms);
        const finish = () => {
          clearTimeout(timer);
          lines.off("line", onLine);
          child.off("exit", onExit);
        };
        lines.on("line", onLine);
        child.once("exit", onExit);
      });
    return {
      ...pageAddress(line),
      home,
      process: child,
      log: () => stderr,
      nextPageAddress,
      stop,
    };
  } catch (e) {
    await stop();
    throw e;
  }
}
