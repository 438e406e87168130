// A signed-in window on either engine, behind one API (e2e/support/ui.ts): Chromium on the
// browser host, or the real WebKitGTK window under a virtual display, driven by WebKitWebDriver.
// Both run a real tessaray and a throw-away local cloud with one account, and sign in through the
// scripted system browser.
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import type { Page } from "playwright-core";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { addUser, type Cloud, startCloud } from "./cloud";
import { PROCESS_MS } from "./deadline";
import { scriptedBrowserEnv, signUpEnv, startSignedInSession } from "./session";
import { chromiumUi, type Engine, type Ui } from "./ui";
import { type Display, type DrivenWindow, startDisplay, startDrivenWindow } from "./webkitgtk";
import { webkitUi } from "./webkitUi";

export type { Engine };

export interface UiSession {
  engine: Engine;
  ui: Ui;
  /** Chromium only: the Playwright page, for the steps that stay on Chromium. */
  page?: Page;
  /** A throw-away folder of the session. */
  work: string;
  cloudUrl: string;
  /** The account the session signs in with (on that cloud). */
  account: { email: string; password: string };
  /** The program's process id. */
  pid(): number;
  /**
   * The window again after the program restarts itself (an update's relaunch): call it before the
   * step that restarts; it resolves with the restarted window's Ui once its page has loaded.
   */
  restarted(ms: number): Promise<Ui>;
  /** What the system clipboard holds now (as text). */
  readClipboard(): Promise<string>;
  /** The shell's log so far. */
  log(): string;
  stop(): Promise<void>;
}

export interface UiSessionOptions {
  /** Extra environment of tessaray, for example TESSARAY_DIALOG_SCRIPT. */
  env?: Record<string, string>;
  /**
   * A newcomer instead: the cloud starts with no account, the scripted browser creates one with
   * this display name, and the window is left on the sign-in screen for the test to press
   * "Create account".
   */
  signUpAs?: string;
  /** Run this executable instead of the built one (a copy an update may replace). */
  bin?: string;
  /** Called with the cloud's data folder before the program starts (e.g. to publish a release). */
  prepareCloud?: (dataDir: string) => void;
  /** Called on the sign-in screen, before signing in (e.g. to watch what the page shows then). */
  beforeSignIn?: (ui: Ui) => Promise<void>;
}

/** The text on the CLIPBOARD selection of X display `name` (xclip, bounded). */
function readXClipboard(name: string): Promise<string> {
  return new Promise((done, fail) => {
    execFile(
      "xclip",
      ["-o", "-selection", "clipboard"],
      { env: { ...process.env, DISPLAY: name }, timeout: PROCESS_MS, encoding: "utf8" },
      (err, stdout, stderr) => {
        if ((err as NodeJS.ErrnoException | null)?.code === "ENOENT")
          fail(new Error("xclip is not installed (Debian package xclip; scripts/setup installs it)"));
        else if (err) fail(new Error(`reading the clipboard: ${stderr || err.message}`));
        else done(stdout);
      },
    );
  });
}

const account = { email: "ada@example.com", password: "correct horse battery" };

/**
 * Starts the cloud and the shell on `engine`, signs in, and returns the signed-in window (the
 * sign-in screen with `signUpAs`).
 */
export async function startSignedInUi(engine: Engine, options: UiSessionOptions = {}): Promise<UiSession> {
  if (engine === "chromium") {
    const session = await startSignedInSession({
      env: options.env,
      signUpAs: options.signUpAs,
      bin: options.bin,
      prepareCloud: options.prepareCloud,
      beforeSignIn: async (page) => options.beforeSignIn?.(chromiumUi(page)),
    });
    const ui = chromiumUi(session.page);
    return {
      engine,
      ui,
      page: session.page,
      work: session.work,
      cloudUrl: session.cloudUrl,
      account: session.account,
      pid: () => session.shell.process.pid!,
      // The restarted program serves its page at a new address, which it prints.
      restarted: async (ms) => {
        const address = await session.shell.nextPageAddress(ms);
        await session.page.goto(address.pageUrl);
        return ui;
      },
      // Headless Chromium's clipboard is its own; the page may read it once allowed to.
      readClipboard: async () => {
        await session.page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
        return ui.evaluate<string>("() => navigator.clipboard.readText()");
      },
      log: session.shell.log,
      stop: session.stop,
    };
  }
  const work = mkdtempSync(join(tmpdir(), "tessaray-window-"));
  const home = join(work, "home");
  mkdirSync(home);
  let cloud: Cloud | undefined;
  let display: Display | undefined;
  let window: DrivenWindow | undefined;
  const stop = async () => {
    await window?.stop();
    await display?.stop();
    await cloud?.stop();
    rmSync(work, { recursive: true, force: true });
  };
  try {
    cloud = await startCloud({ dataDir: join(work, "cloud") });
    if (options.signUpAs === undefined) addUser(join(work, "cloud"), { ...account, name: "Ada Lovelace" });
    options.prepareCloud?.(join(work, "cloud"));
    display = await startDisplay();
    const env: Record<string, string> = {};
    for (const [k, v] of Object.entries(process.env)) if (v !== undefined) env[k] = v;
    for (const k of ["TESSARAY_BROWSER_HOST", "TESSARAY_BROWSER_HOST_KEY", "TESSARAY_DIALOG_SCRIPT", "WAYLAND_DISPLAY"])
      delete env[k];
    Object.assign(env, {
      DISPLAY: display.name,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      GTK_THEME: "Adwaita",
      TESSARAY_LOG_STYLE: "never",
      ...scriptedBrowserEnv(work, cloud.baseUrl, account),
      ...(options.signUpAs === undefined ? {} : signUpEnv(options.signUpAs)),
      ...options.env,
    });
    window = await startDrivenWindow({ env, bin: options.bin });
    const ui = webkitUi(window.driver);
    await options.beforeSignIn?.(ui);
    if (options.signUpAs === undefined) {
      await ui.role("button", "Sign in").click();
      await ui.role("button", "Account menu").waitFor({ timeout: 60_000 });
    }
    const w = window;
    const d = display;
    return {
      engine,
      ui,
      work,
      cloudUrl: cloud.baseUrl,
      account,
      pid: () => w.pid(),
      restarted: async (ms) => webkitUi(await w.restarted(ms)),
      // The X clipboard of the virtual display, read by another X client as a paste would.
      readClipboard: async () => readXClipboard(d.name),
      log: () => w.log(),
      stop,
    };
  } catch (err) {
    await stop();
    throw err;
  }
}
