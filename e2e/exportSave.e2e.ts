// Saving a run's exports to files, end to end through the shell and the local cloud, in both
// engines (Chromium on the browser host and the real WebKitGTK window: the page decodes each
// export's bytes and hands them to the file service, which is engine work): generate a layout of
// the three-plot site, then save its PDF, DXF and bill of quantities workbook from the Download tab
// and its KMZ from the share popover (whose "Copy" must put the public link on the system
// clipboard), and see a download the cloud refuses reported. The save dialog is scripted; the shell
// fetches each export through its HTTP client and writes it through its file service; the files
// are then read back with tools that know the formats.
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PROCESS_MS } from "./support/deadline";
import { type Engine, startSignedInUi, type UiSession } from "./support/engines";
import { fixture } from "./support/session";
import type { Ui } from "./support/ui";

const repo = resolve(import.meta.dirname, "..");
const engines: Engine[] = ["chromium", "webkitgtk"];

/** Reads a file with a Python one-liner (bounded) and returns what it printed. */
function python(code: string, path: string): string {
  return execFileSync("/usr/bin/python3", ["-c", code, path], { encoding: "utf8", timeout: PROCESS_MS }).trim();
}

describe.each(engines)("saving a run's exports (%s)", (engine) => {
  const saved = mkdtempSync(join(tmpdir(), "tessaray-exports-"));
  const target = {
    pdf: join(saved, "plan report.pdf"),
    dxf: join(saved, "plan.dxf"),
    xlsx: join(saved, "bill.xlsx"),
    kmz: join(saved, "plan.kmz"),
    refused: join(saved, "refused.pdf"),
  };
  let session: UiSession | undefined;
  let ui: Ui;

  beforeAll(async () => {
    const script = join(repo, ".e2e-tmp", `export-dialogs-${engine}.json`);
    mkdirSync(join(repo, ".e2e-tmp"), { recursive: true });
    // The open dialog of the import, then the save dialogs in the order the test saves: a cancelled
    // one first.
    writeFileSync(
      script,
      JSON.stringify([
        fixture("three-plots.kmz"),
        null,
        target.pdf,
        target.dxf,
        target.xlsx,
        target.kmz,
        target.refused,
      ]),
    );
    session = await startSignedInUi(engine, { env: { TESSARAY_DIALOG_SCRIPT: script } });
    ui = session.ui;
    await ui.text("No projects yet — start one with the “+ New project” button above.").waitFor();
  });

  afterAll(async () => {
    await session?.stop();
    rmSync(saved, { recursive: true, force: true });
  });

  it("generates the three-plot site", async () => {
    await ui.role("navigation", "Project tabs").role("button", "New project").click();
    await ui.role("tab", "three-plots", { exact: true }).waitFor({ timeout: 60_000 });
    await ui.role("dialog", "Setting up your project").waitFor({ state: "gone", timeout: 30_000 });
    const runControl = ui.css('[data-testid="run-control"]');
    await runControl.role("button", "Generate layout", { exact: true }).click({ timeout: 30_000 });
    await ui.role("group", "Plant headline numbers").waitFor({ timeout: 110_000 });
  });

  it("saves the PDF and the DXF from the Download tab", async () => {
    await ui.role("button", "Expand outputs panel").click();
    await ui.role("tab", "Download").click();
    const status = ui.css(".rp-download-status");

    // A cancelled dialog saves nothing and says nothing.
    await ui.role("button", "Download PDF").click();
    await ui.role("button", "Download PDF").click();
    await ui.text("Saved PDF — plan report.pdf").waitFor({ timeout: 30_000 });
    expect(await ui.role("status").role("button", "Reveal").count()).toBe(1);
    const pdf = readFileSync(target.pdf);
    expect(pdf.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(pdf.subarray(-1024).toString("latin1")).toContain("%%EOF");

    await ui.role("button", "Download DXF").click();
    await ui.text("Saved DXF — plan.dxf").waitFor({ timeout: 30_000 });
    expect(await status.count()).toBe(1);
    const dxf = python(
      "import ezdxf, sys\n" +
        "doc = ezdxf.readfile(sys.argv[1])\n" +
        "msp = doc.modelspace()\n" +
        "print(doc.dxfversion, doc.header.get('$INSUNITS'), len(msp.query('LWPOLYLINE[layer==\"TABLES\"]')), len(msp.query('*[layer==\"PLOT-BOUNDARY\"]')))",
      target.dxf,
    );
    const [version, units, tables, boundaries] = dxf.split(" ");
    expect({ version, units, boundaries }).toEqual({ version: "AC1015", units: "6", boundaries: "3" });
    expect(Number(tables)).toBeGreaterThan(0);
  });

  it("saves the bill of quantities workbook from its own row, which openpyxl reads", async () => {
    await ui.role("button", "Download Bill of quantities (XLSX)").click();
    await ui.text("Saved QUANTITIES_XLSX — bill.xlsx").waitFor({ timeout: 30_000 });
    const book = JSON.parse(
      python(
        "import json, sys, openpyxl\n" +
          "book = openpyxl.load_workbook(sys.argv[1], read_only=True)\n" +
          "rows = lambda s: {r[0]: r[2] for r in book[s].iter_rows(min_row=5, values_only=True) if r[0]}\n" +
          "print(json.dumps({'sheets': book.sheetnames, 'plant': rows('Plant'), 'plots': [rows(s) for s in book.sheetnames[1:]]}))",
        target.xlsx,
      ),
    ) as { sheets: string[]; plant: Record<string, number>; plots: Record<string, number>[] };
    expect(book.sheets).toEqual(["Plant", "Plot 1", "Plot 2", "Plot 3"]);
    expect(book.plant.Modules).toBeGreaterThan(0);
    expect(book.plant.Modules).toBe(book.plots.reduce((sum, p) => sum + p.Modules, 0));
    expect(book.plant.Tables).toBe(book.plots.reduce((sum, p) => sum + p.Tables, 0));
    // The CSV has a row of its own too.
    expect(await ui.role("button", "Download Bill of quantities (CSV)").count()).toBe(1);
  });

  it("copies the share link and saves the KMZ from the share popover (the Download tab stays open and shows the outcome)", async () => {
    await ui.role("button", "Share this run").click();
    // Its "Copy" puts the public link on the system clipboard.
    const share = ui.role("dialog", "Share this run");
    const link = await share.role("textbox", "Public link").evaluateElement<string>("(el) => el.value");
    expect(link).toMatch(/^https?:\/\/\S+$/);
    await share.role("button", "Copy", { exact: true }).click();
    await share.role("button", "Copied", { exact: true }).waitFor({ timeout: 5_000 });
    expect(await session!.readClipboard()).toBe(link);
    await ui.role("button", /^Download output KMZ/).click();
    await ui.text("Saved KMZ — plan.kmz").waitFor({ timeout: 30_000 });
    const names = python(
      "import zipfile, sys\nprint(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
      target.kmz,
    ).split(" ");
    expect(names).toContain("doc.kml");
  });

  it("reports a download the cloud refuses, and writes nothing", async () => {
    // The cloud keeps each export as a file in its data folder (the PDF saved above holds the same
    // bytes); without that file, the export's address answers 404.
    const cloudData = join(session!.work, "cloud");
    const pdf = readFileSync(target.pdf);
    const stored = readdirSync(cloudData, { recursive: true, encoding: "utf8" })
      .map((f) => join(cloudData, f))
      .filter((f) => statSync(f).isFile() && statSync(f).size === pdf.length && readFileSync(f).equals(pdf));
    expect(stored).toHaveLength(1);
    rmSync(stored[0]);

    await ui.role("button", "Download PDF").click();
    const alert = ui.role("alert").withText("download failed");
    await alert.waitFor({ timeout: 30_000 });
    expect(await alert.textContent()).toMatch(/^PDF download failed: Download failed \(404\b/);
    expect(await ui.css(".rp-download-status").count()).toBe(1);
    expect(existsSync(target.refused)).toBe(false);
  });
});
