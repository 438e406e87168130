// Writes what a picker copies into the form, each member validated so stale errors clear.
import type { FieldPath, UseFormSetValue } from "react-hook-form";
import type { LayoutParams } from "../layoutParams";
import type { ParamWrites } from "./entries";

export function applyWrites(setValue: UseFormSetValue<LayoutParams>, writes: ParamWrites): void {
  for (const [path, value] of writes)
    setValue(path as FieldPath<LayoutParams>, value as never, { shouldValidate: true, shouldDirty: true });
}
