// The "Energy modeling" tab: climate and weather, inverter, system losses, performance and
// lifetime, probabilistic analysis. Its inputs carry their range and step as input limits.
import type { ReactNode } from "react";
import { useController } from "react-hook-form";
import { CollapsibleSection } from "../../chrome/sections/CollapsibleSection";
import { SANDIA_MOUNTINGS } from "./energy/thermal";
import { ThermalEstimateBox } from "./energy/ThermalEstimateBox";
import { WeatherSource } from "./energy/WeatherSource";
import { FieldRow } from "./fields/FieldRow";
import { NumberField } from "./fields/NumberField";
import { ENERGY_LIMITS, type EnergyNumberMember, type LayoutParams } from "./layoutParams";
import { InverterPicker, useInverterPinned } from "./pickers/InverterPicker";

function Section({
  projectId,
  sectionKey,
  title,
  children,
}: {
  projectId: string;
  sectionKey: string;
  title: string;
  children: ReactNode;
}) {
  return (
    <CollapsibleSection
      collapsible
      persistKey={`energy-panel.section.${sectionKey}`}
      title={title}
      defaultExpanded={false}
      projectId={projectId}
    >
      {children}
    </CollapsibleSection>
  );
}

function EnergyField({
  member,
  label,
  unit,
  disabled,
}: {
  member: EnergyNumberMember;
  label: string;
  unit?: string;
  disabled?: boolean;
}) {
  return (
    <NumberField
      name={`energy.${member}`}
      label={label}
      unit={unit}
      limits={ENERGY_LIMITS[member]}
      disabled={disabled}
    />
  );
}

function MountingTypeField() {
  const { field, fieldState } = useController<LayoutParams, "energy.sandia_mounting_type">({
    name: "energy.sandia_mounting_type",
  });
  return (
    <FieldRow label="Mounting type" htmlFor="pf-sandia-mounting" error={fieldState.error?.message}>
      <select
        id="pf-sandia-mounting"
        className="pf-input pf-select"
        value={field.value ?? ""}
        onChange={(e) => field.onChange(e.target.value)}
        ref={field.ref}
      >
        {field.value === undefined && <option value="" disabled />}
        {SANDIA_MOUNTINGS.map((m) => (
          <option key={m.type} value={m.type}>
            {m.label}
          </option>
        ))}
      </select>
    </FieldRow>
  );
}

function InverterEfficiencyField() {
  const pinned = useInverterPinned();
  return <EnergyField member="inverter_efficiency_pct" label="Inverter efficiency (η)" unit="%" disabled={pinned} />;
}

export function EnergyTab({ projectId }: { projectId: string }) {
  return (
    <>
      <Section projectId={projectId} sectionKey="site-climate" title="Site & Climate">
        <EnergyField member="ambient_temp_avg_c" label="Avg. ambient temp." unit="°C" />
        <MountingTypeField />
        <EnergyField member="sandia_wind_speed_m_s" label="Avg. wind speed" unit="m/s" />
        <p className="pf-help">
          Wind speed at 10 m anemometer height (per SAPM model convention). Typical sources: NASA POWER monthly average,
          PVGIS climate data.
        </p>
        <ThermalEstimateBox />
        <EnergyField member="ground_albedo" label="Ground albedo (ρ)" />
        <p className="pf-help">
          Ground reflectivity. Typical: grass 0.20, concrete 0.30, sand 0.40, snow 0.70–0.80. Higher ρ increases
          bifacial rear-side gain (engine's <code>_bifacial_gain</code> branch reads this).
        </p>
        <WeatherSource projectId={projectId} />
      </Section>
      <Section projectId={projectId} sectionKey="inverters" title="Inverter">
        <InverterPicker />
        <InverterEfficiencyField />
      </Section>
      <Section projectId={projectId} sectionKey="system-losses" title="System Losses (PR)">
        <EnergyField member="dc_cable_loss_pct" label="String DC cable losses" unit="%" />
        <EnergyField member="ac_cable_loss_pct" label="AC cable losses (Str. Inv. → ICR)" unit="%" />
        <EnergyField member="soiling_loss_pct" label="Soiling losses" unit="%" />
        <EnergyField member="temperature_loss_pct" label="Temperature losses" unit="%" />
        <EnergyField member="mismatch_loss_pct" label="Module mismatch" unit="%" />
        <EnergyField member="shading_loss_pct" label="Shading losses" unit="%" />
        <EnergyField member="availability_pct" label="Availability" unit="%" />
        <EnergyField member="transformer_loss_pct" label="Transformer losses" unit="%" />
        <EnergyField member="other_loss_pct" label="Other losses" unit="%" />
      </Section>
      <Section projectId={projectId} sectionKey="performance-lifetime" title="Performance & Lifetime">
        <EnergyField member="first_year_degradation_pct" label="1st year degradation" unit="%" />
        <EnergyField member="annual_degradation_pct" label="Annual degradation" unit="%/yr" />
        <EnergyField member="plant_lifetime_years" label="Plant lifetime" unit="yr" />
      </Section>
      <Section projectId={projectId} sectionKey="probabilistic" title="Probabilistic Analysis">
        <EnergyField member="combined_uncertainty_pct" label="Combined uncertainty (1σ)" unit="%" />
        <EnergyField member="p1_exceedance" label="P-value 1 (typically P50)" unit="%" />
        <EnergyField member="p2_exceedance" label="P-value 2 (typically P75)" unit="%" />
        <EnergyField member="p3_exceedance" label="P-value 3 (typically P90)" unit="%" />
      </Section>
    </>
  );
}
