// The resource library against the real shell and the local cloud, with a scripted file dialog, in
// both engines: Chromium on the browser host and the real WebKitGTK window (the upload reads the
// picked file in the page and sends it as a form, which is where the engines differ). A 300 KiB
// .PAN is refused before anything is sent; a module file and an inverter file are uploaded and
// shown with their values; the module is offered by the module picker of a project's parameters;
// both are deleted. Screenshots land in .e2e-tmp/library-ENGINE/.
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Engine, startSignedInUi, type UiSession } from "./support/engines";
import { fixture } from "./support/session";
import type { Ui } from "./support/ui";

const repo = resolve(import.meta.dirname, "..");
const engines: Engine[] = ["chromium", "webkitgtk"];

describe.each(engines)("the resource library through the shell and the local cloud (%s)", (engine) => {
  const work = join(repo, ".e2e-tmp", `library-${engine}`);
  let session: UiSession | undefined;
  let ui: Ui;

  beforeAll(async () => {
    mkdirSync(work, { recursive: true });
    const big = join(work, "datasheet.PAN");
    writeFileSync(big, Buffer.alloc(300 * 1024, "x"));
    const module = join(work, "bifacial-bom.PAN");
    copyFileSync(join(repo, "testdata/hardware/bifacial-bom.PAN"), module);
    const inverter = join(work, "central.OND");
    copyFileSync(join(repo, "testdata/hardware/central.OND"), inverter);
    const script = join(work, "dialogs.json");
    writeFileSync(script, JSON.stringify([big, module, inverter, fixture("one-plot.kmz")]));
    session = await startSignedInUi(engine, { env: { TESSARAY_DIALOG_SCRIPT: script } });
    ui = session.ui;
  });

  afterAll(async () => {
    await session?.stop();
  });

  const moduleRow = () => ui.role("row", "Sunward Test · SW-580-BG");
  const inverterRow = () => ui.role("row", "Inverta Test · IT-2500C");
  const catalogueRow = () => ui.role("row", "Tessaray Generic · Bifacial 580 Wp");
  const openLibrary = () => ui.role("navigation", "Home").role("button", "Resource Library").click();

  it("opens from the home navigation with the catalogue listed", async () => {
    await openLibrary();
    await ui.role("heading", "Resource Library").waitFor({ timeout: 10_000 });
    await catalogueRow().waitFor({ timeout: 10_000 });
    expect(await catalogueRow().role("button").count()).toBe(0);
  });

  it("refuses a 300 KiB file before sending it", async () => {
    await ui.role("button", "Upload .PAN").click();
    const banner = ui.role("alert").withText("too large");
    await banner.waitFor({ timeout: 10_000 });
    expect(await banner.textContent()).toMatch(/^"datasheet.PAN" is 300.0 KB — too large for a .pan file\./);
    await banner.role("button", "Dismiss").click();
    await banner.waitFor({ state: "gone", timeout: 5_000 });
  });

  it("uploads a module file and shows it with its values", async () => {
    await ui.role("button", "Upload .PAN").click();
    await moduleRow().waitFor({ timeout: 10_000 });
    await moduleRow().text("580 Wp").waitFor();
    await moduleRow().label("Bifacial, factor 0.80").waitFor();
    await moduleRow().text("bifacial-bom.PAN").waitFor();
    expect(await ui.role("alert").count()).toBe(0);
    await ui.screenshot(join(work, "library.png"));
  });

  it("uploads an inverter file and shows it with its values", async () => {
    await ui.role("tab", "Inverters (.OND)").click();
    await ui.role("button", "Upload .OND").click();
    await inverterRow().waitFor({ timeout: 10_000 });
    await inverterRow().text("2500 kW").waitFor();
    await inverterRow().text("98.50 %").waitFor();
    await inverterRow().text("central.OND").waitFor();
    expect(await ui.role("alert").count()).toBe(0);
    await ui.screenshot(join(work, "inverters.png"));
  });

  it("offers the uploaded module in the module picker of a project's parameters", async () => {
    await ui.role("navigation", "Home").role("button", "Projects").click();
    await ui.role("navigation", "Project tabs").role("button", "New project").click();
    await ui.role("tab", "one-plot").waitFor({ timeout: 60_000 });
    await ui.role("dialog", "Setting up your project").waitFor({ state: "gone", timeout: 30_000 });
    const inspector = ui.role("complementary", "Inspector");
    await inspector.role("button", "Expand Module", { exact: true }).click();
    await inspector.role("button", "Module file").click();
    const list = ui.role("listbox");
    await list.text("Your library").waitFor({ timeout: 10_000 });
    await list.role("option", /Sunward Test\s+SW-580-BG/).click();
    await inspector
      .text("Pinned from PAN (Sunward Test SW-580-BG) — clear the picker above to edit manually.")
      .waitFor();
    await ui.screenshot(join(work, "picker.png"));
  });

  it("deletes the uploaded module and inverter", async () => {
    await ui.role("tab", "Home — Recent projects").click();
    await openLibrary();
    await moduleRow().role("button", "Actions for Sunward Test · SW-580-BG").click();
    await ui.role("menuitem", "Delete").click();
    await ui.role("dialog", "Delete this module?").role("button", "Delete module").click();
    await moduleRow().waitFor({ state: "gone", timeout: 10_000 });
    expect(await catalogueRow().count()).toBe(1);

    await ui.role("tab", "Inverters (.OND)").click();
    await inverterRow().role("button", "Actions for Inverta Test · IT-2500C").click();
    await ui.role("menuitem", "Delete").click();
    await ui.role("dialog", "Delete this inverter?").role("button", "Delete inverter").click();
    await inverterRow().waitFor({ state: "gone", timeout: 10_000 });
  });
});
