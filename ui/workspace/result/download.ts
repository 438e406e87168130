// Fetching the layout result of a run from its signed address and checking its outer shape. The
// address grants access by itself: no authorisation header is sent.
import { S3DownloadError } from "../../core/api/errors";
import { platformFetch, type FetchLike } from "../../core/shellFetch";
import type { DerivedLayout } from "./derived";
import type { LayoutDocument } from "./document";
import { layoutOffThread } from "./layoutOffThread";
import { parseLayoutDocument } from "./parseDocument";

export { checkLayoutDocument, parseLayoutDocument, unexpectedShapeMessage } from "./parseDocument";

/** GETs the layout result; a non-2xx answer fails with its status, a network failure as reported. */
async function answerOf(url: string, fetchImpl: FetchLike): Promise<Response> {
  const response = await fetchImpl(url, { method: "GET" });
  if (!response.ok) {
    const kind = response.status === 403 ? "EXPIRED_URL" : "UNEXPECTED";
    throw new S3DownloadError(kind, response.status, `Layout result download failed: HTTP ${response.status}`);
  }
  return response;
}

/**
 * Downloads and checks a layout result. A network failure is passed on as the HTTP client reported
 * it (it carries no status, so the cache retries it); a non-2xx answer carries its status.
 */
export async function downloadLayoutResult(
  url: string,
  fetchImpl: FetchLike = platformFetch(),
): Promise<LayoutDocument> {
  const response = await answerOf(url, fetchImpl);
  return parseLayoutDocument(await response.text());
}

/**
 * Downloads a layout result and derives what the workspace shows of it. The body is read, parsed,
 * checked and derived by `load` (by default in a worker, off the UI thread), with the same failures
 * as `downloadLayoutResult`.
 */
export async function downloadLayout(
  url: string,
  fetchImpl: FetchLike = platformFetch(),
  load: (answer: Response) => Promise<DerivedLayout> = layoutOffThread,
): Promise<DerivedLayout> {
  return load(await answerOf(url, fetchImpl));
}
