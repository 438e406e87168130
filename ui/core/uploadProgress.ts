// What a view shows while an upload runs for more than a moment. The request leaves in one piece
// (through the shell's HTTP service in the desktop program), so nothing reports the bytes sent:
// the view shows the size being sent and the time it has taken so far.
import { useEffect, useState } from "react";

/** Uploads quicker than this show nothing more than their button's spinner. */
export const UPLOAD_PROGRESS_AFTER_MS = 1000;

function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** "Uploading 48.0 MB — 12 s", or null while the upload is younger than a moment. */
export function uploadProgressText(bytes: number, elapsedMs: number): string | null {
  if (elapsedMs < UPLOAD_PROGRESS_AFTER_MS) return null;
  return `Uploading ${sizeText(bytes)} — ${Math.floor(elapsedMs / 1000)} s`;
}

/** The progress text of the upload of `bytes` running now (null: none runs), renewed every second. */
export function useUploadProgress(bytes: number | null): string | null {
  const [started, setStarted] = useState<number | null>(null);
  const [now, setNow] = useState(0);
  useEffect(() => {
    if (bytes === null) {
      setStarted(null);
      return;
    }
    const start = Date.now();
    setStarted(start);
    setNow(start);
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(timer);
  }, [bytes]);
  return bytes === null || started === null ? null : uploadProgressText(bytes, now - started);
}
