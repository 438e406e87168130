// Support tickets, their messages and attachments.
import { z } from "zod";
import { id, nonEmptyText, nonNegativeInt, url, utcTimestamp } from "./common";

export const SUPPORT_CATEGORIES = ["bug", "how_to", "feature_request", "billing", "results"] as const;
export const SupportCategory = z.enum(SUPPORT_CATEGORIES);
export type SupportCategory = z.infer<typeof SupportCategory>;
export const SupportTicketStatus = z.enum(["open", "awaiting_us", "awaiting_user", "resolved"]);
const party = z.enum(["user", "admin"]);

export const SupportAttachment = z.object({
  id,
  filename: nonEmptyText,
  sizeBytes: nonNegativeInt,
  contentType: nonEmptyText,
  downloadUrl: url,
});
export type SupportAttachment = z.infer<typeof SupportAttachment>;

export const SupportMessage = z.object({
  id,
  author: party,
  authorName: nonEmptyText,
  postedAt: utcTimestamp,
  body: z.string(),
  attachments: z.array(SupportAttachment),
});
export type SupportMessage = z.infer<typeof SupportMessage>;

export const SupportTicketSummary = z.object({
  id,
  subject: nonEmptyText,
  category: SupportCategory,
  status: SupportTicketStatus,
  lastActivityAt: utcTimestamp,
  messageCount: nonNegativeInt,
  hasUnreadAdminReply: z.boolean(),
});
export type SupportTicketSummary = z.infer<typeof SupportTicketSummary>;

export const SupportTicket = SupportTicketSummary.extend({
  projectLink: z.object({ projectId: id, projectName: nonEmptyText }).nullable(),
  messages: z.array(SupportMessage),
  closedAt: utcTimestamp.nullable(),
  closedBy: party.nullable(),
});
export type SupportTicket = z.infer<typeof SupportTicket>;

export const SupportAttachmentUpload = z.object({
  attachmentId: id,
  uploadUrl: url,
  expiresAt: utcTimestamp,
});
export type SupportAttachmentUpload = z.infer<typeof SupportAttachmentUpload>;

export interface SupportDiagnostics {
  appVersion: string;
  os: string;
}
