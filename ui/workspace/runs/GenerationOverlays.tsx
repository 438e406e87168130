// The canvas overlays of Generate: the centred progress while a run is in progress (and while a
// finished run's layout downloads), and the panel of a creation request that finally failed.
import { AlertTriangle, Loader2 } from "lucide-react";
import type { RunDetail } from "../../core/schemas/projects";
import { generateLayout, useGenerationStore } from "./generate";
import { progressText } from "./runText";

export function GenerationProgress({ pending, run }: { pending: boolean; run: RunDetail | undefined }) {
  return (
    <div className="ws-canvas-overlay">
      <div className="ws-parsing" role="status" data-testid="generation-progress">
        <Loader2 className="ws-spin" size={16} aria-hidden />
        {pending ? "Queued…" : progressText(run)}
      </div>
    </div>
  );
}

export function GenerationFailurePanel({ projectId }: { projectId: string }) {
  const failure = useGenerationStore((s) => s.failures[projectId]);
  const dismiss = useGenerationStore((s) => s.dismissFailure);
  if (!failure) return null;
  return (
    <div className="ws-canvas-overlay">
      <div className="ws-error-panel" role="alert" aria-labelledby="generation-failed-title">
        <div className="ws-error-panel__title" id="generation-failed-title">
          <AlertTriangle size={16} aria-hidden /> Layout generation failed
        </div>
        <p className="ws-error-panel__text">{failure.message || "Layout generation failed."}</p>
        <div className="ws-dialog__actions">
          <button type="button" className="btn btn--secondary" onClick={() => dismiss(projectId)}>
            Dismiss
          </button>
          <button
            type="button"
            className="btn btn--primary"
            onClick={() => void generateLayout(projectId, failure.params)}
          >
            Try again
          </button>
        </div>
      </div>
    </div>
  );
}
