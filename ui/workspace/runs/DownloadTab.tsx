// The Download tab of the outputs panel: one row per export format of the selected run, and the
// outcome of the last save.
import { Download, FileText, Loader2 } from "lucide-react";
import { isInsideShell, opener } from "../../core/bridge";
import type { RunDetail } from "../../core/schemas/projects";
import { Hint } from "../../map/Hint";
import { fileNameOf, folderOf } from "./exports/fileNames";
import { EXPORT_FORMATS, OPTIONAL_FORMATS, offeredExports, sizeText } from "./exports/formats";
import { saveExport, useExportStore } from "./exports/saveExport";

export function DownloadTab({
  run,
  projectName,
  generating,
}: {
  run: RunDetail | undefined;
  projectName: string;
  generating: boolean;
}) {
  const { saving, status } = useExportStore();
  if (!isInsideShell()) return <p className="rs-empty">Downloads are only available in the desktop app.</p>;
  if (generating) {
    return (
      <div className="rp-downloads" aria-busy="true">
        {[0, 1, 2].map((i) => (
          <div key={i} className="rp-download">
            <span className="rs-pulse" style={{ width: 160 }} />
          </div>
        ))}
      </div>
    );
  }
  const exports = run ? offeredExports(run) : [];
  if (!run || exports.length === 0)
    return <p className="rs-empty">No downloads yet — select a completed run to download KMZ, PDF, or DXF.</p>;
  const formats = EXPORT_FORMATS.filter((f) => !OPTIONAL_FORMATS.has(f.kind) || exports.some((e) => e.kind === f.kind));
  return (
    <div className="rp-downloads">
      {formats.map((format) => {
        const offered = exports.find((e) => e.kind === format.kind);
        const button = (
          <button
            type="button"
            className="btn btn--secondary"
            aria-label={`Download ${format.label}`}
            disabled={!offered || (saving !== null && saving !== format.kind)}
            onClick={() => void saveExport(run, format.kind, projectName)}
          >
            {saving === format.kind ? (
              <Loader2 size={14} className="ws-spin" aria-hidden />
            ) : (
              <Download size={14} aria-hidden />
            )}{" "}
            Download
          </button>
        );
        return (
          <div key={format.kind} className="rp-download">
            <FileText size={16} aria-hidden />
            <div className="rp-download__text">
              <div className="rp-download__label">{format.label}</div>
              <div className="rp-download__description">{format.description}</div>
            </div>
            <span className="rp-download__size">{sizeText(offered?.sizeBytes)}</span>
            {offered ? (
              button
            ) : (
              <Hint text={`${format.label} not available — render did not produce this artifact`}>{button}</Hint>
            )}
          </div>
        );
      })}
      {status.kind === "saved" && (
        <p className="rp-download-status" role="status">
          Saved {status.format.toUpperCase()} — {fileNameOf(status.path)}{" "}
          {folderOf(status.path) !== null && (
            <button
              type="button"
              className="rc__toggle"
              onClick={() => void opener.openPath(folderOf(status.path)!).catch(() => {})}
            >
              Reveal
            </button>
          )}
        </p>
      )}
      {status.kind === "error" && (
        <p className="rp-download-status rp-download-status--error" role="alert">
          {status.format.toUpperCase()} download failed: {status.message}
        </p>
      )}
    </div>
  );
}
