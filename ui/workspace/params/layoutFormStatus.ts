// A small mirror of the parameter form for the panels outside it: the outputs panel labels its
// figures by design type and topology before a result exists; the run control reads whether the
// form has errors and whether cable trenches are computed. The inspector keeps it in step with
// the form at all times (see useFormStatusSync).
import { create } from "zustand";
import { topologyOf, type DesignMode, type DesignType, type LayoutParams } from "./layoutParams";

export interface LayoutFormStatus {
  /** True while any field of either inspector tab is invalid. */
  hasErrors: boolean;
  enableCableCalc: boolean;
  designType: DesignType;
  topology: "STRING" | "CENTRAL";
}

export const INITIAL_LAYOUT_FORM_STATUS: LayoutFormStatus = {
  hasErrors: false,
  enableCableCalc: false,
  designType: "fixed_tilt",
  topology: "STRING",
};

export const useLayoutFormStatus = create<LayoutFormStatus>(() => INITIAL_LAYOUT_FORM_STATUS);

/** The status of a set of form values; `hasErrors` is the caller's validation outcome. */
export function statusOf(
  values: Partial<Pick<LayoutParams, "enable_cable_calc" | "design_type" | "design_mode">>,
  hasErrors: boolean,
): LayoutFormStatus {
  return {
    hasErrors,
    enableCableCalc: values.enable_cable_calc === true,
    designType: values.design_type === "single_axis_tracker" ? "single_axis_tracker" : "fixed_tilt",
    topology: topologyOf((values.design_mode ?? "string_inverter") as DesignMode),
  };
}

/** Publishes a status; readers re-render only when a member actually changed. */
export function publishLayoutFormStatus(next: LayoutFormStatus): void {
  const s = useLayoutFormStatus.getState();
  if (
    s.hasErrors === next.hasErrors &&
    s.enableCableCalc === next.enableCableCalc &&
    s.designType === next.designType &&
    s.topology === next.topology
  )
    return;
  useLayoutFormStatus.setState(next);
}
