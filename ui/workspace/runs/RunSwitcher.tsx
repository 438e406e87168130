// The run switcher of the outputs panel's header: the selected run's number, and a menu of every
// run, newest first.
import { ChevronDown, Loader2 } from "lucide-react";
import { DropdownMenu } from "radix-ui";
import type { RunSummary } from "../../core/schemas/projects";
import { selectRun } from "./selectedRun";
import { StatusPill } from "./StatusPill";
import { runNumbers } from "./runText";

export const newestFirst = (runs: readonly RunSummary[]) =>
  [...runs].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));

export function RunSwitcher({
  projectId,
  runs,
  selectedRunId,
  generating,
}: {
  projectId: string;
  runs: readonly RunSummary[];
  selectedRunId: string | null;
  generating: boolean;
}) {
  if (generating) {
    return (
      <span className="rp-switcher rp-switcher--busy" role="status">
        <Loader2 size={14} className="ws-spin" aria-hidden /> Generating layout
      </span>
    );
  }
  if (runs.length === 0) return null;
  const numbers = runNumbers(runs);
  const selected = selectedRunId !== null ? numbers.get(selectedRunId) : undefined;
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <button type="button" className="rp-switcher">
          Run #{selected ?? "?"} <ChevronDown size={12} aria-hidden />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="rp-menu" align="end" sideOffset={4}>
          {newestFirst(runs).map((run) => (
            <DropdownMenu.Item
              key={run.id}
              className="rp-menu__item"
              data-selected={run.id === selectedRunId || undefined}
              onSelect={() => selectRun(projectId, run.id)}
            >
              <span>Run #{numbers.get(run.id)}</span>
              <StatusPill status={run.status} />
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
