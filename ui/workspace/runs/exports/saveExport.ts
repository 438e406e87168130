// Saving a run's export to a file the user picks: the save dialog, a GET of the signed address
// through the shell's HTTP client, and the shell's file write. One export at a time.
import { create } from "zustand";
import { downloadKindForStatus, messageOf, S3DownloadError } from "../../../core/api/errors";
import { withRenewedAddress } from "../../../core/api/renewedAddress";
import { dialogs, files } from "../../../core/bridge";
import type { RunDetail } from "../../../core/schemas/projects";
import { shellHttpFetch, type FetchLike } from "../../../core/shellFetch";
import { latestRun } from "../latestRun";
import { exportBaseName } from "./fileNames";
import { formatOf, offeredExports, type ExportKind } from "./formats";

export const SAVED_STATUS_MS = 5000;

export type ExportStatus =
  | { kind: "none" }
  | { kind: "saved"; format: ExportKind; path: string }
  | { kind: "error"; format: ExportKind; message: string };

interface ExportState {
  status: ExportStatus;
  saving: ExportKind | null;
}

export const useExportStore = create<ExportState>(() => ({ status: { kind: "none" }, saving: null }));

let clearTimer: ReturnType<typeof setTimeout> | undefined;

function setStatus(status: ExportStatus) {
  clearTimeout(clearTimer);
  useExportStore.setState({ status });
  if (status.kind === "saved")
    clearTimer = setTimeout(() => useExportStore.setState({ status: { kind: "none" } }), SAVED_STATUS_MS);
}

export interface SaveExportDeps {
  fetchImpl?: FetchLike;
  /** The run's detail fetched afresh, for its current addresses (by default through the workspace's client). */
  renewRun?: (run: RunDetail) => Promise<RunDetail | null>;
}

async function download(url: string, fetchImpl: FetchLike): Promise<Uint8Array> {
  const response = await fetchImpl(url, { method: "GET" });
  if (!response.ok) {
    const status = [response.status, response.statusText].filter(Boolean).join(" ");
    throw new S3DownloadError(downloadKindForStatus(response.status), response.status, `Download failed (${status})`);
  }
  return new Uint8Array(await response.arrayBuffer());
}

/** Saves one export of the run; does nothing when it is not offered or another is being saved. */
export async function saveExport(
  run: RunDetail,
  kind: ExportKind,
  projectName: string,
  deps: SaveExportDeps = {},
): Promise<void> {
  const offered = offeredExports(run).find((e) => e.kind === kind);
  if (!offered || useExportStore.getState().saving !== null) return;
  const format = formatOf(kind);
  let path: string | null;
  try {
    path = await dialogs.save({
      defaultPath: `${exportBaseName(projectName, run.name)}.${format.extension}`,
      filters: [format.filter],
    });
  } catch (err) {
    setStatus({ kind: "error", format: kind, message: messageOf(err) });
    return;
  }
  if (!path) return;
  setStatus({ kind: "none" });
  useExportStore.setState({ saving: kind });
  try {
    // The address was signed when the run was fetched, perhaps long ago: a refused one is asked
    // for again with the run.
    const renewRun = deps.renewRun ?? ((r: RunDetail) => latestRun(r.projectId, r.id));
    const renew = async () => (await renewRun(run))?.exportsBlobUrls.find((e) => e.kind === kind)?.url;
    const bytes = await withRenewedAddress(offered.url, renew, (url) =>
      download(url, deps.fetchImpl ?? shellHttpFetch),
    );
    await files.writeFile(path, bytes);
    setStatus({ kind: "saved", format: kind, path });
  } catch (err) {
    console.error(`[runs] saving the ${kind} export of run ${run.id} failed:`, err);
    setStatus({ kind: "error", format: kind, message: messageOf(err) });
  } finally {
    useExportStore.setState({ saving: null });
  }
}
