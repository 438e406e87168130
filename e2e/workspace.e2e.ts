// The workspace against the real shell (browser host) and the local cloud, with a scripted file
// dialog: KMZ imports from "+" and Ctrl+O, the site on the map with its counts, the validation
// findings of a KMZ that breaks every rule, a second import started while one runs, and rename and
// delete from the projects list. Screenshots land in .e2e-tmp/workspace/.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fixture, startSignedInSession, type SignedInSession } from "./support/session";

const shots = join(resolve(import.meta.dirname, ".."), ".e2e-tmp", "workspace");
let session: SignedInSession | undefined;
let page: Page;

// The open dialog answers these, in order, once each.
const DIALOG_ANSWERS = ["three-plots.kmz", "every-finding.kmz", "one-plot.kmz", "southern-site.kmz"];

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  const script = join(resolve(import.meta.dirname, ".."), ".e2e-tmp", "workspace-dialogs.json");
  writeFileSync(script, JSON.stringify(DIALOG_ANSWERS.map(fixture)));
  session = await startSignedInSession({ env: { TESSARAY_DIALOG_SCRIPT: script } });
  page = session.page;
  await page.getByText("No projects yet — start one with the “+ New project” button above.").waitFor();
});

afterAll(async () => {
  await session?.stop();
});

const tab = (name: string) => page.getByRole("tab", { name, exact: true });
const statusCounts = () => page.getByText(/^\d+ boundar(y|ies) · /);

describe("the workspace through the shell and the local cloud", () => {
  it("imports the three-plot site from “+” and draws it on the map with its counts", async () => {
    await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
    await page.getByRole("dialog", { name: "Setting up your project" }).waitFor();
    await tab("three-plots").waitFor({ timeout: 60_000 });
    await page.getByRole("dialog", { name: "Setting up your project" }).waitFor({ state: "detached" });
    expect(await statusCounts().textContent()).toBe(
      "3 boundaries · 5 obstacles · 2 water bodies · 2 line obstructions",
    );
    await page.waitForFunction(() => document.body.dataset.mapReady === "true");
    // Every boundary is drawn once the fit has settled.
    await page.waitForFunction(() => {
      const canvas = document.querySelector<HTMLCanvasElement>(".tx-map-canvas canvas");
      return !!canvas && canvas.width > 0;
    });
    await page.waitForTimeout(1500); // the 600 ms fit animation and the tiles of the style
    await page.screenshot({ path: join(shots, "three-plots.png") });
    expect(await page.getByRole("button", { name: "Reset view" }).count()).toBe(1);
  });

  it("lists every finding of a KMZ that breaks every rule", async () => {
    await page.keyboard.press("Control+o");
    const dialog = page.getByRole("dialog", { name: "Setting up your project" });
    await dialog.getByText("We can't use this KMZ as-is. Here's what we found:").waitFor({ timeout: 60_000 });
    for (const title of [
      "A boundary has too few distinct corners",
      "A boundary crosses itself",
      "A boundary has effectively no area",
      "Two boundaries overlap each other",
    ]) {
      await dialog.getByText(title, { exact: true }).waitFor();
    }
    expect(await dialog.locator('[data-status="error"]').textContent()).toContain("Reading boundaries…");
    await dialog.getByRole("button", { name: "Try again" }).waitFor();
    await page.screenshot({ path: join(shots, "every-finding.png") });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    // The failed import opened nothing: the three-plot project is still shown.
    const projectTabs = page.getByRole("navigation", { name: "Project tabs" });
    expect(await projectTabs.getByRole("tab", { selected: true }).textContent()).toContain("three-plots");
  });

  it("ignores a second import started while one runs", async () => {
    // "+" and Ctrl+O in the same task: the second start finds the first under way.
    await page.evaluate(() => {
      (document.querySelector('button[aria-label="New project"]') as HTMLButtonElement).click();
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "o", ctrlKey: true, bubbles: true }));
    });
    await tab("one-plot").waitFor({ timeout: 60_000 });
    await page.getByRole("tab", { name: "Home — Recent projects" }).click();
    await page.getByRole("row", { name: "one-plot" }).waitFor();
    // Had the second start run, it would have taken the next answer and made "southern-site".
    expect(await page.getByRole("row", { name: "southern-site" }).count()).toBe(0);
  });

  it("renames and deletes a project from the home list, and its tab follows", async () => {
    await page.getByRole("button", { name: "Actions for one-plot" }).click();
    await page.getByRole("menuitem", { name: "Rename" }).click();
    const rename = page.getByRole("dialog", { name: "Rename project" });
    await rename.getByLabel("New name").fill("  Jodhpur west  ");
    await rename.getByRole("button", { name: "Save" }).click();
    await rename.waitFor({ state: "detached" });
    await page.getByRole("row", { name: "Jodhpur west" }).waitFor();
    await tab("Jodhpur west").waitFor();

    await page.getByRole("button", { name: "Actions for Jodhpur west" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    const remove = page.getByRole("dialog", { name: "Delete project" });
    const confirm = remove.getByRole("button", { name: "Delete" });
    expect(await confirm.isDisabled()).toBe(true);
    await remove.getByLabel("Type delete to confirm").fill(" DELETE ");
    await confirm.click();
    await remove.waitFor({ state: "detached" });
    await page.getByRole("row", { name: "Jodhpur west" }).waitFor({ state: "detached" });
    expect(await tab("Jodhpur west").count()).toBe(0);
    await page.getByRole("row", { name: "three-plots" }).waitFor();
    await page.screenshot({ path: join(shots, "projects-home.png") });
  });

  it("opens projects from the list: an unparsed one reports incomplete data, a parsed one its tab", async () => {
    await page.getByRole("row", { name: "every-finding" }).click();
    const panel = page.getByRole("alert").filter({ hasText: "Couldn't open KMZ" });
    await panel
      .getByText("This project's data is incomplete. Please contact support or re-create the project.")
      .waitFor();
    await panel.getByRole("button", { name: "Dismiss" }).click();
    await panel.waitFor({ state: "detached" });
    expect(await page.getByRole("tab", { name: "every-finding" }).count()).toBe(0);

    await page.getByRole("button", { name: "Actions for three-plots" }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByText("Project settings").waitFor();
    await page.getByText("3 plots · 5 obstacles · 2 water · 2 line obstructions").waitFor();
    await page.getByText(/^\d+\.\d{4}°[NS], \d+\.\d{4}°[EW]$/).waitFor();
    await page.screenshot({ path: join(shots, "settings.png") });
    await page.getByRole("button", { name: "Open project" }).click();
    await page.getByRole("tab", { name: "three-plots", selected: true }).waitFor();
    await statusCounts().waitFor();
  });
});
