import { Ban, CheckCircle2, Circle, Loader2, XCircle } from "lucide-react";
import type { RunSlice } from "../../core/schemas/projects";
import { sliceRow, type SliceIcon } from "./runText";

const ICONS: Record<SliceIcon, typeof Circle> = {
  queued: Circle,
  running: Loader2,
  done: CheckCircle2,
  failed: XCircle,
  cancelled: Ban,
};

/** One row per slice; `final` shows the list of a run that ended without finishing. */
export function SliceList({ slices, now, final }: { slices: readonly RunSlice[]; now: number; final: boolean }) {
  return (
    <ul className="rc-slices" aria-label="Boundaries">
      {slices.map((slice) => {
        const row = sliceRow(slice, now, final);
        const Icon = ICONS[row.icon];
        return (
          <li key={slice.id} className={`rc-slice rc-slice--${row.icon}`}>
            <Icon size={12} aria-hidden className={row.icon === "running" ? "ws-spin" : undefined} />
            <span className="rc-slice__label">{row.label}</span>
            <span className="rc-slice__text">{row.text}</span>
          </li>
        );
      })}
    </ul>
  );
}
