// The Support page of the home view: the ticket list and the new-ticket form, or, once a chosen
// ticket has been read, its conversation. A failed re-read leaves the last conversation read.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { supportTicketQuery } from "../core/cache/queries";
import { useUserContext } from "../core/session/UserContext";
import { Conversation } from "./Conversation";
import { NewTicketForm } from "./NewTicketForm";
import { TicketList } from "./TicketList";
import "./support.css";

export function SupportPage() {
  const { client, accessToken } = useUserContext();
  const [selected, setSelected] = useState<string | null>(null);
  const ticket = useQuery(supportTicketQuery(client, accessToken, selected));
  const shown = selected !== null ? ticket.data : undefined;
  return (
    <div className="ws-page">
      <div className="sup-page">
        <h1 className="ws-page__heading">Support</h1>
        <p className="ws-page__lede">Ask us anything — we read every ticket.</p>
        {shown ? (
          <Conversation ticket={shown} onBack={() => setSelected(null)} />
        ) : (
          <>
            <TicketList onOpen={setSelected} />
            <NewTicketForm onCreated={setSelected} />
          </>
        )}
      </div>
    </div>
  );
}
