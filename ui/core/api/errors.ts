// The errors of the cloud API transport. Views show `message`; callers that branch on the failure
// read `status`, `code` (API) or `kind` (object store).

export class ApiError extends Error {
  readonly status: number;
  readonly body: unknown;
  readonly code?: string;

  constructor(message: string, status: number, body: unknown = null, code?: string) {
    super(message);
    this.name = "ApiError";
    this.status = status;
    this.body = body;
    if (code !== undefined) this.code = code;
  }
}

export type S3UploadErrorKind = "NETWORK" | "EXPIRED_URL" | "CONTENT_MISMATCH" | "TRANSIENT" | "UNEXPECTED";
export type S3DownloadErrorKind = "NETWORK" | "EXPIRED_URL" | "NOT_FOUND" | "TRANSIENT" | "UNEXPECTED";

export class S3UploadError extends Error {
  readonly kind: S3UploadErrorKind;
  readonly status: number;

  constructor(kind: S3UploadErrorKind, status: number, message: string) {
    super(message);
    this.name = "S3UploadError";
    this.kind = kind;
    this.status = status;
  }
}

export class S3DownloadError extends Error {
  readonly kind: S3DownloadErrorKind;
  readonly status: number;

  constructor(kind: S3DownloadErrorKind, status: number, message: string) {
    super(message);
    this.name = "S3DownloadError";
    this.kind = kind;
    this.status = status;
  }
}

export function uploadKindForStatus(status: number): S3UploadErrorKind {
  if (status === 403) return "EXPIRED_URL";
  if (status === 400 || status === 412) return "CONTENT_MISMATCH";
  if (status >= 500 && status <= 599) return "TRANSIENT";
  return "UNEXPECTED";
}

export function downloadKindForStatus(status: number): S3DownloadErrorKind {
  if (status === 403) return "EXPIRED_URL";
  if (status === 404) return "NOT_FOUND";
  if (status >= 500 && status <= 599) return "TRANSIENT";
  return "UNEXPECTED";
}

/** The message of a thrown value: its own message when it is an error, else its text. */
export function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}
