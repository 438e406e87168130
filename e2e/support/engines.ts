// A signed-in window on either engine, behind one API (e2e/support/ui.ts): Chromium on the
// browser host, or the real WebKitGTK window under a virtual display, driven by WebKitWebDriver.
// Both run a real tessaray and a throw-away local cloud with one account, and sign in through the
// scripted system browser.
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import type { Page } from "playwright-core";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { addUser, type Cloud, startCloud } from "./cloud";
import { scriptedBrowserEnv, startSignedInSession } from "./session";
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
  /** The shell's log so far. */
  log(): string;
  stop(): Promise<void>;
}

export interface UiSessionOptions {
  /** Extra environment of tessaray, for example TESSARAY_DIALOG_SCRIPT. */
  env?: Record<string, string>;
}

const account = { email: "ada@example.com", password: "correct horse battery" };

/** Starts the cloud and the shell on `engine`, signs in, and returns the signed-in window. */
export async function startSignedInUi(engine: Engine, options: UiSessionOptions = {}): Promise<UiSession> {
  if (engine === "chromium") {
    const session = await startSignedInSession({ env: options.env });
    return {
      engine,
      ui: chromiumUi(session.page),
      page: session.page,
      work: session.work,
      cloudUrl: session.cloudUrl,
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
    addUser(join(work, "cloud"), { ...account, name: "Ada Lovelace" });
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
      ...options.env,
    });
    window = await startDrivenWindow({ env });
    const ui = webkitUi(window.driver);
    await ui.role("button", "Sign in").click();
    await ui.role("button", "Account menu").waitFor({ timeout: 60_000 });
    const w = window;
    return { engine, ui, work, cloudUrl: cloud.baseUrl, log: () => w.log(), stop };
  } catch (err) {
    await stop();
    throw err;
  }
}
