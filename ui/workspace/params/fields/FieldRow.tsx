// One row of the form: the label on the left, the 150 px control with its unit on the right, the
// error underneath.
import type { ReactNode } from "react";

export function FieldRow({
  label,
  htmlFor,
  unit,
  error,
  children,
}: {
  label: ReactNode;
  htmlFor?: string;
  unit?: string;
  error?: string;
  children: ReactNode;
}) {
  return (
    <div className="pf-field" data-invalid={error ? "true" : undefined}>
      <div className="pf-field__row">
        <label className="pf-field__label" htmlFor={htmlFor}>
          {label}
        </label>
        <div className="pf-field__control">
          {children}
          {unit && <span className="pf-field__unit">{unit}</span>}
        </div>
      </div>
      {error && (
        <div className="pf-field__error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}
