// The real window in the engine we ship: a virtual display (Xvfb), Debian's WebKitWebDriver, and a
// WebDriver session in which the driver starts `tessaray --automation` with the environment given.
// Everything started here is stopped by its process group; every wait is bounded, and a suite that
// cannot start a piece fails with the reason.
import { type ChildProcess, spawn, spawnSync } from "node:child_process";
import { createServer } from "node:net";
import { Builder, type WebDriver } from "selenium-webdriver";
import { PROCESS_MS, STEP_MS, fetchWithin, within } from "./deadline";
import { tessarayBin } from "./tessaray";

const DRIVER = "WebKitWebDriver";
/** The screen: larger than the window (1440 × 900 and its menu bar), as a desktop would be. */
const SCREEN = "1600x1000x24";

function installed(program: string, hint: string): void {
  if (spawnSync("sh", ["-c", `command -v ${program}`]).status !== 0)
    throw new Error(`${program} is not installed (${hint}; scripts/setup installs it)`);
}

// Ends a child started in its own process group, with everything it started, by the group's id.
async function endGroup(child: ChildProcess, exited: Promise<void>): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return;
  const signal = (s: NodeJS.Signals) => {
    try {
      process.kill(-child.pid!, s);
    } catch {
      // already gone
    }
  };
  signal("SIGTERM");
  const timer = setTimeout(() => signal("SIGKILL"), 5000);
  await exited;
  clearTimeout(timer);
}

function started(child: ChildProcess): Promise<void> {
  return new Promise((done) => child.once("exit", () => done()));
}

export interface Display {
  /** ":N" */
  name: string;
  stop(): Promise<void>;
}

/** A fresh Xvfb display; it announces its number once it accepts clients. */
export async function startDisplay(): Promise<Display> {
  installed("Xvfb", "Debian package xvfb");
  const child = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", SCREEN, "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  const exited = started(child);
  let err = "";
  child.stderr!.on("data", (c: Buffer) => (err += c.toString()));
  try {
    const number = await within(
      "starting Xvfb",
      PROCESS_MS,
      new Promise<string>((done, fail) => {
        let out = "";
        child.stdout!.on("data", (c: Buffer) => {
          out += c.toString();
          const line = /^(\d+)\n/.exec(out);
          if (line) done(line[1]!);
        });
        child.once("exit", (code) => fail(new Error(`Xvfb ended (${code}) before it announced its display:\n${err}`)));
        child.once("error", fail);
      }),
    );
    return { name: `:${number}`, stop: () => endGroup(child, exited) };
  } catch (e) {
    await endGroup(child, exited);
    throw e;
  }
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const port = (server.address() as { port: number }).port;
      server.close(() => done(port));
    });
  });
}

export interface DrivenWindow {
  driver: WebDriver;
  /** What the driver and the program wrote so far (the program's log goes to the driver's output). */
  log(): string;
  /** Ends the session (the driver closes the program), then the driver. */
  stop(): Promise<void>;
}

export interface WindowOptions {
  /** The program's whole environment (the driver passes its own on). */
  env: Record<string, string>;
  /** Run this executable instead of the built one. */
  bin?: string;
  /** The program's arguments (the driver passes them on); `--automation` unless a test says otherwise. */
  args?: string[];
}

/**
 * Starts WebKitWebDriver on a free loopback port and opens a session whose browser is tessaray
 * with `--automation`; resolves once the window's page is loaded.
 */
export async function startDrivenWindow({
  env,
  bin = tessarayBin,
  args = ["--automation"],
}: WindowOptions): Promise<DrivenWindow> {
  installed(DRIVER, "Debian package webkit2gtk-driver");
  const port = await freePort();
  const child = spawn(DRIVER, [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  const exited = started(child);
  let out = "";
  child.stdout!.on("data", (c: Buffer) => (out += c.toString()));
  child.stderr!.on("data", (c: Buffer) => (out += c.toString()));
  const log = () => out;
  let driver: WebDriver | undefined;
  const stop = async () => {
    if (driver) await within("ending the WebDriver session", STEP_MS, driver.quit()).catch(() => {});
    await endGroup(child, exited);
  };
  try {
    const url = `http://127.0.0.1:${port}`;
    const end = Date.now() + PROCESS_MS;
    for (;;) {
      if (child.exitCode !== null) throw new Error(`${DRIVER} ended (${child.exitCode}) at start:\n${out}`);
      const ready = await fetchWithin(`${url}/status`, {}, 2000).then(
        (r) => r.ok,
        () => false,
      );
      if (ready) break;
      if (Date.now() > end)
        throw new Error(`${DRIVER} did not answer on ${url} within ${PROCESS_MS / 1000} s:\n${out}`);
      await new Promise((done) => setTimeout(done, 100));
    }
    driver = await within(
      `starting ${[bin, ...args].join(" ")} through ${DRIVER}`,
      PROCESS_MS,
      new Builder()
        .usingServer(url)
        .withCapabilities({
          browserName: "Tessaray",
          "webkitgtk:browserOptions": { binary: bin, args },
        })
        .build(),
    ).catch((e: Error) => {
      throw new Error(`the driver could not start the window: ${e.message}\n${out}`);
    });
    await within(
      "setting the WebDriver time-outs",
      STEP_MS,
      driver.manage().setTimeouts({ script: STEP_MS, pageLoad: STEP_MS, implicit: 0 }),
    );
    // The session starts on the page the window loads; wait until its script has run.
    const d = driver;
    const end2 = Date.now() + PROCESS_MS;
    while (
      !(await within(
        "reading the page state",
        STEP_MS,
        d.executeScript<boolean>("return document.readyState === 'complete' && !!window.__TESSARAY__"),
      ))
    ) {
      if (Date.now() > end2) throw new Error(`the window's page did not load within ${PROCESS_MS / 1000} s:\n${out}`);
      await new Promise((done) => setTimeout(done, 100));
    }
    return { driver, log, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}
