import { useEffect, useRef, type MouseEvent as ReactMouseEvent } from "react";
import { MAX_BODY_HEIGHT_PX, MIN_BODY_HEIGHT_PX } from "./outputsPanelStore";

interface Props {
  height: number;
  /** Receives the dragged height; the store clamps it. */
  onHeightChange: (height: number) => void;
  onDraggingChange?: (dragging: boolean) => void;
}

/**
 * The strip above the panel's header. Dragging it up enlarges the body by the distance moved; while
 * the button is held the whole page shows the vertical-resize cursor and text selection is off.
 */
export function ResizeHandle({ height, onHeightChange, onDraggingChange }: Props) {
  const stopDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => stopDrag.current?.(), []);

  const onMouseDown = (e: ReactMouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const startY = e.clientY;
    const startHeight = height;
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = "ns-resize";
    body.userSelect = "none";
    onDraggingChange?.(true);

    const move = (ev: MouseEvent) => onHeightChange(startHeight + (startY - ev.clientY));
    const up = () => stop();
    const stop = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
      stopDrag.current = null;
      onDraggingChange?.(false);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
    stopDrag.current = stop;
  };

  return (
    <div
      className="tx-outputs-panel__handle"
      role="separator"
      aria-orientation="horizontal"
      aria-label="Resize outputs panel"
      aria-valuemin={MIN_BODY_HEIGHT_PX}
      aria-valuemax={MAX_BODY_HEIGHT_PX}
      aria-valuenow={height}
      onMouseDown={onMouseDown}
    />
  );
}
