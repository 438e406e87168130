// The KMZ import: pick a file, hash it, upload it through a signed address, create the project,
// have the service parse it, and open it in a tab. One at a time per window, never together with
// the opening of an existing project.
import { ApiError, messageOf } from "../../core/api/errors";
import { dialogs, files } from "../../core/bridge";
import { cacheEffects } from "../../core/cache/effects";
import { queryKeys } from "../../core/cache/keys";
import { closeCommandPalette, workspaceContext, type WorkspaceContext } from "../context";
import { ProjectTabsStore } from "../projectTabsStore";
import { WorkspaceStore } from "../workspaceStore";
import { fileNameOf, projectNameFromFile } from "./fileName";
import { readValidationFailures } from "./findings";
import { sha256Hex } from "./sha256";
import type { CreateStage, ImportStep } from "./stages";

export const KMZ_FILTER = { name: "KMZ / KML", extensions: ["kmz", "kml"] };
export const KMZ_CONTENT_TYPE = "application/vnd.google-earth.kmz";
/** How long the dialog shows three finished steps before it closes. */
export const DONE_CLOSE_MS = 300;

// The running import's flags; a new import starts them afresh.
let cancelled = false;
let lastStage: ImportStep | null = null;

/** Stage changes reported after a cancellation are ignored. */
function enter(stage: CreateStage): void {
  if (cancelled) return;
  if (stage.kind === "uploading" || stage.kind === "creating" || stage.kind === "parsing") lastStage = stage.kind;
  WorkspaceStore.setState({ createStage: stage });
}

/** "Cancel", closing the progress dialog or Escape: results and failures still to come are ignored. */
export function cancelKmzImport(): void {
  cancelled = true;
  WorkspaceStore.setState({ createStage: { kind: "idle" } });
}

async function pickFile(): Promise<{ path: string; fileName: string; bytes: Uint8Array<ArrayBuffer> } | null> {
  const picked = await dialogs.open({ multiple: false, filters: [KMZ_FILTER] });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return null;
  return { path, fileName: fileNameOf(path), bytes: await files.readFile(path) };
}

export async function startKmzImport(
  onProjectOpened?: () => void,
  context: WorkspaceContext | null = workspaceContext(),
): Promise<void> {
  const ws = WorkspaceStore.getState();
  if (!context || ws.busy !== null) return;
  WorkspaceStore.setState({ busy: "importing", openError: null, importNumber: ws.importNumber + 1 });
  cancelled = false;
  lastStage = null;
  const { client, token, queryClient } = context;
  try {
    let file;
    try {
      file = await pickFile();
    } catch (err) {
      console.error("KMZ load failed:", err);
      WorkspaceStore.setState({ openError: messageOf(err), createStage: { kind: "idle" } });
      return;
    }
    if (!file) return;

    enter({ kind: "uploading" });
    try {
      const name = projectNameFromFile(file.fileName);
      const kmzSha256 = await sha256Hex(file.bytes);
      const kmzSize = file.bytes.byteLength;
      const upload = await client.getKmzUploadUrl(token, { kmzSha256, kmzSize });
      await client.uploadToSignedUrl(upload.uploadUrl, file.bytes, KMZ_CONTENT_TYPE, kmzSize);
      enter({ kind: "creating" });
      const project = await client.createProjectV2(token, { name, kmzBlobUrl: upload.blobUrl, kmzSha256 });
      enter({ kind: "parsing" });
      const parsed = await client.parseKmzV2(token, project.id);

      if (cancelled) {
        void queryClient.invalidateQueries({ queryKey: queryKeys.projects(token) });
        return;
      }
      cacheEffects.projectImported(queryClient, token, project, parsed);
      ProjectTabsStore.getState().openTab(project.id, project.name);
      closeCommandPalette();
      onProjectOpened?.();
      enter({ kind: "done" });
      const thisImport = WorkspaceStore.getState().importNumber;
      setTimeout(() => {
        const now = WorkspaceStore.getState();
        if (now.importNumber === thisImport && now.createStage.kind === "done") {
          WorkspaceStore.setState({ createStage: { kind: "idle" } });
        }
      }, DONE_CLOSE_MS);
    } catch (err) {
      if (cancelled) return;
      const code = err instanceof ApiError ? err.code : undefined;
      const failures =
        err instanceof ApiError && code === "KMZ_VALIDATION_FAILED" ? readValidationFailures(err.body) : undefined;
      enter({
        kind: "error",
        failedAt: lastStage ?? "uploading",
        ...(code !== undefined ? { code } : {}),
        ...(failures ? { kmzValidationFailures: failures } : {}),
      });
    }
  } finally {
    WorkspaceStore.setState({ busy: null });
  }
}

/** "Try again" of the progress dialog: back to idle, then a new import from the file dialog. */
export function retryKmzImport(): void {
  WorkspaceStore.setState({ createStage: { kind: "idle" } });
  void startKmzImport();
}
