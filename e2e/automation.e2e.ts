// The automation mode of the window: WebKitWebDriver drives tessaray only when it started it with
// `--automation`; the program refuses the switch outside a driver's start, and a driver cannot
// take over a start without it.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PROCESS_MS } from "./support/deadline";
import { tessarayBin } from "./support/tessaray";
import { type Display, startDisplay, startDrivenWindow } from "./support/webkitgtk";

let display: Display | undefined;
let home: string;

beforeAll(async () => {
  display = await startDisplay();
  home = mkdtempSync(join(tmpdir(), "tessaray-automation-"));
});

afterAll(async () => {
  await display?.stop();
  if (home) rmSync(home, { recursive: true, force: true });
});

function env(extra: Record<string, string> = {}): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(process.env)) if (v !== undefined) out[k] = v;
  for (const k of ["TESSARAY_BROWSER_HOST", "TESSARAY_DIALOG_SCRIPT", "WEBKIT_INSPECTOR_SERVER"]) delete out[k];
  return { ...out, DISPLAY: display!.name, HOME: home, XDG_CONFIG_HOME: join(home, ".config"), ...extra };
}

/** Runs tessaray with these arguments; its exit status and standard error (bounded). */
function run(args: string[], extra: Record<string, string>): Promise<{ code: number | null; stderr: string }> {
  return new Promise((done, fail) => {
    const child = spawn(tessarayBin, args, { env: env(extra), stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr!.on("data", (c: Buffer) => (stderr += c.toString()));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      fail(new Error(`tessaray ${args.join(" ")} did not stop within ${PROCESS_MS / 1000} s:\n${stderr}`));
    }, PROCESS_MS);
    child.once("exit", (code) => {
      clearTimeout(timer);
      done({ code, stderr });
    });
  });
}

describe("the window's automation mode", () => {
  it.each([
    ["without a driver", {}, "the program was not started by a WebDriver (WEBKIT_INSPECTOR_SERVER is not set)"],
    ["with a driver address off this computer", { WEBKIT_INSPECTOR_SERVER: "0.0.0.0:4444" }, "must be 127.0.0.1:PORT"],
    [
      "for the browser host",
      { WEBKIT_INSPECTOR_SERVER: "127.0.0.1:4444", TESSARAY_BROWSER_HOST: "127.0.0.1:0" },
      "only the window can be driven",
    ],
  ])("refuses --automation %s, before any window opens", async (_, extra, cause) => {
    const { code, stderr } = await run(["--automation"], extra);
    expect(code).toBe(1);
    expect(stderr).toContain("tessaray: fatal: --automation: refused: ");
    expect(stderr).toContain(cause);
  });

  it("lets the driver that started it drive the window: one view, the program's own page", async () => {
    const window = await startDrivenWindow({ env: env() });
    try {
      const handles = await window.driver.getAllWindowHandles();
      expect(handles).toHaveLength(1);
      expect(await window.driver.getCurrentUrl()).toBe("tessaray://app/index.html");
      expect(await window.driver.getTitle()).toBe("Tessaray");
      expect(window.log()).toContain("window: a WebDriver session started");
    } finally {
      await window.stop();
    }
  });

  it("does not let a driver take over a start without the switch", async () => {
    // The driver starts the program with its inspector address but without `--automation`.
    await expect(startDrivenWindow({ env: env(), args: [] })).rejects.toThrow(/the driver could not start the window/);
  });
});
