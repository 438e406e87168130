// Comparing runs end to end, through the shell (browser host) and the local cloud: a one-plot site
// with an hourly weather file, a fixed-tilt run and a tracker run of it, then the Runs tab's Compare
// runs view: both runs side by side with their figures read from their results, the best of each
// row marked, the scatter of specific yield against MWp, and a column that selects its run on the
// map. Screenshots land in .e2e-tmp/compare/.
import { randomUUID } from "node:crypto";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signInOnCloudPages } from "./support/cloudSignIn";
import { fetchWithin } from "./support/deadline";
import { fixture, startSignedInSession, type SignedInSession } from "./support/session";
import { weatherYear } from "./support/weatherYear";

const repo = resolve(import.meta.dirname, "..");
const work = join(repo, ".e2e-tmp", "compare");
const weatherFile = join(work, "jodhpur-2023.csv");
let session: SignedInSession | undefined;
let page: Page;

const RUN_TIMEOUT = 110_000;

beforeAll(async () => {
  rmSync(work, { recursive: true, force: true });
  mkdirSync(work, { recursive: true });
  writeFileSync(weatherFile, weatherYear());
  const script = join(work, "dialogs.json");
  writeFileSync(script, JSON.stringify([fixture("one-plot.kmz")]));
  session = await startSignedInSession({ env: { TESSARAY_DIALOG_SCRIPT: script } });
  page = session.page;
});

afterAll(async () => {
  await session?.stop();
});

const runControl = () => page.getByTestId("run-control");
const inspector = () => page.getByRole("complementary", { name: "Inspector" });
const compare = () => page.getByRole("region", { name: "Compare runs" });

/** Generates run number `n` and waits for it to finish with its energy yield. */
async function generate(label: "Generate layout" | "Generate layout again", n: number) {
  await runControl().getByRole("button", { name: label, exact: true }).click();
  // The switcher names the new run once it is done and selected.
  await page.getByRole("button", { name: `Run #${n}`, exact: true }).waitFor({ timeout: RUN_TIMEOUT });
  await page
    .getByRole("group", { name: "Plant headline numbers" })
    .getByText("Year-1 energy")
    .waitFor({ timeout: 30_000 });
}

/** The comparison as text: the column headings, then each row's label and cells ("*" marks a best value). */
async function comparison(): Promise<string[][]> {
  return compare()
    .getByRole("table")
    .evaluate((table) => {
      const heads = [...table.querySelectorAll("thead th")].slice(1).map((th) => th.textContent ?? "");
      const rows = [...table.querySelectorAll("tbody tr")].map((tr) => [
        tr.querySelector(".cr__label")?.textContent ?? "",
        ...[...tr.querySelectorAll("td")].map((td) =>
          td.hasAttribute("data-best") ? `*${(td.textContent ?? "").replace(" (best)", "")}` : (td.textContent ?? ""),
        ),
      ]);
      return [heads, ...rows];
    });
}

describe("comparing two runs of a site", () => {
  it("generates a fixed-tilt and a tracker run on the site's weather file", async () => {
    await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
    await page.getByRole("tab", { name: "one-plot" }).waitFor({ timeout: 60_000 });
    await page.getByRole("dialog", { name: "Setting up your project" }).waitFor({ state: "detached", timeout: 30_000 });

    await page.getByRole("tab", { name: "Home — Recent projects" }).click();
    await page.getByRole("navigation", { name: "Home" }).getByRole("button", { name: "Projects" }).click();
    await page.getByRole("button", { name: "Actions for one-plot" }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByText("No weather data attached.").waitFor({ timeout: 10_000 });
    await page.getByTestId("weather-csv-picker").setInputFiles(weatherFile);
    await page.getByText("jodhpur-2023.csv").waitFor({ timeout: 30_000 });

    await page.getByRole("tab", { name: "one-plot" }).click();
    await inspector().getByRole("tab", { name: "Energy modeling" }).click();
    await inspector().getByRole("button", { name: "Expand Site & Climate" }).click();
    await inspector().getByRole("switch", { name: "Use weather file" }).click();
    await generate("Generate layout", 1);

    await inspector().getByRole("tab", { name: "Plant Layout" }).click();
    await inspector().getByRole("radio", { name: "Single-axis tracker" }).click();
    await generate("Generate layout again", 2);
  });

  it("shows both runs side by side, marks the best of each row, and plots them", async () => {
    await page.getByRole("button", { name: "Expand outputs panel" }).click();
    await page.getByRole("tab", { name: /^Runs/ }).click();
    await page.getByRole("button", { name: "Compare runs" }).click();
    await compare().getByRole("heading", { name: "Compare runs" }).waitFor();
    await expect.poll(() => compare().getByRole("status").textContent(), { timeout: 30_000 }).toBe("");

    const [heads, ...rows] = await comparison();
    expect(heads).toEqual(["Run #1", "Run #2"]);
    expect(rows.map((r) => r[0])).toEqual([
      "MWp DC",
      "MW AC",
      "Tables",
      "GCR",
      "Year-1 energy (MWh)",
      "Specific yield (kWh/kWp)",
      "PR (%)",
      "DC cable (m)",
      "AC cable (m)",
    ]);
    const number = (cell: string) => Number(cell.replace(/^\*/, "").replace(/,/g, ""));
    for (const [label, ...cells] of rows) {
      expect(cells, label).toHaveLength(2);
      // No inverter of known rating is chosen here, so the AC capacity is unknown.
      if (label === "MW AC") expect(cells).toEqual(["—", "—"]);
      else for (const cell of cells) expect(cell, label).toMatch(/^\*?[\d,]+(\.\d+)?$/);
    }
    // The two plants differ, and each row's mark sits on its better value (or on both when they tie).
    const byLabel = Object.fromEntries(rows.map(([label, ...cells]) => [label, cells]));
    expect(byLabel["MWp DC"]![0]).not.toBe(byLabel["MWp DC"]![1]);
    for (const [label, lowest] of [
      ["MWp DC", false],
      ["Specific yield (kWh/kWp)", false],
      ["DC cable (m)", true],
    ] as const) {
      const [a, b] = byLabel[label]!.map(number);
      const marked = byLabel[label]!.map((c) => c.startsWith("*"));
      if (a === b) expect(marked, label).toEqual([false, false]);
      else expect(marked, label).toEqual(lowest ? [a! < b!, b! < a!] : [a! > b!, b! > a!]);
    }

    // The headline's year-1 energy of the selected run (the tracker run) is its column's.
    const headline = (await page.getByRole("group", { name: "Plant headline numbers" }).textContent()) ?? "";
    const gwh = Number(/([\d.]+) GWh/.exec(headline)?.[1] ?? /([\d.]+) MWh/.exec(headline)?.[1]);
    const unit = headline.includes("GWh") ? 1000 : 1;
    expect(Math.abs(number(byLabel["Year-1 energy (MWh)"]![1]!) - gwh * unit)).toBeLessThanOrEqual(unit * 0.01);

    const points = compare().locator(".cr__point");
    await expect.poll(() => points.count(), { timeout: 10_000 }).toBe(2);
    await page.waitForTimeout(300); // the chart's first layout
    await page.screenshot({ path: join(work, "compare-runs.png") });
  });

  it("selects a run on the map from its column, by keyboard too", async () => {
    const first = compare().getByRole("button", { name: "Show Run #1 on the map" });
    expect(await first.getAttribute("aria-pressed")).toBe("false");
    await first.focus();
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Run #1", exact: true }).waitFor({ timeout: 10_000 });
    expect(await first.getAttribute("aria-pressed")).toBe("true");
    // The form follows the selected run's parameters.
    await expect
      .poll(() => page.getByRole("radio", { name: "Fixed-tilt" }).getAttribute("aria-checked"), { timeout: 10_000 })
      .toBe("true");

    // A point of the scatter selects its run as well.
    await compare().locator(".cr__point[data-run]").nth(1).click();
    await page.getByRole("button", { name: "Run #2", exact: true }).waitFor({ timeout: 10_000 });

    await compare().getByRole("button", { name: "Back to runs" }).click();
    await page.getByRole("list", { name: "Runs" }).waitFor();
    expect(await page.evaluate(() => document.activeElement?.textContent?.trim())).toBe("Compare runs");
  });

  it("shows the variants of a sweep made through the API as columns of their own", async () => {
    // The workspace does not start sweeps; a script of the engineer's does, with their account.
    const { response } = await signInOnCloudPages(session!.browser, session!.cloudUrl, {
      action: "signin",
      ...session!.account,
      name: "",
    });
    const token = ((await response.json()) as { access_token: string }).access_token;
    const api = async (path: string, init: RequestInit = {}) => {
      const res = await fetchWithin(`${session!.cloudUrl}${path}`, {
        ...init,
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      });
      const body = (await res.json()) as { success: boolean; data: unknown };
      expect(body.success, `${path}: ${JSON.stringify(body)}`).toBe(true);
      return body.data;
    };
    type Run = { id: string; number: number; params: Record<string, unknown>; status: string };
    const projects = (await api("/v2/projects")) as { id: string; name: string }[];
    const project = projects.find((p) => p.name === "one-plot")!;
    const { runs } = (await api(`/v2/projects/${project.id}`)) as { runs: Run[] };
    const fixedRun = runs.find((r) => r.number === 1)!;
    const { run: created } = (await api(`/v2/projects/${project.id}/runs`, {
      method: "POST",
      body: JSON.stringify({
        name: "Tilt sweep",
        idempotencyKey: randomUUID(),
        params: fixedRun.params,
        sweep: { vary: [{ name: "tilt_angle", values: [15, 30] }] },
      }),
    })) as { run: Run };
    await expect
      .poll(async () => ((await api(`/v2/projects/${project.id}/runs/${created.id}`)) as Run).status, {
        timeout: RUN_TIMEOUT,
        intervals: [1000],
      })
      .toBe("DONE");

    // Coming back to the Runs tab reads the project's runs again, the sweep among them.
    await page.getByRole("tab", { name: "Download" }).click();
    await page.getByRole("tab", { name: /^Runs/ }).click();
    await page.getByRole("list", { name: "Runs" }).getByText("Tilt sweep").waitFor({ timeout: 30_000 });
    await page.getByRole("button", { name: "Compare runs" }).click();
    await expect.poll(() => compare().getByRole("status").textContent(), { timeout: 30_000 }).toBe("");
    const [heads, ...rows] = await comparison();
    expect(heads.slice(0, 2)).toEqual(["Run #1", "Run #2"]);
    expect(heads.slice(2)).toHaveLength(2);
    expect(heads[2]).toContain("tilt_angle 15");
    expect(heads[3]).toContain("tilt_angle 30");
    // Each variant has its own figures; a steeper table of the same footprint changes the yield.
    const yields = rows.find(([label]) => label === "Specific yield (kWh/kWp)")!.slice(3);
    expect(yields[0]).not.toBe(yields[1]);
    await page.screenshot({ path: join(work, "compare-sweep.png") });
  });
});
