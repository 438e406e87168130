// What the workspace lays over the middle of the window, above the home pages and the map:
// "Parsing KMZ…" while an import or an open runs, the "Couldn't open KMZ" panel and the
// "Couldn't delete run" panel.
import { AlertTriangle, Loader2 } from "lucide-react";
import { startKmzImport } from "../import/runImport";
import { deleteRun } from "../runs/deleteRun";
import { useWorkspaceStore } from "../workspaceStore";

export function WorkspaceOverlays() {
  const busy = useWorkspaceStore((s) => s.busy);
  const openError = useWorkspaceStore((s) => s.openError);
  const setOpenError = useWorkspaceStore((s) => s.setOpenError);
  const deleteRunError = useWorkspaceStore((s) => s.deleteRunError);
  const setDeleteRunError = useWorkspaceStore((s) => s.setDeleteRunError);
  if (!busy && openError === null && deleteRunError === null) return null;
  return (
    <div className="ws-overlays">
      {busy && (
        <div className="ws-parsing" role="status">
          <Loader2 className="ws-spin" size={16} aria-hidden />
          Parsing KMZ…
        </div>
      )}
      {openError !== null && (
        <div className="ws-error-panel" role="alert" aria-labelledby="ws-error-title">
          <div className="ws-error-panel__title" id="ws-error-title">
            <AlertTriangle size={16} aria-hidden /> Couldn't open KMZ
          </div>
          <p className="ws-error-panel__text">{openError}</p>
          <div className="ws-dialog__actions">
            <button type="button" className="btn btn--secondary" onClick={() => setOpenError(null)}>
              Dismiss
            </button>
            <button type="button" className="btn btn--primary" onClick={() => void startKmzImport()}>
              Try again
            </button>
          </div>
        </div>
      )}
      {deleteRunError !== null && (
        <div className="ws-error-panel" role="alert" aria-labelledby="ws-delete-run-error-title">
          <div className="ws-error-panel__title" id="ws-delete-run-error-title">
            <AlertTriangle size={16} aria-hidden /> Couldn't delete run
          </div>
          <p className="ws-error-panel__text">{deleteRunError.message}</p>
          <div className="ws-dialog__actions">
            <button type="button" className="btn btn--secondary" onClick={() => setDeleteRunError(null)}>
              Dismiss
            </button>
            <button
              type="button"
              className="btn btn--primary"
              onClick={() => void deleteRun(deleteRunError.projectId, deleteRunError.runId)}
            >
              Try again
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
