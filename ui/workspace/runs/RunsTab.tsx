// The Runs tab of the outputs panel: every run of the project, newest first, to select or delete,
// and the Compare runs view of the finished ones.
import { Columns3, Trash2 } from "lucide-react";
import { Dialog } from "radix-ui";
import { useEffect, useRef, useState } from "react";
import type { RunSummary } from "../../core/schemas/projects";
import { isActiveRunState } from "../../core/schemas/runStates";
import { CompareRuns } from "../compare/CompareRuns";
import { deleteRun } from "./deleteRun";
import { newestFirst } from "./RunSwitcher";
import { displayStatus, runAgeText, runDurationText } from "./runText";
import { selectRun } from "./selectedRun";
import { StatusPill } from "./StatusPill";
import { useNow } from "./useNow";

export function RunsTab({
  projectId,
  runs,
  selectedRunId,
  refresh,
}: {
  projectId: string;
  runs: readonly RunSummary[];
  selectedRunId: string | null;
  refresh: () => void;
}) {
  const [deleting, setDeleting] = useState<RunSummary | null>(null);
  const [comparing, setComparing] = useState(false);
  const compareButton = useRef<HTMLButtonElement>(null);
  const returning = useRef(false);
  // Back from the comparison, the focus returns to the button that opened it.
  useEffect(() => {
    if (!comparing && returning.current) {
      returning.current = false;
      compareButton.current?.focus();
    }
  }, [comparing]);
  const anyActive = runs.some((r) => isActiveRunState(r.status));
  const now = useNow(anyActive);
  // While a run is active the list is fetched again every second, so every row shows its state.
  const refreshRef = useRef(refresh);
  refreshRef.current = refresh;
  useEffect(() => {
    if (!anyActive) return;
    const timer = setInterval(() => refreshRef.current(), 1000);
    return () => clearInterval(timer);
  }, [anyActive]);
  if (runs.length === 0) return <p className="rs-empty">No runs yet — click Generate to create your first layout.</p>;
  const choose = (run: RunSummary) => selectRun(projectId, run.id);
  if (comparing)
    return (
      <CompareRuns
        projectId={projectId}
        runs={runs}
        selectedRunId={selectedRunId}
        onBack={() => {
          returning.current = true;
          setComparing(false);
        }}
      />
    );
  const finished = runs.some((r) => ["DONE", "CANCELLED"].includes(displayStatus(r.status)));
  return (
    <div className="rp-runs-tab">
      <div className="rp-runs-bar">
        <button
          ref={compareButton}
          type="button"
          className="btn btn--secondary rp-compare"
          disabled={!finished}
          onClick={() => setComparing(true)}
        >
          <Columns3 size={14} aria-hidden /> Compare runs
        </button>
      </div>
      <ul className="rp-runs" aria-label="Runs">
        {newestFirst(runs).map((run) => (
          <li
            key={run.id}
            className="rp-run"
            tabIndex={0}
            aria-selected={run.id === selectedRunId}
            data-selected={run.id === selectedRunId || undefined}
            onClick={() => choose(run)}
            onKeyDown={(e) => {
              if (e.target !== e.currentTarget) return;
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                choose(run);
              }
            }}
          >
            <span className="rp-run__name">{run.name}</span>
            <span className="rp-run__age">{runAgeText(run.createdAt, now)}</span>
            <span className="rp-run__duration">{runDurationText(run, now)}</span>
            <StatusPill status={run.status} />
            <button
              type="button"
              className="tx-map-icon-button"
              aria-label={`Delete ${run.name}`}
              onClick={(e) => {
                e.stopPropagation();
                setDeleting(run);
              }}
            >
              <Trash2 size={14} aria-hidden />
            </button>
          </li>
        ))}
      </ul>
      <Dialog.Root open={deleting !== null} onOpenChange={(open) => !open && setDeleting(null)}>
        <Dialog.Portal>
          <Dialog.Overlay className="ws-dialog-overlay" />
          <Dialog.Content className="ws-dialog" style={{ width: 400 }}>
            <Dialog.Title className="ws-dialog__title">
              {deleting?.name ? `Delete ${deleting.name}?` : "Delete this run?"}
            </Dialog.Title>
            <Dialog.Description className="ws-dialog__text">The run is removed from this project.</Dialog.Description>
            <div className="ws-dialog__actions">
              <button type="button" className="btn btn--secondary" onClick={() => setDeleting(null)}>
                Keep
              </button>
              <button
                type="button"
                className="btn ws-btn--danger"
                onClick={() => {
                  const run = deleting!;
                  setDeleting(null);
                  void deleteRun(projectId, run.id);
                }}
              >
                Delete run
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </div>
  );
}
