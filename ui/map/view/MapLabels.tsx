import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import type { MapLibreMap } from "./maplibreRenderer";
import type { MapLabel } from "./types";

interface Props {
  map: MapLibreMap | null;
  labels: readonly MapLabel[];
  kind: "icr" | "la";
}

/**
 * One layer of HTML labels over the map. Positions are written straight into each element's style
 * on every move and zoom event, so the labels follow the map without waiting for a React render.
 */
export function MapLabels({ map, labels, kind }: Props) {
  const elements = useRef<(HTMLDivElement | null)[]>([]);

  const place = useCallback(() => {
    labels.forEach((label, i) => {
      const el = elements.current[i];
      if (!el) return;
      if (!map) {
        el.style.visibility = "hidden";
        return;
      }
      const { x, y } = map.project(label.position);
      el.style.visibility = "";
      el.style.transform = `translate(${x}px, ${y}px) translate(-50%, -50%)`;
    });
  }, [map, labels]);

  useLayoutEffect(place, [place]);

  useEffect(() => {
    if (!map) return;
    const events = ["move", "zoom", "resize"] as const;
    for (const e of events) map.on(e, place);
    return () => {
      for (const e of events) map.off(e, place);
    };
  }, [map, place]);

  if (labels.length === 0) return null;
  return (
    <div className={`tx-map-labels tx-map-labels--${kind}`} data-testid={`map-labels-${kind}`}>
      {labels.map((label, i) => (
        <div
          key={i}
          className="tx-map-label"
          ref={(el) => {
            elements.current[i] = el;
          }}
        >
          {label.text}
        </div>
      ))}
    </div>
  );
}
