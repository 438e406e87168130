import type { PlantSummary } from "./summary";

/**
 * The plant's headline numbers in the canvas's top-left corner; the pointer passes through it.
 * A run that has just arrived makes an entrance.
 */
export function HeadlineCard({
  summary,
  arrived,
  year1EnergyKwh,
}: {
  summary: PlantSummary;
  arrived: boolean;
  year1EnergyKwh?: number | null;
}) {
  return (
    <div
      className={`rs-headline${arrived ? " rs-headline--arrived" : ""}`}
      role="group"
      aria-label="Plant headline numbers"
    >
      <div className="rs-headline__item">
        <div className="rs-headline__value">
          {summary.totalMwp.toFixed(2)}
          <span className="rs-headline__unit"> MWp</span>
        </div>
        <div className="rs-headline__caption">Plant capacity</div>
      </div>
      {year1EnergyKwh != null && year1EnergyKwh > 0 && (
        <>
          <div className="rs-headline__divider" />
          <div className="rs-headline__item">
            <div className="rs-headline__value">
              {(year1EnergyKwh / 1_000_000).toFixed(2)}
              <span className="rs-headline__unit"> GWh</span>
            </div>
            <div className="rs-headline__caption">Year-1 energy</div>
          </div>
        </>
      )}
    </div>
  );
}
