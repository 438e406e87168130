// A tooltip on one element; the delay is the signed-in window's provider's (TOOLTIP_DELAY_MS).
import { Tooltip } from "radix-ui";
import type { ReactElement } from "react";

export function Tip({ text, children }: { text: string; children: ReactElement }) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={6}>
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
