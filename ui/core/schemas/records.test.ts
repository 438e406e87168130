import { describe, expect, it } from "vitest";
import { digest, utcTimestamp } from "./common";
import { InverterFile } from "./hardware";
import { Project, ProjectSummary, RunDetail, SignedUpload } from "./projects";
import { SupportTicket } from "./support";

const sha = "0123456789abcdef".repeat(4);

describe("UTC timestamps", () => {
  it.each([
    ["2026-03-01T12:30:45Z", true],
    ["2026-03-01T12:30:45.123Z", true],
    ["2026-03-01T12:30Z", true],
    ["2026-03-01T12:30:45+00:00", false],
    ["2026-03-01T12:30:45", false],
    ["2026-03-01", false],
    ["2026-02-30T00:00Z", false],
    ["2026-13-01T00:00Z", false],
    ["2026-03-01t12:30Z", false],
  ])("%s → %s", (text, valid) => {
    expect(utcTimestamp.safeParse(text).success).toBe(valid);
  });
});

describe("digests", () => {
  it.each([
    [sha, true],
    [sha.toUpperCase(), false],
    [sha.slice(1), false],
    [sha + "0", false],
    ["g".repeat(64), false],
  ])("%s → %s", (text, valid) => {
    expect(digest.safeParse(text).success).toBe(valid);
  });
});

const project = {
  id: "p1",
  userId: "u1",
  name: "Site",
  kmzBlobUrl: "projects/p1.kmz",
  kmzSha256: sha,
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  deletedAt: null,
  parsedKmz: null,
};

describe("or null versus optional", () => {
  it("a project needs parsedKmz present, but it may be null; edits and weatherCsv may be missing", () => {
    expect(Project.safeParse(project).success).toBe(true);
    const { parsedKmz: _omitted, ...withoutParsed } = project;
    expect(Project.safeParse(withoutParsed).success).toBe(false);
  });

  it("a ticket whose closedBy is absent fails; null is accepted", () => {
    const ticket = {
      id: "t1",
      subject: "Help",
      category: "bug",
      status: "open",
      lastActivityAt: "2026-01-01T00:00Z",
      messageCount: 0,
      hasUnreadAdminReply: false,
      projectLink: null,
      messages: [],
      closedAt: null,
      closedBy: null,
    };
    expect(SupportTicket.safeParse(ticket).success).toBe(true);
    const { closedBy: _c, ...noClosedBy } = ticket;
    expect(SupportTicket.safeParse(noClosedBy).success).toBe(false);
  });

  it("project summaries accept missing counts and refuse a negative one", () => {
    const summary = {
      id: "p1",
      name: "S",
      kmzBlobUrl: "b",
      kmzSha256: sha,
      createdAt: "x",
      updatedAt: "x",
      runsCount: 0,
      lastRunAt: null,
      mostRecentRunThumbnailBlobUrl: null,
      boundaryGeojson: null,
    };
    expect(ProjectSummary.safeParse(summary).success).toBe(true);
    expect(ProjectSummary.safeParse({ ...summary, obstaclesCount: null }).success).toBe(true);
    expect(ProjectSummary.safeParse({ ...summary, obstaclesCount: -1 }).success).toBe(false);
    expect(ProjectSummary.safeParse({ ...summary, runsCount: 1.5 }).success).toBe(false);
  });
});

describe("records", () => {
  const run = {
    id: "r1",
    projectId: "p1",
    name: "Layout",
    params: {},
    inputsSnapshot: {},
    createdAt: "x",
    deletedAt: null,
    status: "SOMETHING_NEW",
    cancelledAt: null,
    failedAt: null,
    failureReason: null,
    layoutResultBlobUrl: null,
    energyResultBlobUrl: null,
    exportsBlobUrls: [],
    thumbnailBlobUrl: null,
    slices: [],
  };

  it("a run with an unknown state text is accepted; an export of kind csv fails it", () => {
    expect(RunDetail.safeParse(run).success).toBe(true);
    const exportRow = { kind: "csv", url: "https://s/x", contentType: "text/csv", sizeBytes: 1 };
    expect(RunDetail.safeParse({ ...run, exportsBlobUrls: [exportRow] }).success).toBe(false);
    expect(RunDetail.safeParse({ ...run, status: "" }).success).toBe(false);
  });

  it("the bill of quantities has a list of its own: optional, and an entry it cannot read is left out", () => {
    const row = (kind: string) => ({ kind, url: `https://s/${kind}`, contentType: "x", sizeBytes: 1 });
    expect(RunDetail.parse(run).quantityExportsBlobUrls).toBeUndefined();
    const parsed = RunDetail.parse({
      ...run,
      quantityExportsBlobUrls: [row("quantities_xlsx"), row("quantities_ods"), row("quantities_csv"), 7],
    });
    expect(parsed.quantityExportsBlobUrls?.map((e) => e.kind)).toEqual(["quantities_xlsx", "quantities_csv"]);
    // The workbook is never one of `exportsBlobUrls`, whose kinds released clients check.
    expect(RunDetail.safeParse({ ...run, exportsBlobUrls: [row("quantities_xlsx")] }).success).toBe(false);
  });

  describe("a sweep's variants", () => {
    const figures = {
      mwpDc: 12.5,
      mwAc: 10,
      tables: 410,
      gcr: 0.41,
      year1EnergyKwh: null,
      specificYieldKwhPerKwp: null,
      performanceRatio: null,
      dcCableM: 3000,
      acCableM: 900,
    };
    const variant = (over: Record<string, unknown> = {}) => ({
      index: 0,
      values: { row_spacing: 5, design_type: "fixed" },
      status: "done",
      figures,
      ...over,
    });

    it.each<[string, unknown, number[] | undefined]>([
      ["absent (a plain run)", undefined, undefined],
      ["null", null, undefined],
      ["not a list", { index: 0 }, undefined],
      ["a list of readable variants", [variant(), variant({ index: 1, status: "queued", figures: null })], [0, 1]],
      ["with entries it cannot read left out", [variant(), 7, variant({ index: 2, figures: { mwpDc: "x" } })], [0]],
      ["with a state this client does not know", [variant({ status: "paused" })], [0]],
    ])("%s", (_, variants, indexes) => {
      const parsed = RunDetail.parse(variants === undefined ? run : { ...run, variants });
      expect(parsed.variants?.map((v) => v.index)).toEqual(indexes);
    });

    it("keeps a variant's values and its figures", () => {
      const parsed = RunDetail.parse({ ...run, variants: [variant()] });
      expect(parsed.variants![0]).toEqual(variant());
    });
  });

  it("drops fields the record does not list", () => {
    const parsed = Project.parse({ ...project, surprise: 1 });
    expect(parsed).not.toHaveProperty("surprise");
  });

  it("signed upload addresses must be absolute URLs", () => {
    const upload = { uploadUrl: "https://s/put", blobUrl: "b", expiresAt: "2026-01-01T00:00Z" };
    expect(SignedUpload.safeParse(upload).success).toBe(true);
    expect(SignedUpload.safeParse({ ...upload, uploadUrl: "/relative" }).success).toBe(false);
  });

  it("an inverter with an unknown topology fails", () => {
    const inverter = {
      id: "i1",
      provenance: "SYSTEM",
      ownerUserId: null,
      originalFileName: "a.OND",
      displayName: null,
      fileSize: 1,
      fileSha256: sha,
      parseStatus: "OK",
      parseError: null,
      manufacturer: "M",
      model: "X",
      pnomConvKw: 100,
      pmaxOutKw: null,
      efficiencyEuroPct: null,
      efficiencyMaxPct: null,
      vNomAcV: null,
      vmppMinV: null,
      vmppMaxV: null,
      inomAcA: null,
      imaxAcA: null,
      phases: null,
      hasIsolationTransformer: false,
      topology: "CENTRAL",
      yearBegin: null,
      createdAt: "x",
      updatedAt: "x",
      downloadUrl: null,
    };
    expect(InverterFile.safeParse(inverter).success).toBe(true);
    expect(InverterFile.safeParse({ ...inverter, topology: "HYBRID" }).success).toBe(false);
  });
});
