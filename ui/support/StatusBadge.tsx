import type { SupportTicketSummary } from "../core/schemas/support";
import { statusBadge } from "./categories";

export function StatusBadge({ status }: { status: SupportTicketSummary["status"] }) {
  const badge = statusBadge(status);
  return <span className={`sup-badge sup-badge--${badge.tone}`}>{badge.text}</span>;
}
