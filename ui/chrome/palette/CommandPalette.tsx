// The command palette: a modal list of commands and recent projects with fuzzy filtering.
import { Command } from "cmdk";
import { Dialog, VisuallyHidden } from "radix-ui";
import { shortcutLabel } from "../keys/shortcutLabel";
import { useNavigation } from "../navigation";
import { currentSlots, useWorkspaceSlots } from "../workspaceSlots";
import { recentEntries, scoreEntry } from "./paletteEntries";

export function CommandPalette({ onSignOut }: { onSignOut: () => void }) {
  const open = useNavigation((s) => s.paletteOpen);
  const setOpen = useNavigation((s) => s.setPaletteOpen);
  const useProjectList = useWorkspaceSlots((s) => s.useProjectList);
  const recents = recentEntries(useProjectList());
  const close = () => setOpen(false);

  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <Dialog.Portal>
        <Dialog.Overlay className="palette__overlay" />
        <Dialog.Content className="palette" aria-describedby="palette-description">
          <VisuallyHidden.Root>
            <Dialog.Title>Command palette</Dialog.Title>
            <Dialog.Description id="palette-description">
              Type to search commands, navigate results with the arrow keys, and press Enter to run.
            </Dialog.Description>
          </VisuallyHidden.Root>
          <Command filter={scoreEntry} loop>
            <Command.Input className="palette__input" placeholder="Type a command or search…" />
            <Command.List className="palette__list" label="Command Menu">
              <Command.Empty className="palette__empty">No results.</Command.Empty>
              <Command.Group heading="File" className="palette__group">
                <Entry
                  id="open-kmz"
                  label="Open KMZ…"
                  hint={shortcutLabel("O")}
                  onSelect={() => currentSlots().startKmzImport(close)}
                />
              </Command.Group>
              {recents.length > 0 && (
                <>
                  <Command.Separator className="palette__separator" />
                  <Command.Group heading="Recents" className="palette__group">
                    {recents.map((project) => (
                      <Entry
                        key={project.projectId}
                        id={`project:${project.projectId}`}
                        label={project.name}
                        onSelect={() => {
                          close();
                          currentSlots().openProject(project.projectId);
                        }}
                      />
                    ))}
                  </Command.Group>
                </>
              )}
              <Command.Separator className="palette__separator" />
              <Command.Group heading="Canvas" className="palette__group">
                <Entry
                  id="account"
                  label="Account"
                  onSelect={() => {
                    currentSlots().goHome();
                    useNavigation.getState().setActiveSection("account");
                  }}
                />
                <Entry id="sign-out" label="Sign out" onSelect={onSignOut} />
              </Command.Group>
            </Command.List>
          </Command>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function Entry({ id, label, hint, onSelect }: { id: string; label: string; hint?: string; onSelect: () => void }) {
  return (
    <Command.Item className="palette__item" value={id} keywords={[label]} onSelect={onSelect}>
      <span className="palette__label">{label}</span>
      {hint && <kbd className="palette__hint">{hint}</kbd>}
    </Command.Item>
  );
}
