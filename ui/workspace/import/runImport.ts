// The KMZ import: pick a file, hash it, upload it through a signed address, create the project,
// have the service parse it, and open it in a tab. One at a time per window, never together with
// the opening of an existing project.
import { ApiError, messageOf } from "../../core/api/errors";
import { dialogs, files } from "../../core/bridge";
import { cacheEffects } from "../../core/cache/effects";
import { queryKeys } from "../../core/cache/keys";
import { markSession, type SessionMark } from "../../core/session/sessionMark";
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

// One import's flags: cancelled by the user, its last stage, and the session it belongs to.
interface ImportRun {
  cancelled: boolean;
  lastStage: ImportStep | null;
  session: SessionMark;
}

// The newest import; "Cancel" applies to it.
let running: ImportRun | null = null;

/** Cancelled, or its session ended (sign-out, expiry): results and failures still to come are ignored. */
function dropped(run: ImportRun): boolean {
  return run.cancelled || !run.session.stands();
}

/** Stage changes reported after a cancellation or the end of the session are ignored. */
function enter(run: ImportRun, stage: CreateStage): void {
  if (dropped(run)) return;
  if (stage.kind === "uploading" || stage.kind === "creating" || stage.kind === "parsing") run.lastStage = stage.kind;
  WorkspaceStore.setState({ createStage: stage });
}

/** "Cancel", closing the progress dialog or Escape: results and failures still to come are ignored. */
export function cancelKmzImport(): void {
  if (running) running.cancelled = true;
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
  const run: ImportRun = { cancelled: false, lastStage: null, session: markSession() };
  running = run;
  const { client, token, queryClient } = context;
  try {
    let file;
    try {
      file = await pickFile();
    } catch (err) {
      if (!run.session.stands()) return;
      console.error("KMZ load failed:", err);
      WorkspaceStore.setState({ openError: messageOf(err), createStage: { kind: "idle" } });
      return;
    }
    if (!file || dropped(run)) return;

    enter(run, { kind: "uploading" });
    try {
      const name = projectNameFromFile(file.fileName);
      const kmzSha256 = await sha256Hex(file.bytes);
      const kmzSize = file.bytes.byteLength;
      const upload = await client.getKmzUploadUrl(token, { kmzSha256, kmzSize });
      await client.uploadToSignedUrl(upload.uploadUrl, file.bytes, KMZ_CONTENT_TYPE, kmzSize);
      enter(run, { kind: "creating" });
      const project = await client.createProjectV2(token, { name, kmzBlobUrl: upload.blobUrl, kmzSha256 });
      enter(run, { kind: "parsing" });
      const parsed = await client.parseKmzV2(token, project.id);

      if (!run.session.stands()) return;
      if (run.cancelled) {
        void queryClient.invalidateQueries({ queryKey: queryKeys.projects(token) });
        return;
      }
      cacheEffects.projectImported(queryClient, token, project, parsed);
      ProjectTabsStore.getState().openTab(project.id, project.name);
      closeCommandPalette();
      onProjectOpened?.();
      enter(run, { kind: "done" });
      const thisImport = WorkspaceStore.getState().importNumber;
      setTimeout(() => {
        const now = WorkspaceStore.getState();
        if (now.importNumber === thisImport && now.createStage.kind === "done") {
          WorkspaceStore.setState({ createStage: { kind: "idle" } });
        }
      }, DONE_CLOSE_MS);
    } catch (err) {
      if (dropped(run)) return;
      const code = err instanceof ApiError ? err.code : undefined;
      const failures =
        err instanceof ApiError && code === "KMZ_VALIDATION_FAILED" ? readValidationFailures(err.body) : undefined;
      enter(run, {
        kind: "error",
        failedAt: run.lastStage ?? "uploading",
        ...(code !== undefined ? { code } : {}),
        ...(failures ? { kmzValidationFailures: failures } : {}),
      });
    }
  } finally {
    if (run.session.stands()) WorkspaceStore.setState({ busy: null });
  }
}

/** "Try again" of the progress dialog: back to idle, then a new import from the file dialog. */
export function retryKmzImport(): void {
  WorkspaceStore.setState({ createStage: { kind: "idle" } });
  void startKmzImport();
}
