// The import's stage and what each step of the progress dialog shows for it.

export const IMPORT_STEPS = ["uploading", "creating", "parsing"] as const;
export type ImportStep = (typeof IMPORT_STEPS)[number];

export interface KmzValidationFailure {
  code: string;
  message: string;
  details?: Record<string, unknown>;
}

export type CreateStage =
  | { kind: "idle" }
  | { kind: ImportStep }
  | { kind: "done" }
  | { kind: "error"; failedAt: ImportStep; code?: string; kmzValidationFailures?: KmzValidationFailure[] };

export type StepStatus = "pending" | "active" | "done" | "error";

export function stepStatus(stage: CreateStage, step: ImportStep): StepStatus {
  const at = IMPORT_STEPS.indexOf(step);
  switch (stage.kind) {
    case "idle":
      return "pending";
    case "done":
      return "done";
    case "error": {
      const failed = IMPORT_STEPS.indexOf(stage.failedAt);
      return at === failed ? "error" : at < failed ? "done" : "pending";
    }
    default: {
      const current = IMPORT_STEPS.indexOf(stage.kind);
      return at === current ? "active" : at < current ? "done" : "pending";
    }
  }
}

export const STEP_LABELS: Record<ImportStep, { running: string; done: string }> = {
  uploading: { running: "Uploading boundary file", done: "Uploaded boundary file" },
  creating: { running: "Creating your project", done: "Created your project" },
  parsing: { running: "Reading boundaries…", done: "Read boundaries" },
};

export const stepLabel = (step: ImportStep, status: StepStatus) =>
  status === "done" ? STEP_LABELS[step].done : STEP_LABELS[step].running;

export interface StepTime {
  start?: number;
  end?: number;
}
export type StepTimes = Partial<Record<ImportStep, StepTime>>;

/**
 * Notes each step's start the first time it is seen active, done or failed, and its end the first
 * time it is seen done or failed. Returns the same object when nothing changed.
 */
export function noteStepTimes(times: StepTimes, stage: CreateStage, now: number): StepTimes {
  let next = times;
  for (const step of IMPORT_STEPS) {
    const status = stepStatus(stage, step);
    if (status === "pending") continue;
    const t = next[step] ?? {};
    const start = t.start ?? now;
    const end = t.end ?? (status === "done" || status === "error" ? now : undefined);
    if (start !== t.start || end !== t.end) next = { ...next, [step]: { start, end } };
  }
  return next;
}

/** A step's duration, "1.2s"; nothing for a step that never started. */
export function stepDuration(time: StepTime | undefined, now: number): string {
  if (time?.start === undefined) return "";
  return `${(((time.end ?? now) - time.start) / 1000).toFixed(1)}s`;
}

const MESSAGES: Record<string, string> = {
  INVALID_KMZ: "This file isn't a valid KMZ. Make sure you're uploading a .kmz exported from your design tool.",
  KMZ_VALIDATION_FAILED: "We can't use this KMZ as-is. Open it in Google Earth to check the boundaries.",
  UNAUTHORIZED: "Your session expired. Sign in again to continue.",
  S3_NOT_CONFIGURED: "Project storage isn't configured. Contact support.",
  VALIDATION_ERROR: "We couldn't process this project's details. Please try again or contact support.",
  NOT_FOUND: "The project couldn't be found. It may have been deleted from another window.",
};
export const GENERIC_IMPORT_MESSAGE =
  "Something went wrong setting up your project. Please try again, or contact support if it keeps happening.";

/** The failure text of the dialog for a service code (none for upload errors). */
export function importErrorMessage(code: string | undefined): string {
  return (code !== undefined && Object.hasOwn(MESSAGES, code) ? MESSAGES[code] : undefined) ?? GENERIC_IMPORT_MESSAGE;
}
