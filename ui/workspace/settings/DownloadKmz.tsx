// "Download KMZ" of the settings page: the project's pinned KMZ saved to a file the user picks,
// downloaded through the signed address like every other file the program saves.
import { Loader2 } from "lucide-react";
import { useState } from "react";
import type { ApiClient } from "../../core/api/client";
import { messageOf } from "../../core/api/errors";
import { withRenewedAddress } from "../../core/api/renewedAddress";
import { dialogs, files } from "../../core/bridge";

export const KMZ_SAVE_FILTER = { name: "KMZ", extensions: ["kmz"] };

/** The suggested file name: the project's name without path separators, then ".kmz". */
export function kmzFileName(projectName: string): string {
  const base = projectName.replace(/[/\\]/g, "-").trim() || "project";
  return `${base}.kmz`;
}

/** The address of the project's KMZ in its detail fetched afresh. */
export type RenewKmzUrl = () => Promise<string | null | undefined>;

const noRenewal: RenewKmzUrl = async () => null;

/**
 * Asks where to save, downloads, writes; the chosen path, or null when the dialog was cancelled. The
 * address comes with the project's detail, which may be older than the address's lifetime: a refused
 * one is replaced once by `renew`'s.
 */
export async function saveProjectKmz(
  client: ApiClient,
  downloadUrl: string,
  projectName: string,
  renew: RenewKmzUrl = noRenewal,
): Promise<string | null> {
  const path = await dialogs.save({ defaultPath: kmzFileName(projectName), filters: [KMZ_SAVE_FILTER] });
  if (!path) return null;
  const bytes = await withRenewedAddress(downloadUrl, renew, (url) => client.downloadFromSignedUrl(url));
  await files.writeFile(path, bytes);
  return path;
}

type SaveStatus =
  { kind: "idle" } | { kind: "saving" } | { kind: "saved"; fileName: string } | { kind: "error"; message: string };

export function DownloadKmzButton({
  client,
  downloadUrl,
  projectName,
  renewUrl,
}: {
  client: ApiClient;
  downloadUrl: string;
  projectName: string;
  renewUrl?: RenewKmzUrl;
}) {
  const [status, setStatus] = useState<SaveStatus>({ kind: "idle" });
  const save = async () => {
    setStatus({ kind: "saving" });
    try {
      const path = await saveProjectKmz(client, downloadUrl, projectName, renewUrl);
      setStatus(path ? { kind: "saved", fileName: path.split(/[/\\]/).pop() ?? path } : { kind: "idle" });
    } catch (err) {
      console.error("save project KMZ failed:", err);
      setStatus({ kind: "error", message: messageOf(err) });
    }
  };
  const saving = status.kind === "saving";
  return (
    <div className="ws-download-kmz">
      <button type="button" className="btn btn--secondary" disabled={saving} onClick={() => void save()}>
        {saving && <Loader2 size={14} className="ws-spin" aria-hidden />}
        Download KMZ
      </button>
      {status.kind === "saved" && <p role="status">Saved KMZ — {status.fileName}</p>}
      {status.kind === "error" && <p role="alert">KMZ download failed: {status.message}</p>}
    </div>
  );
}
