// The About dialog: version, channel and build, and a one-line debug summary for the clipboard.
import { Check, Copy, X } from "lucide-react";
import { Dialog } from "radix-ui";
import { useEffect, useState } from "react";
import { LogoMark } from "../frame/Logo";
import { Tip } from "../frame/Tip";
import { useNavigation } from "../navigation";
import { debugInfoLine, type BuildInfo } from "./buildInfo";

const COPIED_MS = 1600;

export function AboutDialog({ build }: { build: BuildInfo }) {
  const open = useNavigation((s) => s.aboutOpen);
  const setOpen = useNavigation((s) => s.setAboutOpen);
  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog__overlay" />
        <Dialog.Content className="about" aria-describedby={undefined}>
          <Dialog.Close className="about__close" aria-label="Close">
            <X size={16} aria-hidden="true" />
          </Dialog.Close>
          <LogoMark size={56} />
          <Dialog.Title className="about__name">Tessaray</Dialog.Title>
          <div className="about__version">Version {build.version}</div>
          <span className={build.channel === "rc" ? "badge badge--warning" : "badge"}>
            {build.channel === "rc" ? "Pre-release" : "Stable"}
          </span>
          <dl className="about__facts">
            <dt>Build</dt>
            <dd className="mono">{build.sha}</dd>
            <dt>Date</dt>
            {build.buildDate ? (
              <dd>{build.buildDate}</dd>
            ) : (
              <Tip text="Not a release build">
                <dd tabIndex={0}>—</dd>
              </Tip>
            )}
            <dt>Platform</dt>
            <dd className="mono">{build.platform}</dd>
          </dl>
          <CopyDebugInfo build={build} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function CopyDebugInfo({ build }: { build: BuildInfo }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(debugInfoLine(build));
      setCopied(true);
    } catch {
      // Nothing copied: the button stays as it was.
    }
  };
  return (
    <button
      type="button"
      className="btn btn--secondary about__copy"
      aria-label="Copy debug info to clipboard"
      onClick={() => void copy()}
    >
      {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
      {copied ? "Copied" : "Copy debug info"}
    </button>
  );
}
