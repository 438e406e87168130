// A numeric member. The text typed is kept as typed; the form holds its number, NaN while the
// field is empty or not a number (the schema refuses it), and null/undefined are shown empty.
// Only this field re-renders while the user types in it.
import { useId, useState } from "react";
import { useController, type FieldPath } from "react-hook-form";
import type { LayoutParams } from "../layoutParams";
import { FieldRow } from "./FieldRow";

export interface NumberFieldProps {
  name: FieldPath<LayoutParams>;
  label: string;
  unit?: string;
  /** Input limits: only the energy fields carry them; without a step any value in range is a step. */
  limits?: { min: number; max: number; step?: number };
  disabled?: boolean;
}

function textOf(value: unknown): string {
  return typeof value === "number" && Number.isFinite(value) ? String(value) : "";
}

export function NumberField({ name, label, unit, limits, disabled }: NumberFieldProps) {
  const id = useId();
  const { field, fieldState } = useController<LayoutParams>({ name });
  const value = field.value as number | null | undefined;
  const [text, setText] = useState(() => textOf(value));
  // A value set from outside (a reset, a picker, an override switch) replaces the text typed.
  const shown = Object.is(parseText(text), value) || (text === "" && !isFiniteNumber(value)) ? text : textOf(value);
  return (
    <FieldRow label={label} htmlFor={id} unit={unit} error={fieldState.error?.message}>
      <input
        id={id}
        ref={field.ref}
        name={field.name}
        className="pf-input"
        type="number"
        inputMode="decimal"
        min={limits?.min}
        max={limits?.max}
        step={limits ? (limits.step ?? "any") : undefined}
        value={shown}
        disabled={disabled}
        aria-invalid={fieldState.invalid || undefined}
        onChange={(e) => {
          setText(e.target.value);
          field.onChange(parseText(e.target.value));
        }}
        onBlur={field.onBlur}
      />
    </FieldRow>
  );
}

function isFiniteNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

function parseText(text: string): number {
  return text.trim() === "" ? Number.NaN : Number(text);
}
