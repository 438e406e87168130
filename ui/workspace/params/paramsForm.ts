// The parameter form of one loaded project: created with the selected run's params (or the
// defaults), reset when another run is selected and its params validate, mirrored into the status
// store on every change. Edits live only here; nothing is stored.
import { useEffect, useMemo, useRef, useState } from "react";
import { useForm, type UseFormReturn } from "react-hook-form";
import { useInspectorRunBinding, type ParamsFormActions, type SelectedRunParams } from "./inspectorBinding";
import { publishLayoutFormStatus, statusOf } from "./layoutFormStatus";
import { defaultLayoutParams, layoutParamsSchema, parseRunParams, type LayoutParams } from "./layoutParams";
import { isValidLayoutParams, layoutParamsResolver } from "./resolver";

/** The form's values for validated params: absent energy members stay absent (empty fields). */
export function formValuesOf(params: LayoutParams): LayoutParams {
  return {
    ...params,
    energy: { ...(params.energy ?? {}) },
    module_file_id: params.module_file_id ?? null,
    inverter_file_id: params.inverter_file_id ?? null,
  };
}

/** The values of a selected run when they validate; otherwise null and a warning with the details. */
export function loadableRunValues(run: SelectedRunParams): LayoutParams | null {
  const parsed = parseRunParams(run.params);
  if (parsed.ok) return formValuesOf(parsed.params);
  console.warn(`[params] run ${run.runId} has params that fail validation; the form is left as it is:`, parsed.issues);
  return null;
}

function publishStatusOf(values: unknown): void {
  publishLayoutFormStatus(statusOf((values ?? {}) as Partial<LayoutParams>, !isValidLayoutParams(values)));
}

export function useLayoutParamsForm(projectId: string): {
  form: UseFormReturn<LayoutParams>;
  actions: ParamsFormActions;
} {
  const selected = useInspectorRunBinding((b) => b.useSelectedRun)(projectId);
  const loadedRunId = useRef<string | null>(null);

  const [initialValues] = useState(() => {
    const fromRun = selected && loadableRunValues(selected);
    loadedRunId.current = selected?.runId ?? null;
    return fromRun ?? defaultLayoutParams();
  });
  const form = useForm<LayoutParams>({
    mode: "onChange",
    resolver: layoutParamsResolver,
    defaultValues: initialValues,
  });

  // Another selected run: its params replace the edits when they validate.
  const runId = selected?.runId ?? null;
  const selectedRef = useRef(selected);
  selectedRef.current = selected;
  useEffect(() => {
    const run = selectedRef.current;
    if (!run || run.runId === loadedRunId.current) return;
    loadedRunId.current = run.runId;
    const values = loadableRunValues(run);
    if (values) {
      form.reset(values);
      publishStatusOf(values);
    }
  }, [runId, form]);

  // The status store follows every change, resets included.
  useEffect(() => {
    publishStatusOf(form.getValues());
    const sub = form.watch((values) => publishStatusOf(values));
    return () => sub.unsubscribe();
  }, [form]);

  const actions = useMemo<ParamsFormActions>(
    () => ({
      resetToDefaults: () => {
        const values = defaultLayoutParams();
        form.reset(values);
        publishStatusOf(values);
      },
      getValidatedParams: async () => {
        await form.trigger();
        const result = layoutParamsSchema.safeParse(form.getValues());
        return result.success ? result.data : null;
      },
    }),
    [form],
  );
  return { form, actions };
}
