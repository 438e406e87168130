// Layout runs end to end, through the shell (browser host) and the local cloud: generate a layout of
// the three-plot site with the default parameters and watch its progress, see the plant on the map
// with its figures, generate a tracker run, switch between the two runs, delete one, and cancel a
// long run of a large site with cable trenches. Screenshots land in build/test-results/layout/.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fixture, startSignedInSession, type SignedInSession } from "./support/session";

const repo = resolve(import.meta.dirname, "..");
const shots = join(repo, "build", "test-results", "layout");
let session: SignedInSession | undefined;
let page: Page;

const RUN_TIMEOUT = 110_000;

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  const script = join(repo, ".e2e-tmp", "layout-dialogs.json");
  mkdirSync(join(repo, ".e2e-tmp"), { recursive: true });
  writeFileSync(script, JSON.stringify(["three-plots.kmz", "fifty-plots.kmz"].map(fixture)));
  session = await startSignedInSession({ env: { TESSARAY_DIALOG_SCRIPT: script } });
  page = session.page;
  await page.getByText("No projects yet — start one with the “+ New project” button above.").waitFor();
});

afterAll(async () => {
  await session?.stop();
});

const runControl = () => page.getByTestId("run-control");
const figures = () => page.getByTestId("summary-figures");
const headline = () => page.getByRole("group", { name: "Plant headline numbers" });

async function importSite(name: string) {
  await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
  await page
    .getByRole("tab", { name, exact: true })
    .waitFor({ timeout: 60_000 })
    .catch(async (err: unknown) => {
      await page.screenshot({ path: join(shots, `import-${name}-failed.png`) });
      throw err;
    });
  await page.getByRole("dialog", { name: "Setting up your project" }).waitFor({ state: "detached", timeout: 30_000 });
  await runControl()
    .getByRole("button", { name: /^Generate layout/ })
    .waitFor({ timeout: 30_000 });
}

/** Texts of the canvas progress overlay, sampled until it goes away. */
async function watchProgress(): Promise<string[]> {
  const seen: string[] = [];
  const overlay = page.getByTestId("generation-progress");
  await overlay.waitFor({ timeout: 10_000 });
  const deadline = Date.now() + RUN_TIMEOUT;
  while (Date.now() < deadline) {
    const text = await overlay.textContent({ timeout: 1000 }).catch(() => null);
    if (text === null) return seen;
    if (seen.at(-1) !== text) seen.push(text);
    await page.waitForTimeout(100);
  }
  throw new Error(`the run did not finish within ${RUN_TIMEOUT} ms; overlay texts seen: ${seen.join(" | ")}`);
}

describe("layout runs in the workspace", () => {
  it("generates the three-plot site with the defaults: progress, figures, headline card and the plant on the map", async () => {
    await importSite("three-plots");
    await page.waitForFunction(() => document.body.dataset.mapReady === "true");
    await runControl().getByRole("button", { name: "Generate layout", exact: true }).click();
    const seen = await watchProgress();
    expect(seen.length).toBeGreaterThan(0);
    for (const text of seen)
      expect(text).toMatch(/^(Queued…|Computing — \d of 3 done|Stitching results…|Loading layout…)$/);

    await headline().waitFor({ timeout: 30_000 });
    expect(await headline().textContent()).toMatch(/^\d+\.\d\d MWp\s*Plant capacity$/);
    const strip = await figures().textContent();
    expect(strip).toMatch(/^MWp\d+\.\d\dTables[\d,]+ICRs[\d,]+Modules[\d,]+Inverters[\d,]+LAs[\d,]+$/);
    expect(await runControl().textContent()).toMatch(/All 3 boundaries done( in \d+(s|m|m \d+s))?/);
    await runControl().getByRole("button", { name: "Generate layout again" }).waitFor();

    // ICR labels are always drawn; arrester labels once their layer is on.
    await page.getByTestId("map-labels-icr").waitFor();
    expect(await page.getByTestId("map-labels-icr").locator(".tx-map-label").count()).toBeGreaterThan(0);
    const arresters = page.getByRole("button", { name: "Lightning arresters" });
    if (!(await arresters.isDisabled())) {
      await arresters.click();
      await page.getByTestId("map-labels-la").waitFor();
    }
    await page.waitForTimeout(1500); // the fit animation and the style's tiles
    await page.screenshot({ path: join(shots, "three-plots-fixed-tilt.png") });

    await page.getByRole("button", { name: "Expand outputs panel" }).click();
    const geometry = page.getByTestId("plant-geometry");
    await geometry.waitFor();
    expect(await geometry.textContent()).toMatch(/Plant area[\d.]+ acres.*Tilt angle[\d.]+ °/);
    await page.getByRole("button", { name: "Collapse outputs panel" }).click();

    // The share popover holds the run's public link.
    await page.getByRole("button", { name: "Share this run" }).click();
    const link = page.getByRole("textbox", { name: "Public link" });
    // The build's public site is its local cloud, so it moves with the cloud the program talks to.
    expect((await link.inputValue()).startsWith(`${session!.cloudUrl}/r/`)).toBe(true);
    await page.getByText("Anyone with this link can view the run. No sign-in required.").waitFor();
    await page.keyboard.press("Escape");
    await link.waitFor({ state: "detached" });
  });

  it("generates a tracker run, and the switcher moves between the two runs", async () => {
    await page.getByRole("radio", { name: "Single-axis tracker" }).click();
    await runControl().getByRole("button", { name: "Generate layout again" }).click();
    await watchProgress();
    await headline().waitFor({ timeout: 30_000 });
    expect(await figures().textContent()).toContain("Trackers");
    await page.getByRole("button", { name: "Run #2" }).waitFor();
    await page.screenshot({ path: join(shots, "three-plots-tracker.png") });

    await page.getByRole("button", { name: "Run #2" }).click();
    const menu = page.getByRole("menu");
    expect(await menu.getByRole("menuitem").allTextContents()).toEqual(["Run #2done", "Run #1done"]);
    await menu.getByRole("menuitem", { name: /Run #1/ }).click();
    await page.getByRole("button", { name: "Run #1" }).waitFor();
    await figures().getByText("Tables").waitFor({ timeout: 30_000 });
    // The form follows the selected run's parameters.
    expect(await page.getByRole("radio", { name: "Fixed-tilt" }).getAttribute("aria-checked")).toBe("true");
  });

  it("deletes a run from the Runs tab; the other one stays selected", async () => {
    await page.getByRole("button", { name: "Expand outputs panel" }).click();
    await page.getByRole("tab", { name: /^Runs/ }).click();
    const rows = page.getByRole("list", { name: "Runs" }).getByRole("listitem");
    await expect.poll(() => rows.count()).toBe(2);
    const newest = rows.first();
    const name = (await newest.locator(".rp-run__name").textContent())!;
    await newest.getByRole("button", { name: `Delete ${name}` }).click();
    const dialog = page.getByRole("dialog", { name: `Delete ${name}?` });
    await dialog.getByRole("button", { name: "Delete run" }).click();
    await dialog.waitFor({ state: "detached" });
    await expect.poll(() => rows.count(), { timeout: 10_000 }).toBe(1);
    await page.getByRole("button", { name: "Run #1" }).waitFor();
    await page.screenshot({ path: join(shots, "runs-tab.png") });
    await page.getByRole("button", { name: "Collapse outputs panel" }).click();
  });

  it("cancels a long run of a large site with cable trenches", async () => {
    await importSite("fifty-plots");
    await page.getByRole("button", { name: "Expand Inverter sizing" }).click();
    await page.getByRole("switch", { name: "Calculate cable trench" }).click();
    await runControl().getByText("Multi-plot cable calc — 50 boundaries. Estimated 5+ min.").waitFor();
    await runControl().getByRole("button", { name: "Generate layout", exact: true }).click();
    await runControl()
      .getByText(/^Generating layout — \d+ of 50 boundaries done$/)
      .waitFor({ timeout: 30_000 });
    await page.screenshot({ path: join(shots, "fifty-plots-running.png") });
    await runControl().getByRole("button", { name: "Cancel", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Cancel this generation?" });
    await dialog.getByRole("button", { name: "Cancel generation" }).click();
    await runControl()
      .getByText(/^Cancelled — \d+ of 50 done before stop$/)
      .waitFor({ timeout: 30_000 });
    await page.getByTestId("generation-progress").waitFor({ state: "detached" });
    await runControl().getByRole("button", { name: "Generate layout again" }).waitFor();
  });
});
