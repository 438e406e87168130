// The update flow of the window: checking, the background download, the staged update and the
// relaunch. One store for the life of the page (signing out does not reset it). Every action does
// nothing outside the shell.
import { create } from "zustand";
import { isInsideShell, processes, updater, type DownloadEvent, type OfferedUpdate } from "../../core/bridge";
import { FAILURE_SUPPRESSION_MS, isBusy, runningVersion, UP_TO_DATE_CLOSE_MS, type UpdateState } from "./updateState";

/** The offered update from the moment it is offered until a failure drops it, with its download. */
export interface StagedUpdate {
  update: OfferedUpdate;
  /** The shell's handle of the downloaded and verified package. */
  packageRid: Promise<number | string>;
}

interface UpdateStore {
  state: UpdateState;
  staged: StagedUpdate | null;
  /** Set while the relaunch card's install and restart run, so a second click does nothing. */
  applying: boolean;
}

export const useUpdateStore = create<UpdateStore>(() => ({ state: { kind: "idle" }, staged: null, applying: false }));

const get = () => useUpdateStore.getState();
const setState = (state: UpdateState) => useUpdateStore.setState({ state });

function messageOf(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === "string" ? err : String(err);
}

function fail(message: string) {
  setState({ kind: "error", message, at: Date.now() });
}

function showUpToDate() {
  const state: UpdateState = { kind: "up-to-date", version: runningVersion(), at: Date.now() };
  setState(state);
  setTimeout(() => {
    if (get().state === state) setState({ kind: "idle" });
  }, UP_TO_DATE_CLOSE_MS);
}

/**
 * Asks the shell for a newer version; when there is one, stages it and downloads it at once.
 * `manual` is true for the Help menu's check: it also reports "up to date" and ignores the quiet
 * period after a failure.
 */
export async function checkForUpdates(manual: boolean): Promise<void> {
  if (!isInsideShell()) return;
  const current = get().state;
  if (isBusy(current)) return;
  if (current.kind === "error" && !manual && Date.now() - current.at < FAILURE_SUPPRESSION_MS) return;

  setState({ kind: "checking" });
  let offered: OfferedUpdate | null;
  try {
    offered = await updater.check();
  } catch (err) {
    const message = messageOf(err);
    fail(message);
    console.warn("[updater] check failed:", message);
    return;
  }
  if (!offered) {
    if (manual) showUpToDate();
    else setState({ kind: "idle" });
    return;
  }
  await download(offered);
}

async function download(update: OfferedUpdate): Promise<void> {
  let bytesDone = 0;
  let bytesTotal = 0;
  // Events count only while this update is staged and still downloading; late ones are ignored.
  const downloading = () => {
    const { staged: now, state } = get();
    return now === staged && (state.kind === "available" || state.kind === "downloading");
  };
  const onEvent = (event: DownloadEvent) => {
    if (!downloading()) return;
    if (event.event === "Started") {
      bytesTotal = event.contentLength ?? 0;
      bytesDone = 0;
      setState({ kind: "downloading", bytesDone, bytesTotal });
    } else if (event.event === "Progress") {
      bytesDone += event.chunkLength;
      setState({ kind: "downloading", bytesDone, bytesTotal });
    } else {
      setState({ kind: "ready", version: update.version });
    }
  };

  let resolvePackage!: (rid: number | string) => void;
  let rejectPackage!: (err: unknown) => void;
  const packageRid = new Promise<number | string>((resolve, reject) => {
    resolvePackage = resolve;
    rejectPackage = reject;
  });
  // The relaunch card awaits it; its failure is handled below, so it is never left unhandled.
  packageRid.catch(() => {});
  const staged: StagedUpdate = { update, packageRid };
  useUpdateStore.setState({ staged, state: { kind: "available", version: update.version, notes: update.body } });

  try {
    const rid = await updater.download(update.rid, onEvent);
    resolvePackage(rid);
    // The answer may overtake the last events of the channel: the package is ready either way.
    if (downloading()) setState({ kind: "ready", version: update.version });
  } catch (err) {
    rejectPackage(err);
    if (get().staged !== staged) return;
    const message = messageOf(err);
    useUpdateStore.setState({ staged: null });
    fail(message);
    console.warn("[updater] download failed:", message);
  }
}

/** The relaunch card's action: installs the staged update and restarts the program. */
export async function applyUpdateAndRestart(): Promise<void> {
  if (!isInsideShell()) return;
  const { staged, applying } = get();
  if (!staged) {
    console.warn("[updater] applyUpdateAndRestart called with no staged Update");
    return;
  }
  if (applying) return;
  useUpdateStore.setState({ applying: true });
  try {
    const packageRid = await staged.packageRid;
    await updater.install(staged.update.rid, packageRid);
    await processes.restart();
  } catch (err) {
    // A download that failed meanwhile has already shown its own error.
    if (get().staged === staged) {
      const message = messageOf(err);
      useUpdateStore.setState({ staged: null });
      fail(message);
      console.error("[updater] install/relaunch failed:", message);
    }
  } finally {
    useUpdateStore.setState({ applying: false });
  }
}

/** The close button of the "up to date" and error cards; dismissing an error ends its quiet period. */
export function dismissUpdateCard(): void {
  const { kind } = get().state;
  if (kind === "up-to-date" || kind === "error") setState({ kind: "idle" });
}
