// Direct transfers to and from the object store through short-lived signed addresses: no token,
// no client headers, no time-out.
import { platformFetch, type FetchLike } from "../shellFetch";
import { downloadKindForStatus, messageOf, S3DownloadError, S3UploadError, uploadKindForStatus } from "./errors";

export async function uploadToSignedUrl(
  uploadUrl: string,
  bytes: Uint8Array<ArrayBuffer>,
  contentType: string,
  contentLength: number = bytes.byteLength,
  fetchImpl: FetchLike = platformFetch(),
): Promise<void> {
  let response: Response;
  try {
    response = await fetchImpl(uploadUrl, {
      method: "PUT",
      headers: { "Content-Type": contentType, "Content-Length": String(contentLength) },
      body: bytes,
    });
  } catch (err) {
    throw new S3UploadError("NETWORK", 0, messageOf(err));
  }
  if (!response.ok) {
    throw new S3UploadError(
      uploadKindForStatus(response.status),
      response.status,
      `S3 PUT failed: HTTP ${response.status}`,
    );
  }
}

export async function downloadFromSignedUrl(
  downloadUrl: string,
  fetchImpl: FetchLike = platformFetch(),
): Promise<Uint8Array<ArrayBuffer>> {
  let response: Response;
  try {
    response = await fetchImpl(downloadUrl, { method: "GET" });
  } catch (err) {
    throw new S3DownloadError("NETWORK", 0, messageOf(err));
  }
  if (!response.ok) {
    throw new S3DownloadError(
      downloadKindForStatus(response.status),
      response.status,
      `S3 GET failed: HTTP ${response.status}`,
    );
  }
  try {
    return new Uint8Array(await response.arrayBuffer());
  } catch (err) {
    throw new S3DownloadError("NETWORK", 0, messageOf(err));
  }
}
