// The rename and delete dialogs of the projects list and the tab context menu.
import { Dialog } from "radix-ui";
import { useEffect, useState } from "react";
import { create } from "zustand";
import { messageOf } from "../../core/api/errors";
import {
  canSaveName,
  deleteConfirmed,
  tooLong,
  TOO_LONG_TEXT,
  useDeleteProject,
  useRenameProject,
} from "./projectMutations";

export interface ProjectRef {
  id: string;
  name: string;
}

export function RenameProjectDialog({ project, onClose }: { project: ProjectRef | null; onClose: () => void }) {
  const rename = useRenameProject();
  const [text, setText] = useState("");
  useEffect(() => {
    if (project) setText(project.name);
    rename.reset();
  }, [project?.id]); // eslint-disable-line react-hooks/exhaustive-deps
  const close = () => {
    rename.reset();
    onClose();
  };
  const enabled = !!project && canSaveName(text, project.name, rename.isPending);
  const save = () => {
    if (!project || !enabled) return;
    rename.mutate({ projectId: project.id, name: text.trim() }, { onSuccess: close });
  };
  return (
    <Dialog.Root open={!!project} onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-dialog-overlay" />
        <Dialog.Content className="ws-dialog" style={{ width: 420 }}>
          <Dialog.Title className="ws-dialog__title">Rename project</Dialog.Title>
          <Dialog.Description className="ws-dialog__text">
            Rename {project?.name} to a new name. Up to 200 characters.
          </Dialog.Description>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              save();
            }}
          >
            <label className="ws-field">
              <span className="ws-field__label">New name</span>
              <input
                className="ws-input"
                value={text}
                maxLength={250}
                autoFocus
                onChange={(e) => setText(e.target.value)}
              />
            </label>
            {tooLong(text) && <p className="ws-field__note">{TOO_LONG_TEXT}</p>}
            {rename.isError && (
              <p className="ws-field__error" role="alert">
                {messageOf(rename.error)}
              </p>
            )}
            <div className="ws-dialog__actions">
              <button type="button" className="btn btn--secondary" onClick={close}>
                Cancel
              </button>
              <button type="submit" className="btn btn--primary" disabled={!enabled}>
                {rename.isPending ? "Renaming…" : "Save"}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function DeleteProjectDialog({ project, onClose }: { project: ProjectRef | null; onClose: () => void }) {
  const remove = useDeleteProject();
  const [text, setText] = useState("");
  useEffect(() => {
    setText("");
    remove.reset();
  }, [project?.id]); // eslint-disable-line react-hooks/exhaustive-deps
  const enabled = deleteConfirmed(text) && !remove.isPending;
  const close = () => {
    remove.reset();
    onClose();
  };
  return (
    <Dialog.Root open={!!project} onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-dialog-overlay" />
        <Dialog.Content className="ws-dialog" style={{ width: 420 }}>
          <Dialog.Title className="ws-dialog__title">Delete project</Dialog.Title>
          <Dialog.Description asChild>
            <div className="ws-dialog__text">
              <p>Delete {project?.name}? This soft-deletes the project and all its runs.</p>
              <p>You can't undo this from inside the app.</p>
            </div>
          </Dialog.Description>
          <form
            onSubmit={(e) => {
              e.preventDefault();
              if (project && enabled) remove.mutate(project.id, { onSuccess: close });
            }}
          >
            <label className="ws-field">
              <span className="ws-field__label">Type delete to confirm</span>
              <input
                className="ws-input"
                placeholder="delete"
                value={text}
                autoFocus
                onChange={(e) => setText(e.target.value)}
              />
            </label>
            {remove.isError && (
              <p className="ws-field__error" role="alert">
                {messageOf(remove.error)}
              </p>
            )}
            <div className="ws-dialog__actions">
              <button type="button" className="btn btn--secondary" onClick={close}>
                Cancel
              </button>
              <button type="submit" className="btn ws-btn--danger" disabled={!enabled}>
                {remove.isPending ? "Deleting…" : "Delete"}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** One place for the two dialogs, opened from the list and the tab strip. */
interface ProjectDialogsState {
  renaming: ProjectRef | null;
  deleting: ProjectRef | null;
  openRename: (p: ProjectRef) => void;
  openDelete: (p: ProjectRef) => void;
  close: () => void;
}
export const useProjectDialogs = create<ProjectDialogsState>((set) => ({
  renaming: null,
  deleting: null,
  openRename: (renaming) => set({ renaming, deleting: null }),
  openDelete: (deleting) => set({ deleting, renaming: null }),
  close: () => set({ renaming: null, deleting: null }),
}));

export function ProjectDialogs() {
  const { renaming, deleting, close } = useProjectDialogs();
  return (
    <>
      <RenameProjectDialog project={renaming} onClose={close} />
      <DeleteProjectDialog project={deleting} onClose={close} />
    </>
  );
}
