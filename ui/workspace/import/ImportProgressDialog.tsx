// "Setting up your project": the three steps of a KMZ import with their timings, and the failure.
import { AlertTriangle, Check, Circle, Loader2 } from "lucide-react";
import { Dialog } from "radix-ui";
import { useEffect, useState } from "react";
import { useWorkspaceStore } from "../workspaceStore";
import { findingDetailLines, findingText } from "./findings";
import { cancelKmzImport, retryKmzImport } from "./runImport";
import {
  IMPORT_STEPS,
  importErrorMessage,
  noteStepTimes,
  stepDuration,
  stepLabel,
  stepStatus,
  type CreateStage,
  type KmzValidationFailure,
  type StepStatus,
  type StepTimes,
} from "./stages";

const TICK_MS = 100;
const inProgress = (stage: CreateStage) =>
  stage.kind === "uploading" || stage.kind === "creating" || stage.kind === "parsing";

/** Each import's step times, noted as the stage moves; refreshed every 100 ms while a step runs. */
function useStepTimes(stage: CreateStage, importNumber: number): { times: StepTimes; now: number } {
  const [state, setState] = useState<{ importNumber: number; times: StepTimes }>({ importNumber, times: {} });
  const [now, setNow] = useState(() => Date.now());
  const base = state.importNumber === importNumber ? state.times : {};
  const times = noteStepTimes(base, stage, Date.now());
  // Runs after every render and sets the state only when the noted times changed.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (times !== state.times || state.importNumber !== importNumber) setState({ importNumber, times });
  });
  const running = inProgress(stage);
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, [running]);
  return { times, now: running ? Math.max(now, Date.now()) : now };
}

function StepIcon({ status }: { status: StepStatus }) {
  if (status === "active") return <Loader2 className="ws-spin" size={16} aria-hidden />;
  if (status === "done") return <Check size={16} aria-hidden />;
  if (status === "error") return <AlertTriangle size={16} aria-hidden />;
  return <Circle size={16} aria-hidden />;
}

function FindingsList({ failures }: { failures: KmzValidationFailure[] }) {
  return (
    <div className="ws-findings">
      <p>We can't use this KMZ as-is. Here's what we found:</p>
      <ul>
        {failures.map((failure, i) => {
          const text = findingText(failure.code);
          return (
            <li key={i} className="ws-finding" data-code={failure.code}>
              <AlertTriangle size={14} aria-hidden className="ws-finding__icon" />
              <div>
                <strong className="ws-finding__title">{text.title}</strong>
                <p>{text.explanation}</p>
                {findingDetailLines(failure).map((line, j) => (
                  <p key={j} className="ws-finding__detail">
                    {line}
                  </p>
                ))}
                <p>
                  <span className="ws-finding__fix">Fix:</span> {text.fix}
                </p>
              </div>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

export function ImportProgressDialog() {
  const stage = useWorkspaceStore((s) => s.createStage);
  const importNumber = useWorkspaceStore((s) => s.importNumber);
  const { times, now } = useStepTimes(stage, importNumber);
  const open = stage.kind !== "idle";
  const failures = stage.kind === "error" ? (stage.kmzValidationFailures ?? []) : [];
  const showFindings = stage.kind === "error" && stage.code === "KMZ_VALIDATION_FAILED" && failures.length > 0;

  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && cancelKmzImport()}>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-dialog-overlay" />
        <Dialog.Content
          className="ws-dialog ws-import"
          style={{ width: showFindings ? 540 : 460 }}
          onPointerDownOutside={(e) => e.preventDefault()}
        >
          <Dialog.Title className="ws-dialog__title">Setting up your project</Dialog.Title>
          <Dialog.Description className="ws-sr-only">
            Three-stage progress: uploading the boundary file, creating the project, then reading boundaries.
          </Dialog.Description>
          <ol className="ws-import__steps">
            {IMPORT_STEPS.map((step) => {
              const status = stepStatus(stage, step);
              return (
                <li key={step} className={`ws-import__step ws-import__step--${status}`} data-status={status}>
                  <StepIcon status={status} />
                  <span className="ws-import__label">{stepLabel(step, status)}</span>
                  <span className="ws-import__time">{status === "pending" ? "" : stepDuration(times[step], now)}</span>
                </li>
              );
            })}
          </ol>
          {stage.kind === "error" &&
            (showFindings ? (
              <FindingsList failures={failures} />
            ) : (
              <p className="ws-import__error" role="alert">
                {importErrorMessage(stage.code)}
              </p>
            ))}
          <div className="ws-dialog__actions">
            <button type="button" className="btn btn--secondary" onClick={cancelKmzImport}>
              Cancel
            </button>
            {stage.kind === "error" && (
              <button type="button" className="btn btn--primary" onClick={retryKmzImport}>
                Try again
              </button>
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
