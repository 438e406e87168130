// The real window in the engine we ship: a virtual display (Xvfb), Debian's WebKitWebDriver, and a
// WebDriver session in which the driver starts `tessaray --automation` with the environment given.
// Everything started here is stopped by its process group; every wait is bounded, and a suite that
// cannot start a piece fails with the reason.
import { type ChildProcess, spawn, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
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
  /** The program's process id (the driver's child). */
  pid(): number;
  /**
   * The window again after the program replaced itself (an update's relaunch runs the new program
   * in the same process, with the same arguments and environment, so it allows automation again
   * on the same inspector address, but the driver's session is gone). Call it before the step that
   * restarts the program: it waits for the program to say it restarts and that its page loaded,
   * then attaches a second driver to the running program and opens a session there.
   */
  restarted(ms: number): Promise<WebDriver>;
  /** Ends the sessions, then the drivers (and the program with the first one). */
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

interface Driver {
  url: string;
  child: ChildProcess;
  log(): string;
  stop(): Promise<void>;
}

/** WebKitWebDriver on a free loopback port, once it answers; `args` are its own. */
async function startDriver(env: Record<string, string>, args: string[] = []): Promise<Driver> {
  installed(DRIVER, "Debian package webkit2gtk-driver");
  const port = await freePort();
  const child = spawn(DRIVER, [`--port=${port}`, ...args], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  const exited = started(child);
  let out = "";
  child.stdout!.on("data", (c: Buffer) => (out += c.toString()));
  child.stderr!.on("data", (c: Buffer) => (out += c.toString()));
  const driver: Driver = {
    url: `http://127.0.0.1:${port}`,
    child,
    log: () => out,
    stop: () => endGroup(child, exited),
  };
  try {
    const end = Date.now() + PROCESS_MS;
    for (;;) {
      if (child.exitCode !== null) throw new Error(`${DRIVER} ended (${child.exitCode}) at start:\n${out}`);
      const ready = await fetchWithin(`${driver.url}/status`, {}, 2000).then(
        (r) => r.ok,
        () => false,
      );
      if (ready) return driver;
      if (Date.now() > end)
        throw new Error(`${DRIVER} did not answer on ${driver.url} within ${PROCESS_MS / 1000} s:\n${out}`);
      await sleep(100);
    }
  } catch (e) {
    await driver.stop();
    throw e;
  }
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/**
 * A session on `driver` with the suites' time-outs, once the window's page has loaded and run its
 * script; `goal` says what the session is for ("start the window …").
 */
async function openSession(driver: Driver, goal: string, capabilities: Record<string, unknown>): Promise<WebDriver> {
  const session = await within(
    `the driver's new session (to ${goal})`,
    PROCESS_MS,
    new Builder()
      .usingServer(driver.url)
      .withCapabilities({ browserName: "Tessaray", ...capabilities })
      .build(),
  ).catch((e: Error) => {
    throw new Error(`the driver could not ${goal}: ${e.message}\n${driver.log()}`);
  });
  try {
    await within(
      "setting the WebDriver time-outs",
      STEP_MS,
      session.manage().setTimeouts({ script: STEP_MS, pageLoad: STEP_MS, implicit: 0 }),
    );
    const end = Date.now() + PROCESS_MS;
    while (
      !(await within(
        "reading the page state",
        STEP_MS,
        session.executeScript<boolean>("return document.readyState === 'complete' && !!window.__TESSARAY__"),
      ))
    ) {
      if (Date.now() > end)
        throw new Error(`the window's page did not load within ${PROCESS_MS / 1000} s:\n${driver.log()}`);
      await sleep(100);
    }
    return session;
  } catch (e) {
    await within("ending the WebDriver session", STEP_MS, session.quit()).catch(() => {});
    throw e;
  }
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
  const first = await startDriver(env);
  const sessions: WebDriver[] = [];
  const drivers = [first];
  const stop = async () => {
    for (const s of sessions.reverse()) await within("ending a WebDriver session", STEP_MS, s.quit()).catch(() => {});
    // The first driver's group holds the program (the driver started it).
    for (const d of drivers.reverse()) await d.stop();
  };
  try {
    const driver = await openSession(first, `start the window (${[bin, ...args].join(" ")})`, {
      "webkitgtk:browserOptions": { binary: bin, args },
    });
    sessions.push(driver);
    const log = () => drivers.map((d) => d.log()).join("");
    const pid = () => {
      const children = readFileSync(`/proc/${first.child.pid}/task/${first.child.pid}/children`, "utf8").trim();
      if (!children) throw new Error(`the driver has no program running:\n${log()}`);
      return Number(children.split(" ")[0]);
    };
    const restarted = async (ms: number) => {
      const from = first.log().length;
      const end = Date.now() + ms;
      // The program's own lines: "restarting", then the restarted window's "page loaded".
      for (;;) {
        const since = first.log().slice(from);
        const restart = since.indexOf("] restarting");
        if (restart >= 0 && since.indexOf("page loaded", restart) >= 0) break;
        if (Date.now() > end) throw new Error(`the program did not restart within ${ms / 1000} s:\n${log()}`);
        await sleep(100);
      }
      // The driver gave the program its inspector address in the environment; it is still there.
      const address = readFileSync(`/proc/${pid()}/environ`, "utf8")
        .split("\0")
        .find((v) => v.startsWith("WEBKIT_INSPECTOR_SERVER="))
        ?.slice("WEBKIT_INSPECTOR_SERVER=".length);
      if (!address) throw new Error("the restarted program has no WEBKIT_INSPECTOR_SERVER");
      const second = await startDriver(env, [`--target=${address}`]);
      drivers.push(second);
      const session = await openSession(second, `attach to the restarted program at ${address}`, {});
      sessions.push(session);
      window.driver = session;
      return session;
    };
    const window: DrivenWindow = { driver, log, pid, restarted, stop };
    return window;
  } catch (e) {
    await stop();
    throw e;
  }
}
