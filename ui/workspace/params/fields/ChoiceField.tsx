// A member with a few named values: a toggle group that refuses to deselect the current value.
import { ToggleGroup } from "radix-ui";
import { useController, type FieldPath } from "react-hook-form";
import type { LayoutParams } from "../layoutParams";

export interface Choice {
  value: string;
  label: string;
}

export function ChoiceField({
  name,
  label,
  choices,
}: {
  name: FieldPath<LayoutParams>;
  label: string;
  choices: readonly Choice[];
}) {
  const { field } = useController<LayoutParams>({ name });
  return (
    <div className="pf-field pf-field--stacked">
      <span className="pf-field__label">{label}</span>
      <ToggleGroup.Root
        type="single"
        className="pf-toggle"
        aria-label={label}
        value={String(field.value)}
        onValueChange={(v) => {
          if (v) field.onChange(v);
        }}
      >
        {choices.map((c) => (
          <ToggleGroup.Item key={c.value} value={c.value} className="pf-toggle__item">
            {c.label}
          </ToggleGroup.Item>
        ))}
      </ToggleGroup.Root>
    </div>
  );
}
