// The layout parameter inspector through the real shell (browser host) and the local cloud: an
// imported site opens with the defaults; switching to single-axis tracker shows the tracker fields;
// two edits; an out-of-range value shows "Invalid input" and holds generation back until fixed.
// Screenshots of the inspector in both themes land in build/test-results/params/.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Locator, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fixture, startSignedInSession, type SignedInSession } from "./support/session";

const repo = resolve(import.meta.dirname, "..");
const shots = join(repo, "build", "test-results", "params");
const STEP_MS = 15_000;
let session: SignedInSession | undefined;
let page: Page;
let inspector: Locator;

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  const script = join(repo, ".e2e-tmp", "params-dialogs.json");
  mkdirSync(join(repo, ".e2e-tmp"), { recursive: true });
  writeFileSync(script, JSON.stringify([fixture("one-plot.kmz")]));
  session = await startSignedInSession({ env: { TESSARAY_DIALOG_SCRIPT: script } });
  page = session.page;
  page.setDefaultTimeout(STEP_MS);
  inspector = page.getByTestId("params-inspector");
  await page.getByText("No projects yet — start one with the “+ New project” button above.").waitFor();
});

afterAll(async () => {
  await session?.stop();
});

const field = (label: string) => inspector.getByLabel(label, { exact: true });
const invalid = () => inspector.getByText("Invalid input", { exact: true });
const fixHint = () => inspector.getByText("Fix the validation errors above before generating.");
const generate = () => inspector.getByRole("button", { name: /^Generate layout/ });

describe("the layout parameter inspector through the shell and the local cloud", () => {
  it("opens an imported site with the fixed-tilt defaults", async () => {
    await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
    await page.getByRole("tab", { name: "one-plot", exact: true }).waitFor({ timeout: 60_000 });
    await inspector.waitFor();
    expect(await inspector.getByRole("radio", { name: "Fixed-tilt" }).getAttribute("aria-checked")).toBe("true");
    expect(await inspector.getByRole("button", { name: "Expand Table" }).count()).toBe(1);
    expect(await generate().isEnabled()).toBe(true);
  });

  it("switches to single-axis tracker, takes two edits, and flags an out-of-range value until it is fixed", async () => {
    await inspector.getByRole("radio", { name: "Single-axis tracker" }).click();
    await field("E-W pitch").waitFor();
    expect(await inspector.getByRole("button", { name: "Expand Table" }).count()).toBe(0);
    expect(await inspector.getByRole("button", { name: "Expand Spacing & tilt" }).count()).toBe(0);

    await field("E-W pitch").fill("6.2");
    await field("Hub height").fill("2.1");
    expect(await invalid().count()).toBe(0);

    await field("Max rotation angle").fill("95");
    await invalid().waitFor();
    expect(await field("Max rotation angle").getAttribute("aria-invalid")).toBe("true");
    // The status store's hasErrors holds the run control back.
    await fixHint().waitFor();
    expect(await generate().isDisabled()).toBe(true);

    await field("Max rotation angle").fill("55");
    await invalid().waitFor({ state: "detached" });
    await fixHint().waitFor({ state: "detached" });
    expect(await generate().isEnabled()).toBe(true);
    expect([await field("E-W pitch").inputValue(), await field("Hub height").inputValue()]).toEqual(["6.2", "2.1"]);
  });

  it("is drawn in both themes (screenshots)", async () => {
    await field("Max rotation angle").fill("95"); // one field in error in the pictures
    await invalid().waitFor();
    // The inspector's column as the user sees it (its content scrolls inside).
    const panel = page.getByRole("complementary", { name: "Inspector" });
    for (const theme of ["light", "dark"] as const) {
      await page.emulateMedia({ colorScheme: theme });
      await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme, { timeout: STEP_MS });
      await inspector.getByRole("tab", { name: "Plant Layout" }).click();
      await panel.screenshot({ path: join(shots, `inspector-layout-${theme}.png`), animations: "disabled" });
      await inspector.getByRole("tab", { name: "Energy modeling" }).click();
      const climate = inspector.getByRole("button", { name: "Expand Site & Climate" });
      if (await climate.count()) await climate.click();
      await inspector.getByTestId("thermal-estimate").waitFor();
      await panel.screenshot({ path: join(shots, `inspector-energy-${theme}.png`), animations: "disabled" });
    }
    await inspector.getByRole("tab", { name: "Plant Layout" }).click();
    await field("Max rotation angle").fill("55");
    await invalid().waitFor({ state: "detached" });
  });
});
