// "File a new ticket": subject, category, description, related project and attachments. Sending
// uploads every chosen file (one address and one PUT each, in order) and then creates the ticket;
// a failure at any step keeps everything entered, and the next attempt uploads every file again.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useForm } from "react-hook-form";
import { currentBuildInfo } from "../chrome/about/buildInfo";
import { messageOf } from "../core/api/errors";
import { cacheEffects } from "../core/cache/effects";
import { projectsQuery } from "../core/cache/queries";
import { useUserContext } from "../core/session/UserContext";
import { CATEGORIES } from "./categories";
import { ChosenFileList } from "./ChosenFileList";
import { useChosenFiles } from "./chosenFiles";
import { supportDiagnostics } from "./diagnostics";
import { DropZone } from "./DropZone";
import {
  INITIAL_TICKET_VALUES,
  SUBJECT_MAX,
  ticketFormResolver,
  ticketFormValid,
  type TicketFormValues,
} from "./ticketForm";
import { uploadAttachments } from "./uploadAttachments";

function FieldError({ id, text }: { id: string; text: string | undefined }) {
  if (!text) return null;
  return (
    <p id={id} className="sup-field__error" role="alert">
      {text}
    </p>
  );
}

export function NewTicketForm({ onCreated }: { onCreated: (ticketId: string) => void }) {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const projects = useQuery(projectsQuery(client, accessToken));
  const { register, handleSubmit, watch, reset, formState } = useForm<TicketFormValues>({
    mode: "onTouched",
    resolver: ticketFormResolver,
    defaultValues: INITIAL_TICKET_VALUES,
  });
  const files = useChosenFiles();
  const [sending, setSending] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const values = watch();
  const errors = formState.errors;
  const category = CATEGORIES.find((c) => c.key === values.category);

  const send = handleSubmit(async (v) => {
    if (sending) return;
    setSending(true);
    setFailure(null);
    try {
      const attachmentIds = await uploadAttachments(client, accessToken, files.files);
      const ticket = await client.createSupportTicket(accessToken, {
        subject: v.subject,
        category: v.category,
        body: v.description,
        projectId: v.projectId === "" ? null : v.projectId,
        attachmentIds,
        diagnostics: supportDiagnostics(currentBuildInfo()),
      });
      cacheEffects.supportTicketCreated(queryClient, accessToken);
      onCreated(ticket.id);
      reset(INITIAL_TICKET_VALUES);
      files.clear();
    } catch (err) {
      setFailure(messageOf(err));
    } finally {
      setSending(false);
    }
  });

  return (
    <section className="sup-section" aria-labelledby="sup-new-heading">
      <h2 id="sup-new-heading" className="sup-section__heading">
        File a new ticket
      </h2>
      <p className="sup-section__lede">We read every one — tell us what's going on and we'll get back to you.</p>
      <form className="sup-form" onSubmit={send} noValidate>
        <div className="sup-field">
          <div className="sup-field__label-row">
            <label htmlFor="sup-subject" className="sup-field__label">
              Subject
            </label>
            <span className="sup-field__count" data-testid="subject-count">
              {values.subject.length}/{SUBJECT_MAX}
            </span>
          </div>
          <input
            id="sup-subject"
            className="sup-input"
            maxLength={SUBJECT_MAX}
            placeholder="Short summary"
            aria-invalid={!!errors.subject}
            aria-describedby={errors.subject ? "sup-subject-error" : undefined}
            {...register("subject")}
          />
          <FieldError id="sup-subject-error" text={errors.subject?.message} />
        </div>

        <div className="sup-field">
          <label htmlFor="sup-category" className="sup-field__label">
            Category
          </label>
          <select id="sup-category" className="sup-input" {...register("category")}>
            <option value="" disabled hidden>
              Pick a category
            </option>
            {CATEGORIES.map((c) => (
              <option key={c.key} value={c.key}>
                {c.label}
              </option>
            ))}
          </select>
          {category && <p className="sup-field__hint">{category.hint}</p>}
        </div>

        <div className="sup-field">
          <label htmlFor="sup-description" className="sup-field__label">
            Description
          </label>
          <textarea
            id="sup-description"
            className="sup-input sup-input--area"
            rows={6}
            placeholder="What happened? Steps to reproduce, what you expected, what you got."
            aria-invalid={!!errors.description}
            aria-describedby={errors.description ? "sup-description-error" : undefined}
            {...register("description")}
          />
          <FieldError id="sup-description-error" text={errors.description?.message} />
        </div>

        <div className="sup-field">
          <label htmlFor="sup-project" className="sup-field__label">
            Related project <span className="sup-field__optional">optional</span>
          </label>
          <select id="sup-project" className="sup-input" {...register("projectId")}>
            <option value="">{projects.isPending ? "Loading projects…" : "None — general question"}</option>
            {(projects.data ?? []).map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </select>
        </div>

        <div className="sup-field">
          <span className="sup-field__label">
            Attachments <span className="sup-field__optional">optional</span>
          </span>
          <DropZone onFiles={files.add} disabled={sending} />
          <ChosenFileList chosen={files.chosen} onRemove={files.remove} disabled={sending} />
        </div>

        <div className="sup-form__actions">
          {failure && (
            <p className="sup-failure" role="alert">
              {failure}
            </p>
          )}
          <button
            type="submit"
            className="sup-button sup-button--primary"
            disabled={sending || !ticketFormValid(values)}
          >
            {sending ? "Sending…" : "Send ticket"}
          </button>
        </div>
      </form>
    </section>
  );
}
