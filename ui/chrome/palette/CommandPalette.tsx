// The command palette: a modal list of commands and recent projects with fuzzy filtering.
import { Command } from "cmdk";
import { Dialog, VisuallyHidden } from "radix-ui";
import { Fragment, useState } from "react";
import { shortcutLabel } from "../keys/shortcutLabel";
import { useNavigation } from "../navigation";
import { currentSlots, useWorkspaceSlots, type RecentProject } from "../workspaceSlots";
import { orderGroups, recentEntries, scoreEntry, type PaletteGroup } from "./paletteEntries";

export function CommandPalette({ onSignOut }: { onSignOut: () => void }) {
  const open = useNavigation((s) => s.paletteOpen);
  const setOpen = useNavigation((s) => s.setPaletteOpen);
  const useProjectList = useWorkspaceSlots((s) => s.useProjectList);
  const projects = useProjectList();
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
          <PaletteBody projects={projects} onSignOut={onSignOut} close={() => setOpen(false)} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** Mounted while the palette is open, so every opening starts with an empty search. */
function PaletteBody({
  projects,
  onSignOut,
  close,
}: {
  projects: readonly RecentProject[];
  onSignOut: () => void;
  close: () => void;
}) {
  const [search, setSearch] = useState("");
  const groups: PaletteGroup[] = [
    {
      heading: "File",
      entries: [
        {
          id: "open-kmz",
          label: "Open KMZ…",
          hint: shortcutLabel("O"),
          run: () => currentSlots().startKmzImport(close),
        },
      ],
    },
    {
      heading: "Recents",
      entries: recentEntries(projects).map((project) => ({
        id: `project:${project.projectId}`,
        label: project.name,
        run: () => {
          close();
          currentSlots().openProject(project.projectId);
        },
      })),
    },
    {
      heading: "Canvas",
      entries: [
        {
          id: "account",
          label: "Account",
          run: () => {
            currentSlots().goHome();
            useNavigation.getState().setActiveSection("account");
          },
        },
        { id: "sign-out", label: "Sign out", run: onSignOut },
      ],
    },
  ];
  const shown = orderGroups(groups, search);
  return (
    <Command filter={scoreEntry} loop>
      <Command.Input
        className="palette__input"
        placeholder="Type a command or search…"
        value={search}
        onValueChange={setSearch}
      />
      <Command.List className="palette__list" label="Command Menu">
        <Command.Empty className="palette__empty">No results.</Command.Empty>
        {shown.map((group, index) => (
          <Fragment key={group.heading}>
            {/* Kept while searching: the groups still shown stay apart. */}
            {index > 0 && <Command.Separator className="palette__separator" alwaysRender />}
            <Command.Group heading={group.heading} className="palette__group">
              {group.entries.map((entry) => (
                <Command.Item
                  key={entry.id}
                  className="palette__item"
                  value={entry.id}
                  keywords={[entry.label]}
                  onSelect={entry.run}
                >
                  <span className="palette__label">{entry.label}</span>
                  {entry.hint && <kbd className="palette__hint">{entry.hint}</kbd>}
                </Command.Item>
              ))}
            </Command.Group>
          </Fragment>
        ))}
      </Command.List>
    </Command>
  );
}
