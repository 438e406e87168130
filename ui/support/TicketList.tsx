// "Your tickets": one row per ticket, in the order of the list's answer; a row opens its ticket.
import { useQuery } from "@tanstack/react-query";
import { supportTicketsQuery } from "../core/cache/queries";
import type { SupportTicketSummary } from "../core/schemas/support";
import { useUserContext } from "../core/session/UserContext";
import { categoryLabel } from "./categories";
import { ageText } from "./format";
import { StatusBadge } from "./StatusBadge";

function TicketRow({ ticket, onOpen }: { ticket: SupportTicketSummary; onOpen: (id: string) => void }) {
  const meta = [categoryLabel(ticket.category), ageText(ticket.lastActivityAt)];
  if (ticket.messageCount > 1) meta.push(`${ticket.messageCount} messages`);
  return (
    <li>
      <button type="button" className="sup-row" onClick={() => onOpen(ticket.id)}>
        <StatusBadge status={ticket.status} />
        <span className="sup-row__text">
          <span className="sup-row__subject">{ticket.subject}</span>
          <span className="sup-row__meta">{meta.join(" · ")}</span>
        </span>
      </button>
    </li>
  );
}

export function TicketList({ onOpen }: { onOpen: (ticketId: string) => void }) {
  const { client, accessToken } = useUserContext();
  const list = useQuery(supportTicketsQuery(client, accessToken));
  if (list.isError) return <p className="sup-status sup-status--error">Couldn't load tickets: {list.error.message}</p>;
  if (!list.data) return <p className="sup-status">Loading your tickets…</p>;
  const tickets = list.data;
  return (
    <section className="sup-section" aria-labelledby="sup-list-heading">
      <div className="sup-section__head">
        <h2 id="sup-list-heading" className="sup-section__heading">
          Your tickets
        </h2>
        {tickets.length > 0 && <span className="sup-section__count">{tickets.length} total</span>}
      </div>
      {tickets.length === 0 ? (
        <div className="sup-empty">
          <p className="sup-empty__title">No tickets yet</p>
          <p className="sup-empty__text">We're here when you need us.</p>
        </div>
      ) : (
        <ul className="sup-list" aria-label="Your tickets">
          {tickets.map((t) => (
            <TicketRow key={t.id} ticket={t} onOpen={onOpen} />
          ))}
        </ul>
      )}
    </section>
  );
}
