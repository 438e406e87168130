// The README's "Try it" walkthrough, step by step, through the shell (browser host) and a fresh
// local cloud: create an account, import the sample site, generate a layout, attach the sample
// weather file, generate again, read the Energy yield tab, save the PDF and the DXF.
//
// Each step ends with a screenshot of its result. They go to build/test-results/walkthrough/;
// with TESSARAY_UPDATE_DOCS=1 they replace the pictures in docs/ that the README shows, so the
// pictures are always taken from the program as it is.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Browser, launchChromium } from "./support/chromium";
import { type Cloud, startCloud } from "./support/cloud";
import { startTessarayWithScriptedBrowser } from "./support/session";
import type { Tessaray } from "./support/tessaray";

const repo = resolve(import.meta.dirname, "..");
const samples = join(repo, "samples");
const site = join(samples, "kolayat-three-plots.kmz");
const weather = join(samples, "kolayat-SYNTHETIC-weather-tmy.csv");
const project = "kolayat-three-plots";
const shots =
  process.env.TESSARAY_UPDATE_DOCS === "1" ? join(repo, "docs") : join(repo, "build", "test-results", "walkthrough");
const RUN_MS = 110_000;
/** A step that waits for a run: the run, the result on the map and the picture. */
const RUN_STEP_MS = RUN_MS + 90_000;

let work: string;
let cloud: Cloud | undefined;
let shell: Tessaray | undefined;
let browser: Browser | undefined;
let page: Page;

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  work = mkdtempSync(join(tmpdir(), "tessaray-walkthrough-"));
  // The answers of the shell's dialogs, in order: the site to open, where to save the PDF and the DXF.
  const script = join(work, "dialogs.json");
  writeFileSync(script, JSON.stringify([site, join(work, "plant.pdf"), join(work, "plant.dxf")]));
  // A cloud without any account: the walkthrough makes one.
  cloud = await startCloud({ dataDir: join(work, "cloud") });
  shell = await startTessarayWithScriptedBrowser(
    work,
    cloud.baseUrl,
    { email: "newcomer@example.com", password: "a long enough passphrase" },
    { OAUTH_BROWSER_ACTION: "signup", OAUTH_BROWSER_NAME: "Nia Newcomer", TESSARAY_DIALOG_SCRIPT: script },
  );
  browser = await launchChromium();
  page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.emulateMedia({ colorScheme: "light" });
  await page.goto(shell.pageUrl);
});

afterAll(async () => {
  await browser?.close();
  await shell?.stop();
  await cloud?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

/**
 * The picture of a step, once the page has settled: the map draws its tiles for a while after its
 * data arrive, so frames are taken until two in a row are the same (or 20 s have passed).
 */
async function shot(name: string) {
  let previous: Buffer | undefined;
  const deadline = Date.now() + 20_000;
  for (;;) {
    await page.waitForTimeout(500);
    const frame = await page.screenshot();
    if ((previous && frame.equals(previous)) || Date.now() > deadline) {
      writeFileSync(join(shots, `${name}.png`), frame);
      return;
    }
    previous = frame;
  }
}

const runControl = () => page.getByTestId("run-control");
const inspector = () => page.getByRole("complementary", { name: "Inspector" });

/** Presses Generate and waits until the run's progress overlay has gone. */
async function generate(button: RegExp) {
  await runControl().getByRole("button", { name: button }).click();
  const overlay = page.getByTestId("generation-progress");
  await overlay.waitFor({ timeout: 10_000 });
  await overlay.waitFor({ state: "detached", timeout: RUN_MS }).catch(async (err: unknown) => {
    throw new Error(`the run did not finish within ${RUN_MS / 1000} s (${await runControl().textContent()}): ${err}`);
  });
  await page.getByRole("group", { name: "Plant headline numbers" }).waitFor({ timeout: 30_000 });
}

describe("the README walkthrough", () => {
  it("1. creates an account from the sign-in screen", async () => {
    const create = page.getByRole("button", { name: "Create account" });
    await create.waitFor({ timeout: 30_000 });
    await create.click();
    await page.getByRole("button", { name: "Account menu" }).waitFor({ timeout: 60_000 });
    await page
      .getByText("No projects yet — start one with the “+ New project” button above.")
      .waitFor({ timeout: 30_000 });
    await shot("try-1-sign-up");
  });

  it("2. imports the sample site: three plots with their obstacles, water and power line on the map", async () => {
    await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
    await page.getByRole("tab", { name: project, exact: true }).waitFor({ timeout: 60_000 });
    await page.getByRole("dialog", { name: "Setting up your project" }).waitFor({ state: "detached", timeout: 30_000 });
    await page.waitForFunction(() => document.body.dataset.mapReady === "true", undefined, { timeout: 60_000 });
    await runControl().getByRole("button", { name: "Generate layout", exact: true }).waitFor({ timeout: 30_000 });
    await shot("try-2-site");
  });

  it(
    "3. generates a layout: the plant on the map with its figures",
    async () => {
      await generate(/^Generate layout$/);
      expect(await runControl().textContent()).toMatch(/All 3 boundaries done/);
      expect(await page.getByTestId("summary-figures").textContent()).toMatch(
        /^MWp\d+\.\d\dTables[\d,]+ICRs[\d,]+Modules[\d,]+/,
      );
      await shot("try-3-layout");
    },
    RUN_STEP_MS,
  );

  it("4. attaches the weather file in the project's settings", async () => {
    await page.getByRole("tab", { name: "Home — Recent projects" }).click();
    await page.getByRole("button", { name: `Actions for ${project}` }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    const section = page.getByRole("heading", { name: "Site environment" });
    await section.waitFor({ timeout: 30_000 });
    await section.evaluate((heading) => heading.scrollIntoView({ block: "start" }));
    await page.getByTestId("weather-csv-picker").setInputFiles(weather);
    await page.getByText("kolayat-SYNTHETIC-weather-tmy.csv").waitFor({ timeout: 30_000 });
    expect(await page.locator(".ws-weather__summary").textContent()).toMatch(
      /^8,760 h · GHI \d+ kWh\/m²\/yr · \d+\.\d°C avg$/,
    );
    await shot("try-4-weather");
  });

  it(
    "5. generates again with the weather file and reads the Energy yield tab",
    async () => {
      await page.getByRole("button", { name: "Open project" }).click();
      await runControl().getByRole("button", { name: "Generate layout again" }).waitFor({ timeout: 30_000 });
      await inspector().getByRole("tab", { name: "Energy modeling" }).click();
      const expand = inspector().getByRole("button", { name: "Expand Site & Climate" });
      if (await expand.count()) await expand.click();
      const useFile = inspector().getByRole("switch", { name: "Use weather file" });
      await useFile.click();
      expect(await useFile.getAttribute("aria-checked")).toBe("true");

      await generate(/^Generate layout again$/);
      await page.getByRole("button", { name: "Expand outputs panel" }).click();
      await page.getByRole("tab", { name: "Energy yield" }).click();
      const energy = page.getByTestId("energy-yield");
      // Year-1 energy in figures, not the dash of a run without an energy result.
      await energy.locator(".tx-energy__value").filter({ hasText: /\d/ }).waitFor({ timeout: 30_000 });
      await shot("try-5-energy");
    },
    RUN_STEP_MS,
  );

  it("6. saves the PDF and the DXF", async () => {
    await page.getByRole("tab", { name: "Download" }).click();
    for (const [label, file] of [
      ["PDF", "plant.pdf"],
      ["DXF", "plant.dxf"],
    ] as const) {
      await page.getByRole("button", { name: `Download ${label}` }).click();
      const saved = page.getByRole("status").filter({ hasText: `Saved ${label} — ${file}` });
      const failed = page.getByRole("alert").filter({ hasText: `${label} download failed` });
      await saved.or(failed).waitFor({ timeout: 60_000 });
      if (await failed.count()) throw new Error(`${await failed.textContent()}\n${shell!.log()}`);
    }
    expect(readFileSync(join(work, "plant.pdf")).subarray(0, 5).toString()).toBe("%PDF-");
    expect(readFileSync(join(work, "plant.dxf"), "utf8")).toContain("ENTITIES");
    await shot("try-6-downloads");
  });
});
