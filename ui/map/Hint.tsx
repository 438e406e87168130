import { Tooltip } from "radix-ui";
import type { ReactElement } from "react";

/**
 * A tooltip around one control. Disabled buttons receive no pointer events, so the trigger is a
 * wrapper element that stays hoverable and focusable whatever the control's state.
 */
export function Hint({ text, children }: { text: string; children: ReactElement }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <span className="tx-hint-trigger">{children}</span>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tx-map-tooltip" sideOffset={6}>
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
