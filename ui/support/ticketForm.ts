// The new-ticket form's values, their rules and texts, and the resolver that puts each rule's text
// on its field.
import type { FieldErrors, Resolver } from "react-hook-form";
import { z } from "zod";
import { SupportCategory } from "../core/schemas/support";

export const SUBJECT_MAX = 80;
export const DESCRIPTION_MIN = 10;

export const ticketFormSchema = z.object({
  subject: z
    .string()
    .min(1, "Add a short subject")
    .max(SUBJECT_MAX, `Keep the subject under ${SUBJECT_MAX} characters`),
  category: SupportCategory,
  description: z.string().min(DESCRIPTION_MIN, `Tell us a bit more (at least ${DESCRIPTION_MIN} characters)`),
  /** The related project's id; "" is none. */
  projectId: z.string(),
});

export type TicketFormValues = z.infer<typeof ticketFormSchema>;

export const INITIAL_TICKET_VALUES: TicketFormValues = {
  subject: "",
  category: "how_to",
  description: "",
  projectId: "",
};

export const ticketFormResolver: Resolver<TicketFormValues> = async (values) => {
  const result = ticketFormSchema.safeParse(values);
  if (result.success) return { values: result.data, errors: {} };
  const errors: Record<string, { type: string; message: string }> = {};
  for (const issue of result.error.issues) {
    const field = String(issue.path[0]);
    errors[field] ??= { type: issue.code, message: issue.message };
  }
  return { values: {}, errors: errors as FieldErrors<TicketFormValues> };
};

export function ticketFormValid(values: TicketFormValues): boolean {
  return ticketFormSchema.safeParse(values).success;
}
