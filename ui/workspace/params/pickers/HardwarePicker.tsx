// The shared look of the module and inverter pickers: a button showing the chosen file (or the
// placeholder) that opens a searchable list in a popover, and a button clearing the choice.
import { Command } from "cmdk";
import { ChevronsUpDown, X } from "lucide-react";
import { Popover } from "radix-ui";
import { useMemo, useState } from "react";
import { groupEntries, matches, type PickerEntry } from "./entries";

export interface HardwarePickerProps {
  label: string;
  entries: readonly PickerEntry[];
  chosen: { title: string; secondLine?: string } | null;
  placeholder: string;
  searchPlaceholder: string;
  /** The text shown when nothing is listed, given how many entries match the search. */
  emptyText: string;
  onChoose: (id: string) => void;
  onClear: () => void;
}

export function HardwarePicker(props: HardwarePickerProps) {
  const [open, setOpen] = useState(false);
  return (
    <div className="pf-picker">
      <Popover.Root open={open} onOpenChange={setOpen}>
        <div className="pf-picker__row">
          <Popover.Trigger asChild>
            <button
              type="button"
              className="pf-picker__trigger"
              aria-label={props.label}
              data-chosen={props.chosen ? "true" : undefined}
            >
              {props.chosen ? (
                <span className="pf-picker__chosen">
                  <span className="pf-picker__title">{props.chosen.title}</span>
                  {props.chosen.secondLine && <span className="pf-picker__second">{props.chosen.secondLine}</span>}
                </span>
              ) : (
                <span className="pf-picker__placeholder">{props.placeholder}</span>
              )}
              <ChevronsUpDown size={14} aria-hidden="true" />
            </button>
          </Popover.Trigger>
          {props.chosen && (
            <button
              type="button"
              className="pf-picker__clear"
              aria-label={`Clear ${props.label.toLowerCase()}`}
              onClick={props.onClear}
            >
              <X size={14} aria-hidden="true" />
            </button>
          )}
        </div>
        <Popover.Portal>
          <Popover.Content className="pf-picker__popover" align="start" sideOffset={4}>
            <PickerList
              {...props}
              onChoose={(id) => {
                props.onChoose(id);
                setOpen(false);
              }}
            />
          </Popover.Content>
        </Popover.Portal>
      </Popover.Root>
    </div>
  );
}

/** Mounted while open, so every opening starts with an empty search. */
function PickerList({ entries, searchPlaceholder, emptyText, onChoose, label }: HardwarePickerProps) {
  const [search, setSearch] = useState("");
  const groups = useMemo(() => groupEntries(entries.filter((e) => matches(e, search))), [entries, search]);
  return (
    <Command shouldFilter={false} label={label} className="pf-picker__command">
      <Command.Input
        className="pf-picker__search"
        placeholder={searchPlaceholder}
        value={search}
        onValueChange={setSearch}
      />
      <Command.List className="pf-picker__list">
        {groups.length === 0 && <div className="pf-picker__empty">{emptyText}</div>}
        {groups.map((g, i) => (
          <Command.Group key={g.heading ?? `group-${i}`} heading={g.heading ?? undefined} className="pf-picker__group">
            {g.entries.map((e) => (
              <Command.Item key={e.id} value={e.id} onSelect={() => onChoose(e.id)} className="pf-picker__item">
                <span className="pf-picker__title">{e.title}</span>
                <span className="pf-picker__second">{e.secondLine}</span>
              </Command.Item>
            ))}
          </Command.Group>
        ))}
      </Command.List>
    </Command>
  );
}
