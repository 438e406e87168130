// Nothing goes stale under the user, end to end through the shell (browser host) and a local cloud
// that signs download addresses for 8 s and access tokens for 6 s:
// - after the addresses of a finished run and of its project have expired, the Download tab, the
//   share popover and the settings page still save their files (the address is fetched afresh);
// - the cloud stops answering (SIGSTOP) while a run is being followed, for longer than a request's
//   15 s time-out: the poll that got no answer is retried, and the run is followed to its end.
// The save dialogs are scripted; the saved files are read back with tools that know the formats.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { PROCESS_MS } from "./support/deadline";
import { fixture, startSignedInSession, type SignedInSession } from "./support/session";

const repo = resolve(import.meta.dirname, "..");
const saved = mkdtempSync(join(tmpdir(), "tessaray-stale-"));
const target = {
  pdf: join(saved, "report.pdf"),
  kmz: join(saved, "layout.kmz"),
  projectKmz: join(saved, "site.kmz"),
};
const ADDRESS_LIFETIME_S = 8;
const TOKEN_LIFETIME_S = 6;
// Longer than one request's time-out (15 s), so that a poll goes unanswered.
const SILENCE_MS = 20_000;
// After the silence the cloud first works off what queued up meanwhile.
const RUN_TIMEOUT = 90_000;

let session: SignedInSession | undefined;
let page: Page;

beforeAll(async () => {
  const script = join(repo, ".e2e-tmp", "stale-dialogs.json");
  mkdirSync(join(repo, ".e2e-tmp"), { recursive: true });
  writeFileSync(script, JSON.stringify([fixture("three-plots.kmz"), target.pdf, target.kmz, target.projectKmz]));
  session = await startSignedInSession({
    env: { TESSARAY_DIALOG_SCRIPT: script },
    cloudArgs: ["--download-url-lifetime", String(ADDRESS_LIFETIME_S), "--token-lifetime", String(TOKEN_LIFETIME_S)],
  });
  page = session.page;
  await page.getByText("No projects yet — start one with the “+ New project” button above.").waitFor();
});

afterAll(async () => {
  // A cloud left stopped by a failed step is woken so that it can end.
  session?.cloud.child.kill("SIGCONT");
  await session?.stop();
  rmSync(saved, { recursive: true, force: true });
});

const runControl = () => page.getByTestId("run-control");
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Reads a file with a Python one-liner (bounded) and returns what it printed. */
function python(code: string, path: string): string {
  return execFileSync("/usr/bin/python3", ["-c", code, path], { encoding: "utf8", timeout: PROCESS_MS }).trim();
}

describe("downloads after their addresses expired, and a run followed through a silent cloud", () => {
  it("generates the three-plot site", async () => {
    await page.getByRole("navigation", { name: "Project tabs" }).getByRole("button", { name: "New project" }).click();
    await page.getByRole("tab", { name: "three-plots", exact: true }).waitFor({ timeout: 60_000 });
    await page.getByRole("dialog", { name: "Setting up your project" }).waitFor({ state: "detached", timeout: 30_000 });
    await runControl().getByRole("button", { name: "Generate layout", exact: true }).click({ timeout: 30_000 });
    await page.getByRole("group", { name: "Plant headline numbers" }).waitFor({ timeout: RUN_TIMEOUT });
  });

  it("saves the run's PDF and KMZ after their addresses expired", async () => {
    await sleep((ADDRESS_LIFETIME_S + 2) * 1000);
    await page.getByRole("button", { name: "Expand outputs panel" }).click();
    await page.getByRole("tab", { name: "Download" }).click();
    await page.getByRole("button", { name: "Download PDF" }).click();
    await page.getByText("Saved PDF — report.pdf").waitFor({ timeout: 30_000 });
    const pdf = readFileSync(target.pdf);
    expect(pdf.subarray(0, 5).toString("latin1")).toBe("%PDF-");

    await sleep((ADDRESS_LIFETIME_S + 2) * 1000);
    await page.getByRole("button", { name: "Share this run" }).click();
    await page.getByRole("button", { name: /^Download output KMZ/ }).click();
    await page.getByText("Saved KMZ — layout.kmz").waitFor({ timeout: 30_000 });
    const names = python(
      "import zipfile, sys\nprint(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
      target.kmz,
    ).split(" ");
    expect(names).toContain("doc.kml");
  });

  it("saves the project's KMZ from its settings page after its address expired", async () => {
    await page.getByRole("tab", { name: "Home — Recent projects" }).click();
    await page.getByRole("navigation", { name: "Home" }).getByRole("button", { name: "Projects" }).click();
    await page.getByRole("button", { name: "Actions for three-plots" }).click();
    await page.getByRole("menuitem", { name: "Settings" }).click();
    await page.getByRole("button", { name: "Download KMZ" }).waitFor({ timeout: 10_000 });
    await sleep((ADDRESS_LIFETIME_S + 2) * 1000);
    await page.getByRole("button", { name: "Download KMZ" }).click();
    await page.getByText("Saved KMZ — site.kmz").waitFor({ timeout: 30_000 });
    const names = python(
      "import zipfile, sys\nprint(' '.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
      target.projectKmz,
    ).split(" ");
    expect(names.some((n) => n.endsWith(".kml"))).toBe(true);
  });

  it("follows a run to its end when a poll goes unanswered", async () => {
    await page.getByRole("tab", { name: "three-plots", exact: true }).click();
    const before = await page.evaluate(
      () => Object.entries(localStorage).find(([k]) => k.endsWith(".selected-run-id"))?.[1] ?? null,
    );
    await runControl().getByRole("button", { name: "Generate layout again" }).click({ timeout: 30_000 });
    // The cloud falls silent as soon as the new run is selected (created and being followed): the
    // three plots take the cloud a few seconds, so the run is still going.
    await expect
      .poll(
        () =>
          page.evaluate(() => Object.entries(localStorage).find(([k]) => k.endsWith(".selected-run-id"))?.[1] ?? null),
        { timeout: 30_000, interval: 50 },
      )
      .not.toBe(before);
    session!.cloud.child.kill("SIGSTOP");
    // Still in progress when the cloud fell silent.
    expect(await runControl().getByRole("button", { name: "Generate layout again" }).count()).toBe(0);
    try {
      await sleep(SILENCE_MS);
    } finally {
      session!.cloud.child.kill("SIGCONT");
    }
    await runControl().getByRole("button", { name: "Generate layout again" }).waitFor({ timeout: RUN_TIMEOUT });
    await page.getByRole("group", { name: "Plant headline numbers" }).waitFor({ timeout: RUN_TIMEOUT });
    expect(await runControl().getByRole("alert").count()).toBe(0);
  }, 300_000);
});
