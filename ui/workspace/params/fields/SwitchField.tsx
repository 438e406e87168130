// A boolean shown as a switch beside its label.
import { Switch } from "radix-ui";
import { useId } from "react";

export function SwitchRow({
  label,
  checked,
  onCheckedChange,
  disabled,
  ariaLabel,
}: {
  label: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
  ariaLabel?: string;
}) {
  const id = useId();
  return (
    <div className="pf-field">
      <div className="pf-field__row">
        <label className="pf-field__label" htmlFor={id}>
          {label}
        </label>
        <Switch.Root
          id={id}
          className="pf-switch"
          checked={checked}
          onCheckedChange={onCheckedChange}
          disabled={disabled}
          aria-label={ariaLabel}
        >
          <Switch.Thumb className="pf-switch__thumb" />
        </Switch.Root>
      </div>
    </div>
  );
}
