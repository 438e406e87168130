// One ticket's conversation: its messages, every attachment in message order, and either the
// closed note or the reply box. Every text is shown as text, never as markup.
import type { SupportAttachment, SupportMessage, SupportTicket } from "../core/schemas/support";
import { categoryLabel } from "./categories";
import { messageTime, sizeText } from "./format";
import { ReplyBox } from "./ReplyBox";
import { StatusBadge } from "./StatusBadge";

type AttachmentEntry = Pick<SupportAttachment, "id" | "filename" | "sizeBytes">;

/** The ticket with its messages apart from their attachments, and all attachments in message order. */
export function flattenTicket(ticket: SupportTicket) {
  const messages: Omit<SupportMessage, "attachments">[] = ticket.messages.map(({ attachments: _, ...m }) => m);
  const attachments: AttachmentEntry[] = ticket.messages.flatMap((m) =>
    m.attachments.map(({ id, filename, sizeBytes }) => ({ id, filename, sizeBytes })),
  );
  return { ...ticket, messages, attachments };
}

export function Conversation({ ticket, onBack }: { ticket: SupportTicket; onBack: () => void }) {
  const view = flattenTicket(ticket);
  const filed = view.messages[0]?.postedAt ?? view.lastActivityAt;
  return (
    <section className="sup-conv" aria-labelledby="sup-conv-heading">
      <button type="button" className="sup-link" onClick={onBack}>
        All tickets
      </button>
      <div className="sup-conv__head">
        <h2 id="sup-conv-heading" className="sup-conv__subject">
          {view.subject}
        </h2>
        <StatusBadge status={view.status} />
      </div>
      <p className="sup-conv__meta">
        {categoryLabel(view.category)}
        {view.projectLink && ` · Project: ${view.projectLink.projectName}`}
        {` · Filed ${messageTime(filed)}`}
      </p>

      <ol className="sup-messages" aria-label="Messages">
        {view.messages.map((m) => (
          <li key={m.id} className={`sup-msg sup-msg--${m.author === "user" ? "user" : "admin"}`}>
            <div className="sup-msg__head">
              <span className="sup-msg__author">{m.authorName}</span>
              <span className="sup-msg__time">{messageTime(m.postedAt)}</span>
            </div>
            <div className="sup-msg__body">{m.body}</div>
          </li>
        ))}
      </ol>

      {view.attachments.length > 0 && (
        <div className="sup-attachments" role="group" aria-labelledby="sup-attachments-heading">
          <h3 id="sup-attachments-heading" className="sup-attachments__heading">
            Attachments
          </h3>
          <ul className="sup-attachments__list">
            {view.attachments.map((a) => (
              <li key={a.id} className="sup-attachments__item">
                <span className="sup-attachments__name">{a.filename}</span>
                <span className="sup-attachments__size">{sizeText(a.sizeBytes)}</span>
              </li>
            ))}
          </ul>
        </div>
      )}

      {view.status === "resolved" ? (
        <p className="sup-closed">
          Closed by {view.closedBy === "admin" ? "us" : "you"} on {messageTime(view.closedAt ?? view.lastActivityAt)}.
          Need more help? File a new ticket above.
        </p>
      ) : (
        <ReplyBox key={view.id} ticketId={view.id} />
      )}
    </section>
  );
}
