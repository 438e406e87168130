// The confirmation before one of the user's files is removed from the library.
import { Dialog } from "radix-ui";
import type { HardwareFile } from "./rows";

export function DeleteFileDialog({
  file,
  noun,
  onClose,
  onConfirm,
}: {
  file: HardwareFile | null;
  noun: string;
  onClose: () => void;
  onConfirm: (file: HardwareFile) => void;
}) {
  return (
    <Dialog.Root open={!!file} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-dialog-overlay" />
        <Dialog.Content className="ws-dialog" style={{ width: 420 }}>
          <Dialog.Title className="ws-dialog__title">Delete this {noun}?</Dialog.Title>
          <Dialog.Description className="ws-dialog__text">
            "{file?.manufacturer} · {file?.model}" will be removed from your library. Projects that reference it will
            keep their snapshot of the values.
          </Dialog.Description>
          <div className="ws-dialog__actions">
            <button type="button" className="btn btn--secondary" onClick={onClose}>
              Keep
            </button>
            <button type="button" className="btn ws-btn--danger" onClick={() => file && onConfirm(file)}>
              Delete {noun}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
