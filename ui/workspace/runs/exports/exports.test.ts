import { afterEach, describe, expect, it, vi } from "vitest";
import { scriptedFetch } from "../../../core/api/testing";
import { installFakeBridge, removeFakeBridge } from "../../../core/testing/fakeBridge";
import { runDetail } from "../testing";
import { cleanFileNamePart, exportBaseName, folderOf } from "./fileNames";
import { sizeText } from "./formats";
import { saveExport, useExportStore } from "./saveExport";

describe("export file names", () => {
  it.each([
    ["Site A", "Layout @ 2026-01-05T10:20:30.123Z", "Site-A-Layout-2026-01-05T10-20"],
    ["Site A", null, "Site-A"],
    ["@@", null, "layout"],
    ['  a/b\\c:d*e?f"g<h>i|j  ', null, "a-b-c-d-e-f-g-h-i-j"],
    ["North  field", "Layout @ 2026-01-05T10:20:30Z", "North-field-Layout-2026-01-05T10-20"],
    ["P", "Run 2026-01-05T10:20:30.123Z then 2027-02-02T01:02:03Z", "P-Run-2026-01-05T10-20-then-2027-02-02T01-02-03Z"],
    ["--x--", "final", "x-final"],
    ["@@", "Layout @ 2026-01-05T10:20:30.123Z", "Layout-2026-01-05T10-20"],
    [" / ", "final", "final"],
    ["Site A", "@", "Site-A"],
    ["@@", "@ ?", "layout"],
  ])("project %j, run %j: %s", (project, run, base) => expect(exportBaseName(project, run)).toBe(base));

  it("cleaning turns runs of separators into one hyphen and trims them", () => {
    expect(cleanFileNamePart(" - a  -- b - ")).toBe("a-b");
  });

  it.each([
    ["C:\\plots\\a.kmz", "C:\\plots"],
    ["/home/u/Downloads/a.pdf", "/home/u/Downloads"],
    ["a.kmz", null],
    ["/a.kmz", null],
  ])("reveal of %s opens %s", (path, folder) => expect(folderOf(path)).toBe(folder));

  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 kB"],
    [1_048_575, "1024.0 kB"],
    [1_048_576, "1.0 MB"],
    [5_400_000, "5.1 MB"],
    [undefined, "—"],
  ])("a size of %s bytes reads %s", (bytes, text) => expect(sizeText(bytes)).toBe(text));
});

describe("saving an export", () => {
  afterEach(() => {
    removeFakeBridge();
    useExportStore.setState({ status: { kind: "none" }, saving: null });
    vi.useRealTimers();
  });

  const run = runDetail("r1", "DONE", {
    name: "Layout @ 2026-01-05T10:20:30.123Z",
    exportsBlobUrls: [{ kind: "pdf", url: "https://blob/pdf", contentType: "application/pdf", sizeBytes: 3 }],
  });

  it("asks where with the format's filter, downloads, writes and reports the path for 5 s", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge({ "dialog.save": () => "/home/u/Site-A.pdf", "fs.write_file": () => null });
    const fetchImpl = scriptedFetch(new Response("PDF"));
    await saveExport(run, "pdf", "Site A", { fetchImpl });
    expect(bridge.calls[0]).toEqual({
      cmd: "dialog.save",
      args: { defaultPath: "Site-A-Layout-2026-01-05T10-20.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] },
    });
    expect(fetchImpl.calls[0].url).toBe("https://blob/pdf");
    expect(bridge.calls[1]).toEqual({ cmd: "fs.write_file", args: { path: "/home/u/Site-A.pdf", dataBase64: "UERG" } });
    expect(useExportStore.getState()).toEqual({
      status: { kind: "saved", format: "pdf", path: "/home/u/Site-A.pdf" },
      saving: null,
    });
    vi.advanceTimersByTime(5000);
    expect(useExportStore.getState().status).toEqual({ kind: "none" });
  });

  it.each([
    [
      "a failed download writes nothing",
      (): string => "/tmp/x.pdf",
      new Response("", { status: 404 }),
      "Download failed (404)",
    ],
    [
      "a dialog error",
      (): never => {
        throw "no portal";
      },
      null,
      "no portal",
    ],
  ] as [string, () => string, Response | null, string][])(
    "%s sets the error status",
    async (_, dialog, answer, message) => {
      const bridge = installFakeBridge({ "dialog.save": dialog, "fs.write_file": () => null });
      await saveExport(run, "pdf", "Site A", { fetchImpl: scriptedFetch(...(answer ? [answer] : [])) });
      expect(useExportStore.getState().status).toEqual({ kind: "error", format: "pdf", message });
      expect(bridge.callCount("fs.write_file")).toBe(0);
    },
  );

  it("a refused download through the shell reads with its reason phrase", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installFakeBridge({
      "dialog.save": () => "/home/u/x.pdf",
      "http.fetch": () => ({ status: 404, status_text: "Not Found", headers: [], body_base64: "" }),
      "fs.write_file": () => null,
    });
    await saveExport(run, "pdf", "Site A");
    expect(useExportStore.getState().status).toEqual({
      kind: "error",
      format: "pdf",
      message: "Download failed (404 Not Found)",
    });
    expect(bridge.callCount("fs.write_file")).toBe(0);
  });

  it("does nothing for a format the run does not offer, a cancelled dialog, or while another saves", async () => {
    const bridge = installFakeBridge({ "dialog.save": () => null });
    await saveExport(run, "dxf", "Site A");
    expect(bridge.calls).toHaveLength(0);
    await saveExport(run, "pdf", "Site A");
    expect(useExportStore.getState().status).toEqual({ kind: "none" });
    useExportStore.setState({ saving: "kmz" });
    await saveExport(run, "pdf", "Site A");
    expect(bridge.calls).toHaveLength(1);
  });

  describe("an address that expired while the run was on screen", () => {
    const renewed = runDetail("r1", "DONE", {
      exportsBlobUrls: [{ kind: "pdf", url: "https://blob/pdf?fresh", contentType: "application/pdf", sizeBytes: 3 }],
    });
    it.each([
      [
        "is asked for again once and the file saved",
        [new Response("", { status: 403 }), new Response("PDF")],
        renewed,
        null,
      ],
      [
        "fails again: the second refusal is reported, not retried",
        [new Response("", { status: 403 }), new Response("", { status: 403 })],
        renewed,
        "Download failed (403)",
      ],
      ["has no successor: the refusal is reported", [new Response("", { status: 403 })], null, "Download failed (403)"],
    ] as [string, Response[], typeof renewed | null, string | null][])("%s", async (_, answers, latest, message) => {
      const bridge = installFakeBridge({ "dialog.save": () => "/home/u/a.pdf", "fs.write_file": () => null });
      const fetchImpl = scriptedFetch(...answers);
      const renewRun = vi.fn(async () => latest);
      await saveExport(run, "pdf", "Site A", { fetchImpl, renewRun });
      expect(renewRun).toHaveBeenCalledTimes(1);
      expect(fetchImpl.calls.map((c) => c.url)).toEqual([
        "https://blob/pdf",
        ...(latest ? ["https://blob/pdf?fresh"] : []),
      ]);
      if (message === null) {
        expect(useExportStore.getState().status).toEqual({ kind: "saved", format: "pdf", path: "/home/u/a.pdf" });
        expect(bridge.callCount("fs.write_file")).toBe(1);
      } else {
        expect(useExportStore.getState().status).toEqual({ kind: "error", format: "pdf", message });
        expect(bridge.callCount("fs.write_file")).toBe(0);
      }
    });

    it("a refusal other than 403 does not ask again", async () => {
      installFakeBridge({ "dialog.save": () => "/home/u/a.pdf", "fs.write_file": () => null });
      const renewRun = vi.fn(async () => renewed);
      await saveExport(run, "pdf", "Site A", { fetchImpl: scriptedFetch(new Response("", { status: 404 })), renewRun });
      expect(renewRun).not.toHaveBeenCalled();
    });
  });
});
