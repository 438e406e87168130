// The run control in the inspector's sticky header: the progress of the selected run with its
// slices and "Cancel" while it is active; otherwise the summary of the last run, the cable warning,
// "Generate layout" and "Reset all inputs".
import { useQueryClient } from "@tanstack/react-query";
import { AlertTriangle, Loader2 } from "lucide-react";
import { useState } from "react";
import { cacheEffects } from "../../core/cache/effects";
import type { RunDetail } from "../../core/schemas/projects";
import { isActiveRunState } from "../../core/schemas/runStates";
import { useUserContext } from "../../core/session/UserContext";
import { useParamsFormActions } from "../params/inspectorBinding";
import { useLayoutResult } from "../result/useLayoutResult";
import { useLayoutFormStatus } from "../params/layoutFormStatus";
import { CancelRunDialog } from "./CancelRunDialog";
import { generateLayout, useGenerationStore } from "./generate";
import { activeRunLine, allSlicesDone, cableCalcEstimate, finalRunLine, hasRunDetails } from "./runText";
import { SliceList } from "./SliceList";
import { useNow } from "./useNow";
import { runInProgress, useProjectDetail, useSelectedRun } from "./useRuns";
import "./runs.css";

export function RunControl({ projectId }: { projectId: string }) {
  const selected = useSelectedRun(projectId);
  const { detail: run, lost } = selected;
  const active = runInProgress(selected);
  const now = useNow(active);
  return (
    <div className="rc" data-testid="run-control">
      {lost && selected.status !== null && isActiveRunState(selected.status) && (
        <LostRun error={lost} onCheckAgain={selected.checkAgain} />
      )}
      {active && run ? (
        <ActiveRun projectId={projectId} run={run} now={now} />
      ) : (
        <Idle projectId={projectId} run={run} now={now} active={active} />
      )}
    </div>
  );
}

/** The run was still going when following it failed: its last known state may be out of date. */
function LostRun({ error, onCheckAgain }: { error: Error; onCheckAgain: () => void }) {
  return (
    <div className="rc__warning" role="alert">
      <AlertTriangle size={14} aria-hidden />
      <span>
        Couldn’t follow this run: {error.message || "no answer from the cloud."}{" "}
        <button type="button" className="rc__toggle" onClick={onCheckAgain}>
          Check again
        </button>
      </span>
    </div>
  );
}

function ActiveRun({ projectId, run, now }: { projectId: string; run: RunDetail; now: number }) {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const [asking, setAsking] = useState(false);
  const stitching = allSlicesDone(run.slices);
  const cancel = () => {
    setAsking(false);
    client
      .cancelRunV2(accessToken, projectId, run.id)
      .then(() => cacheEffects.runCancelled(queryClient, projectId, run.id))
      .catch((err: unknown) => console.warn(`[runs] cancel run ${run.id} failed:`, err));
  };
  return (
    <>
      <div className="rc__line" role="status">
        <Loader2 size={14} className="ws-spin" aria-hidden />
        {activeRunLine(run.slices)}
      </div>
      <SliceList slices={run.slices} now={now} final={false} />
      <button
        type="button"
        className="btn ws-btn--danger rc__cancel"
        disabled={stitching}
        onClick={() => setAsking(true)}
      >
        Cancel
      </button>
      <CancelRunDialog open={asking} onKeep={() => setAsking(false)} onConfirm={cancel} />
    </>
  );
}

function Idle({
  projectId,
  run,
  now,
  active,
}: {
  projectId: string;
  run: RunDetail | undefined;
  now: number;
  active: boolean;
}) {
  const { resetToDefaults, getValidatedParams } = useParamsFormActions();
  const pending = useGenerationStore((s) => !!s.pending[projectId]);
  const hasErrors = useLayoutFormStatus((s) => s.hasErrors);
  const cableCalc = useLayoutFormStatus((s) => s.enableCableCalc);
  const boundaries = useProjectDetail(projectId)?.parsedKmz?.boundaries.length ?? 0;
  const [expanded, setExpanded] = useState(false);
  const generating = pending || active;
  const finalRun = run && !isActiveRunState(run.status) ? run : null;
  const summary = finalRun ? finalRunLine(finalRun) : null;
  const stringWarnings = useLayoutResult(finalRun).layout?.stringSizingWarnings ?? [];
  const generate = async () => {
    const params = await getValidatedParams();
    if (params) await generateLayout(projectId, params);
  };
  return (
    <>
      {finalRun && summary && (
        <div className="rc__summary">
          <span className={`rc__line rc__line--${finalRun.status.toLowerCase()}`}>{summary}</span>
          {hasRunDetails(finalRun) && (
            <button
              type="button"
              className="rc__toggle"
              aria-expanded={expanded}
              onClick={() => setExpanded((e) => !e)}
            >
              {expanded ? "Collapse run details" : "Expand run details"}
            </button>
          )}
          {expanded && hasRunDetails(finalRun) && (
            <SliceList slices={finalRun.slices} now={now} final={finalRun.status !== "DONE"} />
          )}
        </div>
      )}
      {cableCalc && boundaries > 1 && (
        <div className="rc__warning" role="note">
          <AlertTriangle size={14} aria-hidden />
          <span>
            Multi-plot cable calc — {boundaries} boundaries. {cableCalcEstimate(boundaries)}
          </span>
        </div>
      )}
      {stringWarnings.map((warning) => (
        <div key={warning} className="rc__warning" role="note">
          <AlertTriangle size={14} aria-hidden />
          <span>{warning}</span>
        </div>
      ))}
      <button
        type="button"
        className="btn btn--primary rc__generate"
        disabled={generating || hasErrors}
        onClick={() => void generate()}
      >
        {generating ? "Generating…" : finalRun ? "Generate layout again" : "Generate layout"}
      </button>
      {hasErrors && !generating && <p className="rc__hint">Fix the validation errors above before generating.</p>}
      {!generating && (
        <button type="button" className="pf-reset" onClick={resetToDefaults}>
          Reset all inputs
        </button>
      )}
    </>
  );
}
