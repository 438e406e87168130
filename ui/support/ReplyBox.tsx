// The reply box of an open ticket: a follow-up with attachments, or closing the ticket.
import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { messageOf } from "../core/api/errors";
import { cacheEffects } from "../core/cache/effects";
import { useUserContext } from "../core/session/UserContext";
import { ChosenFileList } from "./ChosenFileList";
import { useChosenFiles } from "./chosenFiles";
import { FileChooser, type FileChooserHandle } from "./FileChooser";
import { uploadAttachments } from "./uploadAttachments";

type Busy = "replying" | "closing" | null;

export function ReplyBox({ ticketId }: { ticketId: string }) {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const [text, setText] = useState("");
  const files = useChosenFiles();
  const chooser = useRef<FileChooserHandle>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const body = text.trim();

  async function sendReply() {
    if (busy || body === "") return;
    setBusy("replying");
    setFailure(null);
    try {
      const attachmentIds = await uploadAttachments(client, accessToken, files.files);
      await client.replySupportTicket(accessToken, ticketId, { body, attachmentIds });
      cacheEffects.supportTicketReplied(queryClient, accessToken, ticketId);
      setText("");
      files.clear();
    } catch (err) {
      setFailure(messageOf(err));
    } finally {
      setBusy(null);
    }
  }

  async function close() {
    if (busy) return;
    setBusy("closing");
    setFailure(null);
    try {
      await client.closeSupportTicket(accessToken, ticketId);
      cacheEffects.supportTicketClosed(queryClient, accessToken, ticketId);
    } catch (err) {
      setFailure(messageOf(err));
    } finally {
      setBusy(null);
    }
  }

  return (
    <div className="sup-reply">
      <label htmlFor="sup-reply-text" className="sup-field__label">
        Reply
      </label>
      <textarea
        id="sup-reply-text"
        className="sup-input sup-input--area"
        rows={4}
        placeholder="Add a follow-up message…"
        value={text}
        disabled={busy !== null}
        onChange={(e) => setText(e.target.value)}
      />
      <ChosenFileList chosen={files.chosen} onRemove={files.remove} disabled={busy !== null} />
      {failure && (
        <p className="sup-failure" role="alert">
          {failure}
        </p>
      )}
      <div className="sup-reply__actions">
        <button type="button" className="sup-button" disabled={busy !== null} onClick={() => chooser.current?.open()}>
          Attach
        </button>
        <span className="sup-reply__spacer" />
        <button type="button" className="sup-button" disabled={busy !== null} onClick={() => void close()}>
          {busy === "closing" ? "Closing…" : "Close ticket"}
        </button>
        <button
          type="button"
          className="sup-button sup-button--primary"
          disabled={busy !== null || body === ""}
          onClick={() => void sendReply()}
        >
          {busy === "replying" ? "Sending…" : "Send reply"}
        </button>
      </div>
      <FileChooser ref={chooser} label="Choose reply attachments" onChosen={files.add} />
    </div>
  );
}
