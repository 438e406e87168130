// The signed-in frame in headless Chromium: the built page with a scripted stand-in for the shell's
// bridge that can emit menu events. Opens the command palette by shortcut and by menu event, and
// takes a screenshot of the frame in both themes (written to $CHROME_SHOTS_DIR or the temp folder).
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type BuiltPage, serveBuiltPage } from "./support/builtPage";
import { closeContext, freshContext } from "./support/chromium";

let served: BuiltPage;
let base: string;
let browser: Browser;
const shotsDir = process.env.CHROME_SHOTS_DIR ?? join(tmpdir(), "chrome-shots");

beforeAll(async () => {
  served = await serveBuiltPage({ prefix: "chrome-page-" });
  ({ base, browser } = served);
  mkdirSync(shotsDir, { recursive: true });
}, 180_000);

afterAll(async () => {
  await served?.close();
});

// Runs before the page's scripts, like the shell's injected bridge. `window.__emit(name)` plays a
// menu event to every handler subscribed to it; `window.__subscribed` counts live subscriptions.
function installBridge(token: string) {
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  const w = window as unknown as Record<string, unknown>;
  w.__emit = (name: string) => handlers.get(name)?.forEach((h) => h(null));
  const calls: string[] = [];
  w.__calls = calls;
  w.__subscribed = () => [...handlers.values()].reduce((n, set) => n + set.size, 0);
  const projects = [
    {
      id: "p1",
      name: "Valle Solar",
      runsCount: 0,
      lastRunAt: null,
      updatedAt: "2026-12-01T10:00:00Z",
      createdAt: "2026-12-01T10:00:00Z",
      mostRecentRunThumbnailBlobUrl: null,
      boundaryGeojson: null,
      boundariesCount: 1,
      obstaclesCount: 0,
      watersCount: 2,
      lineObstructionsCount: 1,
      kmzBlobUrl: "http://127.0.0.1:8787/blob/projects-local/p1.kmz",
      kmzSha256: "0".repeat(64),
    },
  ];
  w.__TESSARAY__ = {
    label: "main",
    async invoke(cmd: string) {
      calls.push(cmd);
      switch (cmd) {
        case "get_client_info":
          return { version: "0.3.4", platform: "linux/x86_64" };
        case "get_credentials":
          return { access_token: token, refresh_token: "r", access_token_expires_at: "2030-01-01T00:00:00Z" };
        case "http.fetch": {
          const body = { success: true, data: projects };
          return {
            status: 200,
            headers: [["content-type", "application/json"]],
            body_base64: btoa(JSON.stringify(body)),
          };
        }
        default:
          return null;
      }
    },
    listen(event: string, handler: (payload: unknown) => void) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => handlers.get(event)!.delete(handler);
    },
  };
}

const token = `eyJhbGciOiJub25lIn0.${Buffer.from(
  JSON.stringify({ sub: "u1", name: "  ada   king lovelace ", email: "ada@example.com" }),
).toString("base64url")}.sig`;

async function open(colorScheme: "light" | "dark"): Promise<Page> {
  const context = await freshContext(browser, { viewport: { width: 1280, height: 800 }, colorScheme });
  const page = await context.newPage();
  await page.addInitScript(installBridge, token);
  await page.goto(base);
  await page.getByRole("button", { name: "Account menu" }).waitFor();
  return page;
}

const palette = (page: Page) => page.getByRole("dialog", { name: "Command palette" });

describe("the signed-in frame", () => {
  it("opens the palette with Ctrl+K and the menu event", async () => {
    const page = await open("light");
    expect(await page.getByRole("button", { name: "Account menu" }).textContent()).toBe("AK");
    expect(await page.getByRole("button", { name: "Open command palette" }).textContent()).toBe("Ctrl K");
    // The five menu reactions of the frame and the update flow's Check for Updates.
    await page.waitForFunction(() => (window as unknown as { __subscribed: () => number }).__subscribed() === 6);

    await page.keyboard.press("Control+k");
    await palette(page).waitFor();
    expect(await page.getByRole("option", { name: /Open KMZ/ }).textContent()).toBe("Open KMZ…Ctrl O");
    await page.getByRole("option", { name: "Valle Solar" }).waitFor();
    await page.keyboard.press("Control+K");
    await palette(page).waitFor({ state: "detached" });

    await page.evaluate(() =>
      (window as unknown as { __emit: (n: string) => void }).__emit("menu:view/command_palette"),
    );
    await palette(page).waitFor();
    await page.evaluate(() =>
      (window as unknown as { __emit: (n: string) => void }).__emit("menu:view/command_palette"),
    );
    await page.getByPlaceholder("Type a command or search…").fill("acount");
    expect(await page.getByRole("option").allTextContents()).toEqual(["Account"]);
    await page.keyboard.press("Escape");
    await palette(page).waitFor({ state: "detached" });

    // Ctrl+O and the File menu's event both start the import, which asks for a file.
    const dialogs = () =>
      page.evaluate(
        () => (window as unknown as { __calls: string[] }).__calls.filter((c) => c === "dialog.open").length,
      );
    await page.keyboard.press("Control+o");
    await expect.poll(dialogs).toBe(1);
    await page.evaluate(() => (window as unknown as { __emit: (n: string) => void }).__emit("menu:file/open_kmz"));
    await expect.poll(dialogs).toBe(2);

    // The other menu events: Docs page, Support page, About dialog.
    await page.evaluate(() => (window as unknown as { __emit: (n: string) => void }).__emit("menu:help/documentation"));
    await page.getByRole("heading", { name: "Build with Tessaray." }).waitFor();
    await page.evaluate(() => (window as unknown as { __emit: (n: string) => void }).__emit("menu:help/about"));
    await page.getByRole("dialog", { name: "Tessaray" }).getByText("Version 0.3.4").waitFor();
    await page.getByRole("button", { name: "Close" }).click();
    await page.evaluate(() => (window as unknown as { __emit: (n: string) => void }).__emit("menu:help/report_issue"));
    await page
      .getByRole("navigation", { name: "Home" })
      .getByRole("button", { name: "Support", exact: true })
      .and(page.locator("[aria-current=page]"))
      .waitFor();
    await page.getByRole("button", { name: "Account menu" }).click();
    await page.getByRole("menuitem", { name: "Sign out" }).click();
    await page.getByRole("button", { name: "Create account" }).waitFor();
    // Signing out took the workspace away and with it every menu subscription.
    expect(await page.evaluate(() => (window as unknown as { __subscribed: () => number }).__subscribed())).toBe(0);
    await closeContext(page.context());
  });

  it.each(["light", "dark"] as const)("frame in the %s theme", async (scheme) => {
    const page = await open(scheme);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe(scheme);
    await page.getByRole("button", { name: "Theme: system. Click to cycle." }).waitFor();
    await page.getByText("No project loaded").waitFor();
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: join(shotsDir, `frame-${scheme}.png`) });
    await page.keyboard.press("Control+k");
    await palette(page).waitFor();
    await page.screenshot({ path: join(shotsDir, `palette-${scheme}.png`) });
    await closeContext(page.context());
  });

  it("follows the system's colour scheme at once while the choice is system, and not after choosing light", async () => {
    const page = await open("light");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForFunction(() => document.documentElement.dataset.theme === "dark");
    await page.getByRole("button", { name: "Theme: system. Click to cycle." }).click();
    await page.getByRole("button", { name: "Theme: light. Click to cycle." }).waitFor();
    expect(
      await page.evaluate(() => [document.documentElement.dataset.theme, localStorage.getItem("tessaray-theme")]),
    ).toEqual(["light", "light"]);
    await page.emulateMedia({ colorScheme: "light" });
    await page.emulateMedia({ colorScheme: "dark" });
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("light");
    await closeContext(page.context());
  });
});
