// The inverter picker of the Energy modeling tab: lists the OND files of the design mode's
// topology; choosing one fills Pnom and efficiency; a chosen file of the other topology is flagged.
import { useMemo } from "react";
import { useFormContext, useWatch } from "react-hook-form";
import { topologyOf, type DesignMode, type LayoutParams } from "../layoutParams";
import { applyWrites } from "./applyWrites";
import {
  chooseInverter,
  clearInverter,
  inverterEmptyText,
  inverterEntries,
  inverterHelp,
  inverterPinnedNote,
  topologyMismatchWarning,
} from "./entries";
import { HardwarePicker } from "./HardwarePicker";
import { useInverterFiles } from "./useHardwareFiles";

export function InverterPicker() {
  const { setValue } = useFormContext<LayoutParams>();
  const chosenId = useWatch<LayoutParams, "inverter_file_id">({ name: "inverter_file_id" });
  const mode = (useWatch<LayoutParams, "design_mode">({ name: "design_mode" }) ?? "string_inverter") as DesignMode;
  const files = useInverterFiles();
  const entries = useMemo(() => inverterEntries(files.data ?? [], mode, chosenId), [files.data, mode, chosenId]);
  const ok = (files.data ?? []).filter((f) => f.parseStatus === "OK");
  const chosenFile = chosenId ? files.data?.find((f) => f.id === chosenId) : undefined;
  const chosenEntry = chosenId ? entries.find((e) => e.id === chosenId) : undefined;
  const mismatch = chosenFile !== undefined && chosenFile.topology !== topologyOf(mode);
  return (
    <div className="pf-picker-block">
      <HardwarePicker
        label="Inverter file"
        entries={entries}
        chosen={
          chosenId
            ? (chosenEntry ?? {
                title: chosenFile ? `${chosenFile.manufacturer}  ${chosenFile.model}`.trim() : chosenId,
              })
            : null
        }
        placeholder="Select an inverter from your library…"
        searchPlaceholder="Search by manufacturer, model, power…"
        emptyText={inverterEmptyText(
          {
            loading: files.isPending,
            failed: files.isError,
            total: ok.length,
            ofTopology: ok.filter((f) => f.topology === topologyOf(mode)).length,
          },
          mode,
        )}
        onChoose={(id) => applyWrites(setValue, chooseInverter(id, files.data))}
        onClear={() => applyWrites(setValue, clearInverter())}
      />
      <p className="pf-help">{inverterHelp(mode)}</p>
      {mismatch && chosenFile && (
        <p className="pf-note pf-note--warning" role="status">
          {topologyMismatchWarning(chosenFile.topology, mode)}
        </p>
      )}
      {!mismatch && chosenFile && <p className="pf-note">{inverterPinnedNote(chosenFile)}</p>}
    </div>
  );
}

/** True while a chosen OND of the right topology pins the efficiency field. */
export function useInverterPinned(): boolean {
  const chosenId = useWatch<LayoutParams, "inverter_file_id">({ name: "inverter_file_id" });
  const mode = (useWatch<LayoutParams, "design_mode">({ name: "design_mode" }) ?? "string_inverter") as DesignMode;
  const files = useInverterFiles();
  if (!chosenId) return false;
  const file = files.data?.find((f) => f.id === chosenId);
  return !file || file.topology === topologyOf(mode);
}
