import { plantGeometryRows } from "./figures";
import type { PlantSummary } from "./summary";

/** The Plant geometry tab: a two-column grid of the summary's rows. */
export function PlantGeometryTab({ summary, inProgress }: { summary: PlantSummary | null; inProgress: boolean }) {
  if (inProgress) {
    return (
      <div className="rs-geometry" aria-busy="true">
        {Array.from({ length: 8 }, (_, i) => (
          <div key={i} className="rs-geometry__row">
            <span className="rs-pulse" style={{ width: 96 }} />
            <span className="rs-pulse" style={{ width: 56 }} />
          </div>
        ))}
      </div>
    );
  }
  if (!summary) return <p className="rs-empty">No run yet — click Generate to populate plant geometry.</p>;
  return (
    <dl className="rs-geometry" data-testid="plant-geometry">
      {plantGeometryRows(summary).map((row) => (
        <div key={row.label} className="rs-geometry__row">
          <dt className="rs-geometry__label">{row.label}</dt>
          <dd className="rs-geometry__value">
            {row.value}
            {row.unit && <span className="rs-geometry__unit"> {row.unit}</span>}
          </dd>
        </div>
      ))}
    </dl>
  );
}
