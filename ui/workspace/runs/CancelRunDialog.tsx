import { Dialog } from "radix-ui";

/** Asks before a generation is cancelled. */
export function CancelRunDialog({
  open,
  onKeep,
  onConfirm,
}: {
  open: boolean;
  onKeep: () => void;
  onConfirm: () => void;
}) {
  return (
    <Dialog.Root open={open} onOpenChange={(o) => !o && onKeep()}>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-dialog-overlay" />
        <Dialog.Content className="ws-dialog" style={{ width: 400 }}>
          <Dialog.Title className="ws-dialog__title">Cancel this generation?</Dialog.Title>
          <Dialog.Description className="ws-dialog__text">You'll lose work in progress.</Dialog.Description>
          <div className="ws-dialog__actions">
            <button type="button" className="btn btn--secondary" onClick={onKeep}>
              Keep running
            </button>
            <button type="button" className="btn ws-btn--danger" onClick={onConfirm}>
              Cancel generation
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
