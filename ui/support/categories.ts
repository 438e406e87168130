// The ticket categories in the order the form lists them, and the badge of each ticket status.
import type { SupportCategory, SupportTicketSummary } from "../core/schemas/support";

export interface CategoryChoice {
  key: SupportCategory;
  label: string;
  hint: string;
}

export const CATEGORIES: readonly CategoryChoice[] = [
  { key: "bug", label: "Something's broken", hint: "Crashes, error messages, unexpected behavior" },
  { key: "how_to", label: "How do I…", hint: "Question about using a feature" },
  { key: "feature_request", label: "I have a suggestion", hint: "Feature request or feedback" },
  { key: "billing", label: "Billing & account", hint: "Plans, invoices, seats and signing in" },
  { key: "results", label: "My results don't look right", hint: "Solar engineering question about a Run" },
];

/** The category's label; a key this version does not know is shown as it is. */
export function categoryLabel(key: string): string {
  return CATEGORIES.find((c) => c.key === key)?.label ?? key;
}

export type BadgeTone = "accent" | "warning" | "success";

const BADGES: Record<SupportTicketSummary["status"], { text: string; tone: BadgeTone }> = {
  open: { text: "Open", tone: "accent" },
  awaiting_us: { text: "Awaiting our reply", tone: "accent" },
  awaiting_user: { text: "Awaiting your reply", tone: "warning" },
  resolved: { text: "Resolved", tone: "success" },
};

export function statusBadge(status: SupportTicketSummary["status"]): { text: string; tone: BadgeTone } {
  return BADGES[status];
}
