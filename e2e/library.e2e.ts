// The resource library against the real shell (browser host) and the local cloud, with a scripted
// file dialog: a 300 KiB .PAN refused before anything is sent, a module file uploaded and shown
// with its values, offered by the module picker of a project's parameters, and deleted.
// Screenshots land in .e2e-tmp/library/.
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { fixture, startSignedInSession, type SignedInSession } from "./support/session";

const repo = resolve(import.meta.dirname, "..");
const work = join(repo, ".e2e-tmp", "library");
let session: SignedInSession | undefined;
let page: Page;

beforeAll(async () => {
  mkdirSync(work, { recursive: true });
  const big = join(work, "datasheet.PAN");
  writeFileSync(big, Buffer.alloc(300 * 1024, "x"));
  const module = join(work, "bifacial-bom.PAN");
  copyFileSync(join(repo, "testdata/hardware/bifacial-bom.PAN"), module);
  const script = join(work, "dialogs.json");
  writeFileSync(script, JSON.stringify([big, module, fixture("one-plot.kmz")]));
  session = await startSignedInSession({ env: { TESSARAY_DIALOG_SCRIPT: script } });
  page = session.page;
});

afterAll(async () => {
  await session?.stop();
});

const ownRow = () => page.getByRole("row", { name: "Sunward Test · SW-580-BG" });

describe("the resource library through the shell and the local cloud", () => {
  it("opens from the home navigation with the catalogue listed", async () => {
    await page.getByRole("navigation", { name: "Home" }).getByRole("button", { name: "Resource Library" }).click();
    await page.getByRole("heading", { name: "Resource Library" }).waitFor({ timeout: 10_000 });
    await page.getByRole("row", { name: "Tessaray Generic · Bifacial 580 Wp" }).waitFor({ timeout: 10_000 });
    expect(await page.getByRole("row", { name: "Tessaray Generic · Bifacial 580 Wp" }).getByRole("button").count()).toBe(0);
  });

  it("refuses a 300 KiB file before sending it", async () => {
    await page.getByRole("button", { name: "Upload .PAN" }).click();
    const banner = page.getByRole("alert").filter({ hasText: "too large" });
    await banner.waitFor({ timeout: 10_000 });
    expect(await banner.textContent()).toMatch(/^"datasheet.PAN" is 300.0 KB — too large for a .pan file\./);
    await banner.getByRole("button", { name: "Dismiss" }).click();
    await banner.waitFor({ state: "detached", timeout: 5_000 });
  });

  it("uploads a module file and shows it with its values", async () => {
    await page.getByRole("button", { name: "Upload .PAN" }).click();
    await ownRow().waitFor({ timeout: 10_000 });
    await ownRow().getByText("580 Wp").waitFor();
    await ownRow().getByLabel("Bifacial, factor 0.80").waitFor();
    await ownRow().getByText("bifacial-bom.PAN").waitFor();
    await page.screenshot({ path: join(work, "library.png") });
  });

  it("offers the uploaded file in the module picker of a project's parameters", async () => {
    await page.getByRole("navigation", { name: "Home" }).getByRole("button", { name: "Projects" }).click();
    await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
    await page.getByRole("tab", { name: "one-plot" }).waitFor({ timeout: 60_000 });
    await page.getByRole("dialog", { name: "Setting up your project" }).waitFor({ state: "detached", timeout: 10_000 });
    const inspector = page.getByRole("complementary", { name: "Inspector" });
    await inspector.getByRole("button", { name: "Expand Module", exact: true }).click();
    await inspector.getByRole("button", { name: "Module file" }).click();
    const list = page.getByRole("listbox");
    await list.getByText("Your library").waitFor({ timeout: 10_000 });
    await list.getByRole("option", { name: /Sunward Test\s+SW-580-BG/ }).click();
    await inspector.getByText("Pinned from PAN (Sunward Test SW-580-BG) — clear the picker above to edit manually.").waitFor();
    await page.screenshot({ path: join(work, "picker.png") });
  });

  it("deletes the uploaded file", async () => {
    await page.getByRole("tab", { name: "Home — Recent projects" }).click();
    await page.getByRole("navigation", { name: "Home" }).getByRole("button", { name: "Resource Library" }).click();
    await ownRow().getByRole("button", { name: "Actions for Sunward Test · SW-580-BG" }).click();
    await page.getByRole("menuitem", { name: "Delete" }).click();
    const dialog = page.getByRole("dialog", { name: "Delete this module?" });
    await dialog.getByRole("button", { name: "Delete module" }).click();
    await ownRow().waitFor({ state: "detached", timeout: 10_000 });
    expect(await page.getByRole("row", { name: "Tessaray Generic · Bifacial 580 Wp" }).count()).toBe(1);
  });
});
