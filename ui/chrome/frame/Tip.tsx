// A tooltip on one element; the delay is the signed-in window's provider's (TOOLTIP_DELAY_MS).
// Other props (a ref, handlers of an outer trigger that renders it as its child) go on to the element.
import { Tooltip } from "radix-ui";
import type { ComponentProps, ReactElement } from "react";

export function Tip({
  text,
  children,
  ...rest
}: { text: string; children: ReactElement } & ComponentProps<typeof Tooltip.Trigger>) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild {...rest}>
        {children}
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" sideOffset={6}>
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
