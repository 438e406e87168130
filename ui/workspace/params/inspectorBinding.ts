// Where the parameter inspector meets the runs feature: the run control shown in the inspector's
// sticky header, the project's selected run (whose params the form loads) and whether a
// generation is in progress (the form is disabled then). The runs feature registers them once when
// its module loads; until then the header is empty, no run is selected and nothing is generating,
// so either side can be built and tested alone.
import { createContext, useContext, type ComponentType } from "react";
import { create } from "zustand";
import type { LayoutParams } from "./layoutParams";

export interface SelectedRunParams {
  runId: string;
  /** The run's stored params, not yet validated. */
  params: unknown;
}

export interface InspectorRunBinding {
  /** The run control rendered in the inspector's sticky header; rendered inside the form's
   *  react-hook-form FormProvider, so it can useFormContext<LayoutParams>(). */
  Header: ComponentType<{ projectId: string }> | null;
  /** The selected run of the project with its params (unvalidated), or null. A React hook. */
  useSelectedRun: (projectId: string) => SelectedRunParams | null;
  /** True while a generation is in progress for the project (form disabled and dimmed). A hook. */
  useGenerating: (projectId: string) => boolean;
}

export const DEFAULT_INSPECTOR_RUN_BINDING: InspectorRunBinding = {
  Header: null,
  useSelectedRun: () => null,
  useGenerating: () => false,
};

export const useInspectorRunBinding = create<InspectorRunBinding>(() => DEFAULT_INSPECTOR_RUN_BINDING);

/** Fills some of the binding; later registrations override earlier ones member by member. */
export function registerInspectorRunBinding(p: Partial<InspectorRunBinding>): void {
  useInspectorRunBinding.setState(p);
}

export interface ParamsFormActions {
  /** Every member, the energy members included, back to its default. */
  resetToDefaults: () => void;
  /** Validates the whole form (showing the errors); the validated params, or null when invalid. */
  getValidatedParams: () => Promise<LayoutParams | null>;
}

/** Provided by the inspector's form; see ParamsForm. */
export const ParamsFormActionsContext = createContext<ParamsFormActions | null>(null);

/** The form's actions; only inside the inspector's FormProvider. */
export function useParamsFormActions(): ParamsFormActions {
  const actions = useContext(ParamsFormActionsContext);
  if (!actions) throw new Error("useParamsFormActions is used outside the parameter form");
  return actions;
}
