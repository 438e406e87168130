// The energy yield end to end, through the shell (browser host) and the local cloud: attach an
// hourly weather file on the project's settings page, generate a layout that uses it, read the
// Energy yield tab and the headline's year-1 energy, and save the 15-minute energy CSV through the
// Download tab (scripted save dialog). Screenshots and the saved CSV land in .e2e-tmp/energy/.
// The weather upload (a file from the page's own chooser sent as a form) runs in the real
// WebKitGTK window too.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startSignedInUi, type UiSession } from "./support/engines";
import { fixture, startSignedInSession, type SignedInSession } from "./support/session";
import { weatherYear } from "./support/weatherYear";

const repo = resolve(import.meta.dirname, "..");
const work = join(repo, ".e2e-tmp", "energy");
const weatherFile = join(work, "jodhpur-2023.csv");
const savedCsv = join(work, "saved-15min.csv");
let session: SignedInSession | undefined;
let page: Page;

const RUN_TIMEOUT = 110_000;

beforeAll(async () => {
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  writeFileSync(weatherFile, weatherYear());
  const script = join(work, "dialogs.json");
  writeFileSync(script, JSON.stringify([fixture("one-plot.kmz"), savedCsv]));
  session = await startSignedInSession({ env: { TESSARAY_DIALOG_SCRIPT: script } });
  page = session.page;
});

afterAll(async () => {
  await session?.stop();
});

const runControl = () => page.getByTestId("run-control");
const inspector = () => page.getByRole("complementary", { name: "Inspector" });

describe("the energy yield of a run with the project's weather file", () => {
  it("attaches an hourly weather file on the project's settings page", async () => {
    await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
    await page.getByRole("tab", { name: "one-plot" }).waitFor({ timeout: 60_000 });
    await page.getByRole("dialog", { name: "Setting up your project" }).waitFor({ state: "detached", timeout: 30_000 });

    await page.getByRole("tab", { name: "Home — Recent projects" }).click();
    await page.getByRole("navigation", { name: "Home" }).getByRole("button", { name: "Projects" }).click();
    await page.getByRole("button", { name: "Actions for one-plot" }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByRole("heading", { name: "Site environment" }).waitFor({ timeout: 10_000 });
    await page.getByText("No weather data attached.").waitFor({ timeout: 10_000 });
    await page.getByTestId("weather-csv-picker").setInputFiles(weatherFile);
    await page.getByText("jodhpur-2023.csv").waitFor({ timeout: 30_000 });
    await page.getByText(/^8,760 h · GHI \d+ kWh\/m²\/yr · \d+\.\d°C avg$/).waitFor();
    await page.screenshot({ path: join(work, "site-environment.png") });
  });

  it("generates a layout on that file and shows its energy yield", async () => {
    await page.getByRole("tab", { name: "one-plot" }).click();
    await inspector().getByRole("tab", { name: "Energy modeling" }).click();
    await inspector().getByRole("button", { name: "Expand Site & Climate" }).click();
    const useFile = inspector().getByRole("switch", { name: "Use weather file" });
    await useFile.click();
    expect(await useFile.getAttribute("aria-checked")).toBe("true");

    await runControl().getByRole("button", { name: "Generate layout", exact: true }).click();
    await runControl().getByRole("button", { name: "Generate layout again" }).waitFor({ timeout: RUN_TIMEOUT });

    const headline = page.getByRole("group", { name: "Plant headline numbers" });
    await headline.getByText("Year-1 energy").waitFor({ timeout: 30_000 });
    expect(await headline.textContent()).toMatch(/\d+\.\d\d (GWh|MWh)Year-1 energy/);

    await page.getByRole("button", { name: "Expand outputs panel" }).click();
    await page.getByRole("tab", { name: "Energy yield" }).click();
    const energy = page.getByTestId("energy-yield");
    await energy.getByText("Irradiance: manual").waitFor({ timeout: 30_000 });
    const text = (await energy.textContent()) ?? "";
    expect(text).toMatch(/Year-1 energy\d+\.\d\d (GWh|MWh) \/ yr/);
    for (const p of ["P50", "P75", "P90"]) expect(text).toMatch(new RegExp(`${p}\\d+\\.\\d\\d GWh`));
    expect(text).toMatch(/PR\d+\.\d%/);
    expect(text).toMatch(/CUF\d+\.\d%/);
    expect(text).toMatch(/Specific yield[\d,]+ kWh\/kWp/);
    expect(text).toMatch(/Monthly energy \(MWh\)peak [\d,]+/);
    expect(text).toMatch(/25-year degradationY1 \d+\.\d GWh → Y25 \d+\.\d GWh/);
    await energy.locator(".recharts-bar-rectangle").first().waitFor({ timeout: 10_000 });
    expect(await energy.locator(".recharts-bar-rectangle").count()).toBe(12);
    await page.waitForTimeout(500); // the charts' first layout
    await page.screenshot({ path: join(work, "energy-yield.png") });
  });

  it.each([
    [1440, 900],
    [1920, 1080],
  ])("gives the monthly chart room at %i×%i, in both themes", async (width, height) => {
    await page.setViewportSize({ width, height });
    for (const scheme of ["light", "dark"] as const) {
      await page.emulateMedia({ colorScheme: scheme });
      await expect
        .poll(() => page.evaluate(() => document.documentElement.dataset.theme), { timeout: 5_000 })
        .toBe(scheme);
      const chart = page.getByTestId("monthly-chart").locator("svg.recharts-surface").first();
      await expect
        .poll(async () => (await chart.boundingBox())?.height ?? 0, { timeout: 5_000 })
        .toBeGreaterThanOrEqual(150);
      // The engine's own parts of the number fields (their spinners) follow the theme.
      const field = inspector().locator('input[type="number"]').first();
      expect(await field.evaluate((el) => getComputedStyle(el).colorScheme)).toBe(scheme);
      await page.screenshot({ path: join(work, `energy-yield-${width}x${height}-${scheme}.png`) });
    }
    await page.emulateMedia({ colorScheme: "light" });
    await page.setViewportSize({ width: 1440, height: 900 });
  });

  it("saves the 15-minute energy CSV from the Download tab", async () => {
    await page.getByRole("tab", { name: "Download" }).click();
    await page.getByRole("button", { name: "Download 15-min energy CSV" }).click();
    await page.getByRole("status").getByText("Saved ENERGY_15MIN_CSV — saved-15min.csv").waitFor({ timeout: 30_000 });
    const lines = readFileSync(savedCsv, "utf8").trimEnd().split(/\r?\n/);
    expect(lines[0]).toBe("DateTime,GHI_W_m2,GTI_W_m2,Energy_kWh");
    expect(lines).toHaveLength(1 + 35_040);
    expect(lines[1]).toMatch(/^2023-01-01[T ]00:00/);
  });
});

describe("the weather upload in the real WebKitGTK window", () => {
  let window: UiSession | undefined;

  beforeAll(async () => {
    const script = join(work, "window-dialogs.json");
    writeFileSync(script, JSON.stringify([fixture("one-plot.kmz")]));
    window = await startSignedInUi("webkitgtk", { env: { TESSARAY_DIALOG_SCRIPT: script } });
  });

  afterAll(async () => {
    await window?.stop();
  });

  it("attaches the hourly weather file on the project's settings page", async () => {
    const ui = window!.ui;
    await ui.role("navigation", "Project tabs").role("button", "New project").click();
    await ui.role("tab", "one-plot").waitFor({ timeout: 60_000 });
    await ui.role("dialog", "Setting up your project").waitFor({ state: "gone", timeout: 30_000 });
    await ui.role("tab", "Home — Recent projects").click();
    await ui.role("navigation", "Home").role("button", "Projects").click();
    await ui.role("button", "Actions for one-plot").click();
    await ui.role("menuitem", "Settings").click();
    await ui.role("heading", "Site environment").waitFor({ timeout: 10_000 });
    await ui.text("No weather data attached.").waitFor({ timeout: 10_000 });
    await ui.chooseFiles(ui.css('[data-testid="weather-csv-picker"]'), [weatherFile]);
    await ui.text("jodhpur-2023.csv").waitFor({ timeout: 30_000 });
    // The hour count is formatted in the locale of the process: Chromium says "8,760"; the window,
    // whose environment here sets no locale, says "8760".
    await ui.text(/^8,?760 h · GHI \d+ kWh\/m²\/yr · \d+\.\d°C avg$/).waitFor();
    await ui.screenshot(join(work, "site-environment-webkitgtk.png"));
  });
});
