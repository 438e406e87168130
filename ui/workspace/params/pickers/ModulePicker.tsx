// The module picker of the Module section: choosing a PAN file fills the module members and μ;
// while one is chosen those fields are pinned.
import { useMemo } from "react";
import { useFormContext, useWatch } from "react-hook-form";
import type { LayoutParams } from "../layoutParams";
import { applyWrites } from "./applyWrites";
import { chooseModule, clearModule, moduleEmptyText, moduleEntries, modulePinnedNote } from "./entries";
import { HardwarePicker } from "./HardwarePicker";
import { useModuleFiles } from "./useHardwareFiles";

export function ModulePicker() {
  const { setValue } = useFormContext<LayoutParams>();
  const chosenId = useWatch<LayoutParams, "module_file_id">({ name: "module_file_id" });
  const files = useModuleFiles();
  const entries = useMemo(() => moduleEntries(files.data ?? []), [files.data]);
  const chosenFile = chosenId ? files.data?.find((f) => f.id === chosenId) : undefined;
  const chosenEntry = chosenId ? entries.find((e) => e.id === chosenId) : undefined;
  return (
    <div className="pf-picker-block">
      <HardwarePicker
        label="Module file"
        entries={entries}
        chosen={
          chosenId
            ? (chosenEntry ?? {
                title: chosenFile ? `${chosenFile.manufacturer}  ${chosenFile.model}`.trim() : chosenId,
              })
            : null
        }
        placeholder="Select a module from your library…"
        searchPlaceholder="Search by manufacturer, model, wattage…"
        emptyText={moduleEmptyText({ loading: files.isPending, failed: files.isError, total: entries.length })}
        onChoose={(id) => applyWrites(setValue, chooseModule(id, files.data))}
        onClear={() => applyWrites(setValue, clearModule())}
      />
      <p className="pf-help">
        Pick a module from your library to auto-fill the fields below, or leave it empty and type custom values.
      </p>
      {chosenId && <p className="pf-note">{modulePinnedNote(chosenFile ?? { manufacturer: "", model: chosenId })}</p>}
    </div>
  );
}
