// The form's resolver: the whole form is checked against the layout schema and each issue is put
// on its field, where the form shows "Invalid input".
import type { FieldErrors, Resolver } from "react-hook-form";
import { layoutParamsSchema, type LayoutParams } from "./layoutParams";

export const INVALID_INPUT = "Invalid input";

function setError(target: Record<string, unknown>, path: readonly PropertyKey[], type: string): void {
  if (path.length === 0) return;
  let node = target;
  for (const key of path.slice(0, -1)) {
    const k = String(key);
    const next = node[k];
    if (typeof next !== "object" || next === null) node[k] = {};
    node = node[k] as Record<string, unknown>;
  }
  const leaf = String(path[path.length - 1]);
  // The first issue of a member is kept; one text serves every kind of violation.
  if (node[leaf] === undefined) node[leaf] = { type, message: INVALID_INPUT };
}

export const layoutParamsResolver: Resolver<LayoutParams> = async (values) => {
  const result = layoutParamsSchema.safeParse(values);
  if (result.success) return { values: result.data, errors: {} };
  const errors: Record<string, unknown> = {};
  for (const issue of result.error.issues) setError(errors, issue.path, issue.code);
  return { values: {}, errors: errors as FieldErrors<LayoutParams> };
};

/** True when the values pass the schema; the status store's `hasErrors` is its negation. */
export function isValidLayoutParams(values: unknown): boolean {
  return layoutParamsSchema.safeParse(values).success;
}
