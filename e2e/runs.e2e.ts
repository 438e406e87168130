// Layout runs of tessaray-cloud as a process: a run created over the API, the process killed
// (SIGKILL, no clean shutdown) while the run is active, and a new process on the same data
// directory that takes the run up and finishes it.
import { createHash, randomUUID } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Browser, launchChromium } from "./support/chromium";
import { type Cloud, startCloud } from "./support/cloud";
import { signInOnCloudPages } from "./support/cloudSignIn";
import { fetchWithin } from "./support/deadline";

const root = resolve(import.meta.dirname, "..");

describe("tessaray-cloud runs", () => {
  let dir: string;
  let cloud: Cloud | undefined;
  let browser: Browser;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), "runs-e2e-"));
    cloud = await startCloud({ dataDir: join(dir, "data") });
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await cloud?.stop("SIGTERM");
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  /** Signs up or in on the cloud's own pages; answers an access token. */
  async function signIn(baseUrl: string, email: string, action: "signup" | "signin"): Promise<string> {
    const { response } = await signInOnCloudPages(browser, baseUrl, {
      action,
      email,
      password: "compiler pioneer",
      name: "Grace Hopper",
    });
    expect(response.status).toBe(200);
    return ((await response.json()) as { access_token: string }).access_token;
  }

  it("finishes a run that was active when the process was killed", async () => {
    let token = await signIn(cloud!.baseUrl, "grace@example.com", "signup");
    const api = async (path: string, init: RequestInit = {}) => {
      const res = await fetchWithin(`${cloud!.baseUrl}${path}`, {
        ...init,
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
      });
      return res.status === 204 ? null : res.json();
    };

    // Three plots of 35 to 71 ha with obstacles, water and a line, cables on: a run of some length.
    const kml = readFileSync(join(root, "testdata/kml/three-plots.kml"));
    const sha = createHash("sha256").update(kml).digest("hex");
    const upload = await api("/v2/blobs/kmz-upload-url", {
      method: "POST",
      body: JSON.stringify({ kmzSha256: sha, kmzSize: kml.length }),
    });
    expect(
      (
        await fetchWithin(upload.data.uploadUrl, {
          method: "PUT",
          body: kml,
          headers: { "Content-Type": "application/vnd.google-earth.kmz" },
        })
      ).status,
    ).toBe(200);
    const project = await api("/v2/projects", {
      method: "POST",
      body: JSON.stringify({ name: "Three plots", kmzBlobUrl: upload.data.blobUrl, kmzSha256: sha }),
    });
    const projectId: string = project.data.id;
    expect((await api(`/v2/projects/${projectId}/parse-kmz`, { method: "POST" })).success).toBe(true);

    const params = {
      design_type: "fixed_tilt",
      tilt_angle: null,
      row_spacing: null,
      gcr: null,
      perimeter_road_width: 6,
      module: { length: 2.38, width: 1.13, wattage: 580, is_bifacial: false, bifaciality_factor: 0.7 },
      table: { modules_in_row: 28, rows_per_table: 2, orientation: "portrait" },
      table_gap_ew: 1,
      table_gap_ns: 0,
      max_strings_per_inverter: 20,
      design_mode: "string_inverter",
      max_smb_per_central_inv: 10,
      enable_cable_calc: true,
      ac_termination_allowance_m: 4,
      dc_per_string_allowance_m: 10,
    };
    const created = await api(`/v2/projects/${projectId}/runs`, {
      method: "POST",
      body: JSON.stringify({
        name: "Layout @ 2026-01-05T10:20:30.123Z",
        params,
        inputsSnapshot: params,
        idempotencyKey: randomUUID(),
      }),
    });
    expect(created.success).toBe(true);
    const runId: string = created.data.run.id;
    expect(created.data.run.status).toBe("QUEUED");

    // A crash: no chance to tidy up.
    await cloud?.stop("SIGKILL");
    cloud = await startCloud({ dataDir: join(dir, "data") });
    // Tokens name the address they were issued for, and the new process has another port.
    token = await signIn(cloud.baseUrl, "grace@example.com", "signin");

    type RunAnswer = { status: string; slices: { status: string }[]; layoutResultBlobUrl: string; createdAt: string };
    let run: RunAnswer = { status: "QUEUED", slices: [], layoutResultBlobUrl: "", createdAt: "" };
    for (let i = 0; i < 1200; i++) {
      const answer = await api(`/v2/projects/${projectId}/runs/${runId}`);
      expect(answer.success, JSON.stringify(answer)).toBe(true);
      run = answer.data;
      if (run.status !== "QUEUED" && run.status !== "RUNNING") break;
      await new Promise((r) => setTimeout(r, 100));
    }
    expect(run.status).toBe("DONE");
    expect(run.slices.map((s: { status: string }) => s.status)).toEqual(["DONE", "DONE", "DONE"]);
    const document = await (await fetchWithin(run.layoutResultBlobUrl)).json();
    expect(document.map((p: { boundary_name: string }) => p.boundary_name)).toEqual(["Plot 1", "Plot 2", "Plot 3"]);
    expect(document.every((p: { placed_tables: unknown[] }) => p.placed_tables.length > 0)).toBe(true);

    const listed = await api("/v2/projects");
    expect(listed.data[0]).toMatchObject({ runsCount: 1, lastRunAt: run.createdAt });
  });
});
