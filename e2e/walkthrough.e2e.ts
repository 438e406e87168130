// The README's "Try it" walkthrough, step by step, through a real tessaray and a fresh local cloud,
// in both engines (Chromium on the browser host, and the real WebKitGTK window the program ships
// with): create an account, import the sample site, generate a layout, attach the sample weather
// file, generate again, read the Energy yield tab, save the PDF and the DXF.
//
// Each step ends with a screenshot of its result, in build/test-results/walkthrough/ENGINE/. With
// TESSARAY_UPDATE_DOCS=1 the window's pictures replace the ones in docs/ that the README shows, so
// those are always taken from the program as a user sees it.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Engine, startSignedInUi, type UiSession } from "./support/engines";
import type { Ui } from "./support/ui";

const repo = resolve(import.meta.dirname, "..");
const samples = join(repo, "samples");
const site = join(samples, "kolayat-three-plots.kmz");
const weather = join(samples, "kolayat-SYNTHETIC-weather-tmy.csv");
const project = "kolayat-three-plots";
const engines: Engine[] = ["chromium", "webkitgtk"];
/** The engine whose pictures the README shows: the window's. */
const DOCS_ENGINE: Engine = "webkitgtk";
const RUN_MS = 110_000;
/** A step that waits for a run: the run, the result on the map and the picture. */
const RUN_STEP_MS = RUN_MS + 90_000;

describe.each(engines)("the README walkthrough (%s)", (engine) => {
  const shots =
    process.env.TESSARAY_UPDATE_DOCS === "1" && engine === DOCS_ENGINE
      ? join(repo, "docs")
      : join(repo, "build", "test-results", "walkthrough", engine);
  const saved = mkdtempSync(join(tmpdir(), "tessaray-walkthrough-"));
  let session: UiSession | undefined;
  let ui: Ui;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    // The answers of the shell's dialogs, in order: the site to open, where to save the PDF and the DXF.
    const dialogs = join(saved, "dialogs.json");
    writeFileSync(dialogs, JSON.stringify([site, join(saved, "plant.pdf"), join(saved, "plant.dxf")]));
    session = await startSignedInUi(engine, {
      // A cloud without any account: the walkthrough makes one.
      signUpAs: "Nia Newcomer",
      // An English desktop, as the README's reader has: numbers are formatted in the window's locale.
      env: { TESSARAY_DIALOG_SCRIPT: dialogs, LANG: "en_US.UTF-8" },
    });
    ui = session.ui;
  });

  afterAll(async () => {
    await session?.stop();
    rmSync(saved, { recursive: true, force: true });
  });

  /**
   * The picture of a step, once the page has settled: the map draws its tiles for a while after
   * its data arrive, so frames are taken until two in a row are the same (or 20 s have passed).
   */
  async function shot(name: string) {
    let previous: Buffer | undefined;
    const deadline = Date.now() + 20_000;
    for (;;) {
      await new Promise((done) => setTimeout(done, 500));
      const frame = await ui.screenshot();
      if ((previous && frame.equals(previous)) || Date.now() > deadline) {
        writeFileSync(join(shots, `${name}.png`), frame);
        return;
      }
      previous = frame;
    }
  }

  const runControl = () => ui.css('[data-testid="run-control"]');
  const inspector = () => ui.role("complementary", "Inspector");

  /** Presses Generate and waits until the run's progress overlay has gone. */
  async function generate(button: RegExp) {
    await runControl().role("button", button).click();
    const overlay = ui.css('[data-testid="generation-progress"]');
    await overlay.waitFor({ timeout: 10_000 });
    await overlay.waitFor({ state: "gone", timeout: RUN_MS }).catch(async (err: unknown) => {
      throw new Error(`the run did not finish within ${RUN_MS / 1000} s (${await runControl().textContent()}): ${err}`);
    });
    await ui.role("group", "Plant headline numbers").waitFor({ timeout: 30_000 });
  }

  it("1. creates an account from the sign-in screen", async () => {
    await ui.role("button", "Create account").click();
    await ui.role("button", "Account menu").waitFor({ timeout: 60_000 });
    await ui.text("No projects yet — start one with the “+ New project” button above.").waitFor();
    await shot("try-1-sign-up");
  });

  it("2. imports the sample site: three plots with their obstacles, water and power line on the map", async () => {
    await ui.role("navigation", "Project tabs").role("button", "New project").click();
    await ui.role("tab", project, { exact: true }).waitFor({ timeout: 60_000 });
    await ui.role("dialog", "Setting up your project").waitFor({ state: "gone" });
    await ui.waitUntil("the map is ready", "() => document.body.dataset.mapReady === 'true'", { timeout: 60_000 });
    await runControl().role("button", "Generate layout", { exact: true }).waitFor();
    await shot("try-2-site");
  });

  it(
    "3. generates a layout: the plant on the map with its figures",
    async () => {
      await generate(/^Generate layout$/);
      expect(await runControl().textContent()).toMatch(/All 3 boundaries done/);
      expect(await ui.css('[data-testid="summary-figures"]').textContent()).toMatch(
        /^MWp\d+\.\d\dTables[\d,]+ICRs[\d,]+Modules[\d,]+/,
      );
      await shot("try-3-layout");
    },
    RUN_STEP_MS,
  );

  it("4. attaches the weather file in the project's settings", async () => {
    await ui.role("tab", "Home — Recent projects").click();
    await ui.role("button", `Actions for ${project}`).click();
    await ui.role("menuitem", "Settings").click();
    await ui.role("heading", "Site environment").waitFor();
    await ui.evaluate(
      `() => [...document.querySelectorAll("h1, h2, h3, h4")]
        .find((h) => h.textContent.trim() === "Site environment")
        .scrollIntoView({ block: "start" })`,
    );
    await ui.chooseFiles(ui.role("button", "Upload CSV"), [weather]);
    await ui.text("kolayat-SYNTHETIC-weather-tmy.csv").waitFor();
    expect(await ui.css(".ws-weather__summary").textContent()).toMatch(
      /^8,760 h · GHI \d+ kWh\/m²\/yr · \d+\.\d°C avg$/,
    );
    await shot("try-4-weather");
  });

  it(
    "5. generates again with the weather file and reads the Energy yield tab",
    async () => {
      await ui.role("button", "Open project").click();
      await runControl().role("button", "Generate layout again").waitFor();
      await inspector().role("tab", "Energy modeling").click();
      const expand = inspector().role("button", "Expand Site & Climate");
      if (await expand.count()) await expand.click();
      const useFile = inspector().role("switch", "Use weather file");
      await useFile.click();
      expect(await useFile.attribute("aria-checked")).toBe("true");

      await generate(/^Generate layout again$/);
      await ui.role("button", "Expand outputs panel").click();
      await ui.role("tab", "Energy yield").click();
      // Year-1 energy in figures, not the dash of a run without an energy result.
      await ui.css('[data-testid="energy-yield"]').css(".tx-energy__value").withText(/\d/).waitFor();
      await shot("try-5-energy");
    },
    RUN_STEP_MS,
  );

  it("6. saves the PDF and the DXF", async () => {
    await ui.role("tab", "Download").click();
    for (const [label, file] of [
      ["PDF", "plant.pdf"],
      ["DXF", "plant.dxf"],
    ] as const) {
      await ui.role("button", `Download ${label}`).click();
      const done = ui
        .css('[role="status"], [role="alert"]')
        .withText(new RegExp(`Saved ${label} — ${file}|${label} download failed`));
      await done.waitFor({ timeout: 60_000 });
      const outcome = await done.textContent();
      if (!outcome.includes(`Saved ${label}`)) throw new Error(`${outcome}\n${session!.log()}`);
    }
    expect(readFileSync(join(saved, "plant.pdf")).subarray(0, 5).toString()).toBe("%PDF-");
    expect(readFileSync(join(saved, "plant.dxf"), "utf8")).toContain("ENTITIES");
    // The outcome line sits under the list of exports, below the fold of the outputs panel: the
    // picture shows it, as the reader scrolls to it.
    await ui
      .role("status")
      .withText("Saved DXF — plant.dxf")
      .evaluateElement("(el) => el.scrollIntoView({ block: 'end' })");
    await shot("try-6-downloads");
  });
});
