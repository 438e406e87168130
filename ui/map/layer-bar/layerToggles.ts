// What each layer-bar toggle says and whether it can be used, from what the selected run holds.

export interface LayoutAvailability {
  /** The selected run has a layout result. */
  hasLayoutResult: boolean;
  /** Some plot of that result has an AC cable run. */
  hasCables: boolean;
  /** Some plot of that result has a lightning arrester. */
  hasLas: boolean;
}

export interface ToggleState {
  label: string;
  disabled: boolean;
  tooltip: string;
}

function toggle(label: string, on: boolean, disabledReason: string | null): ToggleState {
  if (disabledReason) return { label, disabled: true, tooltip: disabledReason };
  return { label, disabled: false, tooltip: `${on ? "Hide" : "Show"} ${label.toLowerCase()}` };
}

export function cableTrenchToggle(a: LayoutAvailability, on: boolean): ToggleState {
  const reason = !a.hasLayoutResult
    ? "Generate a layout to toggle cable trenches."
    : !a.hasCables
      ? "This run was generated without cable trench. Re-run with cable trench enabled to use this layer."
      : null;
  return toggle("Cable trench", on, reason);
}

export function lightningArrestersToggle(a: LayoutAvailability, on: boolean): ToggleState {
  const reason = !a.hasLayoutResult
    ? "Generate a layout to toggle lightning arresters."
    : !a.hasLas
      ? "This run was generated without lightning arresters. Re-run with lightning arresters enabled to use this layer."
      : null;
  return toggle("Lightning arresters", on, reason);
}
