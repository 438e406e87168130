// Sends chosen files to the object store, one after the other: an upload address for each, then
// its bytes by one PUT. The ids come back in the order of the files.
import type { ApiClient } from "../core/api/client";

export const DEFAULT_CONTENT_TYPE = "application/octet-stream";

export async function uploadAttachments(client: ApiClient, token: string, files: readonly File[]): Promise<string[]> {
  const ids: string[] = [];
  for (const file of files) {
    const contentType = file.type || DEFAULT_CONTENT_TYPE;
    const upload = await client.createSupportAttachmentUploadUrl(token, {
      filename: file.name,
      sizeBytes: file.size,
      contentType,
    });
    const bytes = new Uint8Array(await file.arrayBuffer());
    await client.uploadToSignedUrl(upload.uploadUrl, bytes, contentType, bytes.byteLength);
    ids.push(upload.attachmentId);
  }
  return ids;
}
