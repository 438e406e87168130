// Saving a run's exports to files, end to end through the shell (browser host) and the local cloud:
// generate a layout of the three-plot site, then save its PDF, DXF and bill of quantities workbook
// from the Download tab and its KMZ from the share popover, and see a download the cloud refuses reported. The save dialog is scripted; the shell fetches each export through its
// HTTP client and writes it through its file service; the files are then read back with tools that
// know the formats.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signInOnCloudPages } from "./support/cloudSignIn";
import { fetchWithin, PROCESS_MS } from "./support/deadline";
import { fixture, startSignedInSession, type SignedInSession } from "./support/session";

const repo = resolve(import.meta.dirname, "..");
const saved = mkdtempSync(join(tmpdir(), "tessaray-exports-"));
const target = {
  pdf: join(saved, "plan report.pdf"),
  dxf: join(saved, "plan.dxf"),
  xlsx: join(saved, "bill.xlsx"),
  kmz: join(saved, "plan.kmz"),
  refused: join(saved, "refused.pdf"),
};
let session: SignedInSession | undefined;
let page: Page;

beforeAll(async () => {
  const script = join(repo, ".e2e-tmp", "export-dialogs.json");
  mkdirSync(join(repo, ".e2e-tmp"), { recursive: true });
  // The open dialog of the import, then the save dialogs in the order the test saves: a cancelled
  // one first.
  writeFileSync(script, JSON.stringify([fixture("three-plots.kmz"), null, target.pdf, target.dxf, target.xlsx, target.kmz, target.refused]));
  session = await startSignedInSession({ env: { TESSARAY_DIALOG_SCRIPT: script } });
  page = session.page;
  await page.getByText("No projects yet — start one with the “+ New project” button above.").waitFor();
});

afterAll(async () => {
  await session?.stop();
  rmSync(saved, { recursive: true, force: true });
});

/** Reads a file with a Python one-liner (bounded) and returns what it printed. */
function python(code: string, path: string): string {
  return execFileSync("/usr/bin/python3", ["-c", code, path], { encoding: "utf8", timeout: PROCESS_MS }).trim();
}

describe("saving a run's exports", () => {
  it("generates the three-plot site", async () => {
    await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
    await page.getByRole("tab", { name: "three-plots", exact: true }).waitFor({ timeout: 60_000 });
    await page.getByRole("dialog", { name: "Setting up your project" }).waitFor({ state: "detached", timeout: 30_000 });
    const runControl = page.getByTestId("run-control");
    await runControl.getByRole("button", { name: "Generate layout", exact: true }).click({ timeout: 30_000 });
    await page.getByRole("group", { name: "Plant headline numbers" }).waitFor({ timeout: 110_000 });
  });

  it("saves the PDF and the DXF from the Download tab", async () => {
    await page.getByRole("button", { name: "Expand outputs panel" }).click();
    await page.getByRole("tab", { name: "Download" }).click();
    const status = page.locator(".rp-download-status");

    // A cancelled dialog saves nothing and says nothing.
    await page.getByRole("button", { name: "Download PDF" }).click();
    await page.getByRole("button", { name: "Download PDF" }).click();
    await page.getByText("Saved PDF — plan report.pdf").waitFor({ timeout: 30_000 });
    expect(await page.getByRole("status").getByRole("button", { name: "Reveal" }).count()).toBe(1);
    const pdf = readFileSync(target.pdf);
    expect(pdf.subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(pdf.subarray(-1024).toString("latin1")).toContain("%%EOF");

    await page.getByRole("button", { name: "Download DXF" }).click();
    await page.getByText("Saved DXF — plan.dxf").waitFor({ timeout: 30_000 });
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
    await page.getByRole("button", { name: "Download Bill of quantities (XLSX)" }).click();
    await page.getByText("Saved QUANTITIES_XLSX — bill.xlsx").waitFor({ timeout: 30_000 });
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
    expect(await page.getByRole("button", { name: "Download Bill of quantities (CSV)" }).isEnabled()).toBe(true);
  });

  it("the cloud lists the workbook and the CSV apart from the run's exports, which keep their four kinds", async () => {
    const { cloudUrl, account, browser } = session!;
    const { response } = await signInOnCloudPages(browser, cloudUrl, { action: "signin", ...account, name: "" });
    const { access_token } = (await response.json()) as { access_token: string };
    const api = async (path: string) =>
      ((await (await fetchWithin(`${cloudUrl}${path}`, { headers: { Authorization: `Bearer ${access_token}` } })).json()) as { data: any }).data;
    const [project] = await api("/v2/projects");
    const [summary] = (await api(`/v2/projects/${project.id}`)).runs;
    const run = await api(`/v2/projects/${project.id}/runs/${summary.id}`);
    const kinds = (list: { kind: string }[]) => list.map((e) => e.kind);
    expect(kinds(run.exportsBlobUrls).every((k) => ["dxf", "pdf", "kmz", "energy_15min_csv"].includes(k))).toBe(true);
    expect(kinds(run.quantityExportsBlobUrls)).toEqual(["quantities_xlsx", "quantities_csv"]);
  });

  it("saves the KMZ from the share popover (the Download tab stays open and shows the outcome)", async () => {
    await page.getByRole("button", { name: "Share this run" }).click();
    await page.getByRole("button", { name: /^Download output KMZ/ }).click();
    await page.getByText("Saved KMZ — plan.kmz").waitFor({ timeout: 30_000 });
    const names = python("import zipfile, sys\nprint(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))", target.kmz).split(" ");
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

    await page.getByRole("button", { name: "Download PDF" }).click();
    const alert = page.getByRole("alert").filter({ hasText: "download failed" });
    await alert.waitFor({ timeout: 30_000 });
    expect(await alert.textContent()).toMatch(/^PDF download failed: Download failed \(404\b/);
    expect(await page.locator(".rp-download-status").count()).toBe(1);
    expect(existsSync(target.refused)).toBe(false);
  });
});
