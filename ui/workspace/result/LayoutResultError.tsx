import { AlertTriangle } from "lucide-react";

/** The card shown when the selected run's layout result could not be downloaded or read. */
export function LayoutResultError({ error, onRetry }: { error: Error; onRetry: () => void }) {
  return (
    <div className="ws-canvas-overlay">
      <div className="ws-error-panel" role="alert" aria-labelledby="layout-result-error-title">
        <div className="ws-error-panel__title" id="layout-result-error-title">
          <AlertTriangle size={16} aria-hidden /> Couldn't load the layout result
        </div>
        <p className="ws-error-panel__text">{error.message || "An unexpected error occurred fetching the layout."}</p>
        <div className="ws-dialog__actions">
          <button type="button" className="btn btn--primary" onClick={onRetry}>
            Try again
          </button>
        </div>
      </div>
    </div>
  );
}
