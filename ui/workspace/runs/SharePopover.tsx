// The share button of the outputs panel's header, for a finished run: its public link, and in the
// desktop shell the three downloads.
import { Check, Copy, ExternalLink, Share2 } from "lucide-react";
import { Popover } from "radix-ui";
import { useEffect, useState } from "react";
import { isInsideShell, opener } from "../../core/bridge";
import { cloudAddresses } from "../../core/cloudAddresses";
import type { RunDetail } from "../../core/schemas/projects";
import { Hint } from "../../map/Hint";
import { sizeText, type ExportKind } from "./exports/formats";
import { saveExport, useExportStore } from "./exports/saveExport";

export const COPIED_MS = 1600;

/** The run's public page on the product's site. */
export function publicRunLink(runId: string, site: string = cloudAddresses().publicSiteUrl): string {
  return `${site.replace(/\/+$/, "")}/r/${runId}`;
}

const SHARE_DOWNLOADS: { kind: ExportKind; text: string }[] = [
  { kind: "pdf", text: "Download PDF report" },
  { kind: "kmz", text: "Download output KMZ" },
  { kind: "dxf", text: "Download DXF" },
];

export function SharePopover({ run, projectName }: { run: RunDetail; projectName: string }) {
  const [open, setOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const saving = useExportStore((s) => s.saving);
  const link = publicRunLink(run.id);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    navigator.clipboard?.writeText(link).then(
      () => setCopied(true),
      (err: unknown) => console.warn("[runs] copying the share link failed:", err),
    );
  };
  const openInBrowser = () => {
    setOpen(false);
    opener.openUrl(link).catch((err: unknown) => console.warn("[runs] opening the share link failed:", err));
  };
  const download = (kind: ExportKind) => {
    setOpen(false);
    void saveExport(run, kind, projectName);
  };
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Hint text="Share & download">
        <Popover.Trigger asChild>
          <button type="button" className="tx-map-icon-button" aria-label="Share this run">
            <Share2 size={14} aria-hidden />
          </button>
        </Popover.Trigger>
      </Hint>
      <Popover.Portal>
        <Popover.Content className="rp-share" align="end" sideOffset={6} aria-label="Share this run">
          <h3 className="rp-share__title">Share this run</h3>
          <div className="rp-share__link">
            <input
              className="ws-input"
              readOnly
              value={link}
              aria-label="Public link"
              onFocus={(e) => e.currentTarget.select()}
            />
            <button type="button" className="btn btn--secondary" onClick={copy}>
              {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />} {copied ? "Copied" : "Copy"}
            </button>
          </div>
          <p className="rp-share__note">Anyone with this link can view the run. No sign-in required.</p>
          <button type="button" className="rp-share__item" onClick={openInBrowser}>
            <ExternalLink size={14} aria-hidden /> Open in browser
          </button>
          {isInsideShell() &&
            SHARE_DOWNLOADS.map(({ kind, text }) => {
              const offered = run.exportsBlobUrls.find((e) => e.kind === kind);
              if (!offered) return null;
              return (
                <button
                  key={kind}
                  type="button"
                  className="rp-share__item"
                  disabled={saving !== null}
                  onClick={() => download(kind)}
                >
                  <span>{text}</span>
                  <span className="rp-share__size">{saving === kind ? "Saving…" : sizeText(offered.sizeBytes)}</span>
                </button>
              );
            })}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
