// The "Plant Layout" tab: mounting, module, table, spacing and tilt, tracker, site and inverter
// sizing, in that order. Hidden members keep their values and are still sent.
import { useWatch } from "react-hook-form";
import { CollapsibleSection } from "../../chrome/sections/CollapsibleSection";
import { BoolField, OverrideField } from "./fields/BoolField";
import { ChoiceField } from "./fields/ChoiceField";
import { NumberField } from "./fields/NumberField";
import { Show } from "./fields/Show";
import type { LayoutParams } from "./layoutParams";
import { ModulePicker } from "./pickers/ModulePicker";

const ORIENTATION_CHOICES = [
  { value: "portrait", label: "Portrait" },
  { value: "landscape", label: "Landscape" },
] as const;

const isFixedTilt = (v: unknown) => v !== "single_axis_tracker";
const isTracker = (v: unknown) => v === "single_axis_tracker";
const isOn = (v: unknown) => v !== null && v !== undefined && v !== false;
const isCentral = (v: unknown) => v === "central_inverter";

function Section({
  projectId,
  sectionKey,
  title,
  expanded,
  children,
}: {
  projectId: string;
  sectionKey: string;
  title: string;
  expanded: boolean;
  children: React.ReactNode;
}) {
  return (
    <CollapsibleSection
      collapsible
      persistKey={`layout-panel.section.${sectionKey}`}
      title={title}
      defaultExpanded={expanded}
      projectId={projectId}
    >
      {children}
    </CollapsibleSection>
  );
}

function ModuleFields() {
  const pinned = useWatch<LayoutParams, "module_file_id">({ name: "module_file_id" }) != null;
  return (
    <>
      <NumberField name="module.length" label="Length" unit="m" disabled={pinned} />
      <NumberField name="module.width" label="Width" unit="m" disabled={pinned} />
      <NumberField name="module.wattage" label="Wattage" unit="Wp" disabled={pinned} />
      <BoolField name="module.is_bifacial" label="Bifacial" disabled={pinned} />
      <Show when="module.is_bifacial" is={(v) => v === true}>
        <NumberField name="module.bifaciality_factor" label="Bifaciality factor (φ)" disabled={pinned} />
      </Show>
    </>
  );
}

function StringsField() {
  const mode = useWatch<LayoutParams, "design_mode">({ name: "design_mode" });
  return (
    <NumberField
      name="max_strings_per_inverter"
      label={isCentral(mode) ? "Number of strings per SMB" : "Number of strings per inverter"}
    />
  );
}

export function LayoutTab({ projectId }: { projectId: string }) {
  return (
    <>
      <Section projectId={projectId} sectionKey="mounting" title="Mounting" expanded>
        <ChoiceField
          name="design_type"
          label="Mounting type"
          choices={[
            { value: "fixed_tilt", label: "Fixed-tilt" },
            { value: "single_axis_tracker", label: "Single-axis tracker" },
          ]}
        />
      </Section>
      <Section projectId={projectId} sectionKey="module" title="Module" expanded={false}>
        <ModulePicker />
        <ModuleFields />
      </Section>
      <Show when="design_type" is={isFixedTilt}>
        <Section projectId={projectId} sectionKey="table" title="Table" expanded={false}>
          <ChoiceField name="table.orientation" label="Orientation" choices={ORIENTATION_CHOICES} />
          <NumberField name="table.modules_in_row" label="Modules per row" />
          <NumberField name="table.rows_per_table" label="Rows per table" />
          <NumberField name="table_gap_ew" label="Gap between tables" unit="m" />
        </Section>
        <Section projectId={projectId} sectionKey="spacing" title="Spacing & tilt" expanded={false}>
          <OverrideField name="tilt_angle" label="Override tilt" startValue={20} />
          <Show when="tilt_angle" is={isOn}>
            <NumberField name="tilt_angle" label="Tilt angle" unit="°" />
          </Show>
          <OverrideField name="row_spacing" label="Override row pitch" startValue={7} />
          <Show when="row_spacing" is={isOn}>
            <NumberField name="row_spacing" label="Row pitch" unit="m" />
          </Show>
        </Section>
      </Show>
      <Show when="design_type" is={isTracker}>
        <Section projectId={projectId} sectionKey="tracker" title="Tracker" expanded>
          <ChoiceField name="tracker_orientation" label="Orientation" choices={ORIENTATION_CHOICES} />
          <NumberField name="tracker_modules_across" label="Modules across (E-W)" />
          <NumberField name="tracker_strings_per_tracker" label="Strings per tracker" />
          <NumberField name="tracker_modules_per_string" label="Modules per string" />
          <NumberField name="tracker_pitch_ew_m" label="E-W pitch" unit="m" />
          <NumberField name="tracker_ns_gap_m" label="N-S gap" unit="m" />
          <NumberField name="tracker_max_angle_deg" label="Max rotation angle" unit="°" />
          <NumberField name="tracker_height_m" label="Hub height" unit="m" />
        </Section>
      </Show>
      <Section projectId={projectId} sectionKey="site" title="Site" expanded={false}>
        <NumberField name="perimeter_road_width" label="Perimeter road width" unit="m" />
        <NumberField name="la_radius" label="LA protection radius" unit="m" />
        <NumberField name="icr_block_mwp" label="ICR block size" unit="MWp" />
        <BoolField
          name="optimize_placement"
          label="Maximize placement"
          ariaLabel="Maximize placement — boundary-hugging packing"
        />
      </Section>
      <Section projectId={projectId} sectionKey="inverter" title="Inverter sizing" expanded={false}>
        <ChoiceField
          name="design_mode"
          label="Design mode"
          choices={[
            { value: "string_inverter", label: "String inverter" },
            { value: "central_inverter", label: "Central inverter" },
          ]}
        />
        <StringsField />
        <Show when="design_mode" is={isCentral}>
          <NumberField name="max_smb_per_central_inv" label="Number of SMB per central inv." />
        </Show>
        <BoolField name="enable_cable_calc" label="Calculate cable trench" />
      </Section>
    </>
  );
}
