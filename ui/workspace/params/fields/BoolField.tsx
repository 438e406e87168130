// A boolean member as a switch.
import { useController, type FieldPath } from "react-hook-form";
import type { LayoutParams } from "../layoutParams";
import { SwitchRow } from "./SwitchField";

export function BoolField({
  name,
  label,
  ariaLabel,
  disabled,
}: {
  name: FieldPath<LayoutParams>;
  label: string;
  ariaLabel?: string;
  disabled?: boolean;
}) {
  const { field } = useController<LayoutParams>({ name });
  return (
    <SwitchRow
      label={label}
      ariaLabel={ariaLabel}
      checked={field.value === true}
      onCheckedChange={field.onChange}
      disabled={disabled}
    />
  );
}

/**
 * A switch that hands a member to the engine (off: null) or to the user (on: a starting value);
 * the member's field is shown only while it is on.
 */
export function OverrideField({
  name,
  label,
  startValue,
}: {
  name: "tilt_angle" | "row_spacing";
  label: string;
  startValue: number;
}) {
  const { field } = useController<LayoutParams>({ name });
  return (
    <SwitchRow
      label={label}
      checked={field.value !== null && field.value !== undefined}
      onCheckedChange={(on) => field.onChange(on ? startValue : null)}
    />
  );
}
