import type { Figure } from "./figures";

/** The summary figures of the outputs panel's header strip. */
export function SummaryFigures({ figures, inProgress }: { figures: Figure[]; inProgress: boolean }) {
  return (
    <dl className="rs-figures" data-testid="summary-figures">
      {figures.map((f) => (
        <div key={f.label} className="rs-figure">
          <dt className="rs-figure__label">{f.label}</dt>
          <dd className="rs-figure__value">
            {inProgress ? (
              <span className="rs-pulse" style={{ width: f.placeholderWidth }} aria-label="loading" />
            ) : (
              (f.value ?? "—")
            )}
          </dd>
        </div>
      ))}
    </dl>
  );
}
