// Small pictures of a site: the table's thumbnail and the settings page's sketch.
import { useMemo, useState } from "react";
import type { BoundaryGeometry, ParsedKmz } from "../../core/schemas/projects";
import { geometryRings, outlineView, siteRings } from "./outline";

export function ProjectThumbnail({
  imageUrl,
  boundary,
}: {
  imageUrl: string | null;
  boundary: BoundaryGeometry | null;
}) {
  const [failed, setFailed] = useState(false);
  const view = useMemo(() => (boundary ? outlineView(geometryRings(boundary), 0.06) : null), [boundary]);
  if (imageUrl && !failed) {
    return (
      <img
        className="ws-thumb"
        src={imageUrl}
        alt=""
        width={48}
        height={36}
        loading="lazy"
        onError={() => setFailed(true)}
      />
    );
  }
  if (boundary && view) {
    return (
      <svg
        className="ws-thumb ws-thumb--outline"
        viewBox={view.viewBox}
        preserveAspectRatio="xMidYMid meet"
        aria-hidden
      >
        {geometryRings(boundary).map((ring, i) => (
          <path
            key={i}
            d={view.path(ring)}
            fill="none"
            stroke="currentColor"
            strokeWidth={1.5}
            vectorEffect="non-scaling-stroke"
          />
        ))}
      </svg>
    );
  }
  return <span className="ws-thumb ws-thumb--empty" aria-hidden />;
}

export function SiteSketch({ parsed }: { parsed: ParsedKmz | null }) {
  const view = useMemo(() => (parsed ? outlineView(siteRings(parsed), 0.04) : null), [parsed]);
  if (!parsed || !view) return <div className="ws-sketch ws-sketch--empty" data-testid="site-sketch-empty" />;
  const b = parsed.boundaries;
  const scaleless = { vectorEffect: "non-scaling-stroke" as const };
  return (
    <svg
      className="ws-sketch"
      viewBox={view.viewBox}
      preserveAspectRatio="xMidYMid meet"
      role="img"
      aria-label="Site sketch"
    >
      {b.map((x, i) => (
        <path key={`f${i}`} d={view.path(x.coords)} fill="var(--accent-default)" fillOpacity={0.08} stroke="none" />
      ))}
      {b.flatMap((x, i) =>
        x.water_obstacles.map((r, j) => (
          <path
            key={`w${i}-${j}`}
            d={view.path(r)}
            fill="#3b82f6"
            fillOpacity={0.25}
            stroke="#3b82f6"
            strokeOpacity={0.55}
            strokeWidth={1}
            {...scaleless}
          />
        )),
      )}
      {b.flatMap((x, i) =>
        x.obstacles.map((r, j) => (
          <path
            key={`o${i}-${j}`}
            d={view.path(r)}
            fill="var(--text-muted)"
            fillOpacity={0.4}
            stroke="var(--text-muted)"
            strokeOpacity={0.7}
            strokeWidth={1}
            {...scaleless}
          />
        )),
      )}
      {b.flatMap((x, i) =>
        x.line_obstructions.map((l, j) => (
          <path
            key={`l${i}-${j}`}
            d={view.path(l, false)}
            fill="none"
            stroke="var(--text-secondary)"
            strokeWidth={1.5}
            strokeDasharray="4 3"
            {...scaleless}
          />
        )),
      )}
      {b.map((x, i) => (
        <path
          key={`b${i}`}
          d={view.path(x.coords)}
          fill="none"
          stroke="var(--accent-default)"
          strokeWidth={1.5}
          {...scaleless}
        />
      ))}
    </svg>
  );
}
