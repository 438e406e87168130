// The Energy yield tab of the outputs panel: the selected run's year-1 energy, exceedance values,
// PR, CUF and specific yield, the irradiance chip, and the monthly and lifetime charts.
import { Bar, BarChart, CartesianGrid, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import type { RunDetail } from "../../core/schemas/projects";
import type { EnergyResult } from "./download";
import {
  AXIS_TICK_FONT_PX,
  cufText,
  degradationCaption,
  DEFAULT_EXCEEDANCE_LEVELS,
  exceedanceGwh,
  exceedanceLabel,
  exceedanceLevels,
  irradianceChip,
  monthLetters,
  monthlyPeak,
  performanceRatioText,
  specificYieldText,
  valueAxisWidth,
  yearOneEnergy,
} from "./figures";
import { useEnergyResult, type EnergyRun } from "./useEnergyResult";
import "./energy.css";

type RunView = Pick<RunDetail, "id" | "status" | "energyResultBlobUrl">;

export type EnergyTabState = "no-run" | "placeholders" | "figures" | "no-irradiance";

/** What the tab shows for the selected run and whether its result is available. */
export function energyTabState(run: RunView | null | undefined, hasResult: boolean): EnergyTabState {
  if (!run || !run.status || run.status === "FAILED" || run.status === "CANCELLED") return "no-run";
  if (run.status === "DONE") {
    if (!run.energyResultBlobUrl) return "no-irradiance";
    return hasResult ? "figures" : "placeholders";
  }
  return "placeholders";
}

export function EnergyYieldTab({ run }: { run: (EnergyRun & Partial<Pick<RunDetail, "params">>) | null | undefined }) {
  const result = useEnergyResult(run);
  const state = energyTabState(run, !!result);
  if (state === "no-run") return <p className="tx-energy__empty">Generate a layout to see energy yield.</p>;
  if (state === "no-irradiance")
    return (
      <div className="tx-energy__empty">
        <p>Couldn’t fetch irradiance for this run.</p>
        <p className="tx-energy__small">The layout completed normally.</p>
      </div>
    );
  const shown = state === "figures" ? result : null;
  return <EnergyFigures result={shown} levels={exceedanceLevels(run?.params, shown)} />;
}

const DASH = "—";

const EXCEEDANCE_MEMBERS = ["p50_year_1_kwh", "p75_year_1_kwh", "p90_year_1_kwh"] as const;

/** `levels`: the run's three exceedance levels, which label the boxes of the result's three values. */
export function EnergyFigures({
  result,
  levels = DEFAULT_EXCEEDANCE_LEVELS,
}: {
  result: EnergyResult | null;
  levels?: readonly number[];
}) {
  const y1 = result ? yearOneEnergy(result.year_1_energy_kwh) : null;
  const yearly = result ? result.yearly_25yr.map((mwh, i) => ({ year: i + 1, gwh: mwh / 1000 })) : [];
  const monthly = result
    ? result.monthly.map((m, i) => ({ month: monthLetters[i] ?? String(i + 1), mwh: m.energy_mwh }))
    : [];
  return (
    <div className="tx-energy" data-testid="energy-yield">
      <div className="tx-energy__figures">
        <div className="tx-energy__headline">
          <div className="tx-energy__label">Year-1 energy</div>
          <div className="tx-energy__value">
            {y1 ? y1.value : DASH} <span className="tx-energy__unit">{y1 ? y1.unit : ""}</span>
          </div>
        </div>
        <div className="tx-energy__boxes">
          {EXCEEDANCE_MEMBERS.map((member, i) => {
            const label = exceedanceLabel(levels[i] ?? DEFAULT_EXCEEDANCE_LEVELS[i]!);
            const kwh = result ? result[member] : null;
            return (
              <div key={member} className="tx-energy__box">
                <div className="tx-energy__label">{label}</div>
                <div className="tx-energy__box-value">
                  {kwh === null ? DASH : exceedanceGwh(kwh)} <span className="tx-energy__unit">GWh</span>
                </div>
              </div>
            );
          })}
        </div>
        <dl className="tx-energy__rows">
          <div>
            <dt>PR</dt>
            <dd>{result ? performanceRatioText(result.performance_ratio) : DASH}</dd>
          </div>
          <div>
            <dt>CUF</dt>
            <dd>{result ? cufText(result.cuf_pct) : DASH}</dd>
          </div>
          <div>
            <dt>Specific yield</dt>
            <dd>{result ? specificYieldText(result.annual_specific_yield_kwh_kwp) : DASH}</dd>
          </div>
        </dl>
        {result && <span className="tx-energy__chip">{irradianceChip(result.irradiance_source)}</span>}
      </div>
      <div className="tx-energy__charts">
        <div className="tx-energy__chart">
          <div className="tx-energy__chart-title">
            <span>Monthly energy (MWh)</span>
            {result && <span>{monthlyPeak(result)}</span>}
          </div>
          {result && (
            <div className="tx-energy__plot" data-testid="monthly-chart">
              <ResponsiveContainer width="100%" height="100%">
                <BarChart data={monthly}>
                  <CartesianGrid vertical={false} strokeDasharray="3 3" />
                  <XAxis dataKey="month" interval={0} tickLine={false} />
                  <YAxis
                    width={valueAxisWidth(Math.max(0, ...monthly.map((m) => m.mwh)), 0)}
                    tick={{ fontSize: AXIS_TICK_FONT_PX }}
                    tickLine={false}
                  />
                  <Tooltip formatter={(v) => [`${Number(v).toFixed(0)} MWh`, ""]} labelFormatter={(l) => String(l)} />
                  <Bar dataKey="mwh" fill="var(--accent-default)" isAnimationActive={false} />
                </BarChart>
              </ResponsiveContainer>
            </div>
          )}
        </div>
        {(!result || yearly.length > 0) && (
          <div className="tx-energy__chart">
            <div className="tx-energy__chart-title">
              <span>25-year degradation</span>
              {result && <span>{degradationCaption(result.yearly_25yr)}</span>}
            </div>
            {result && (
              <div className="tx-energy__plot">
                <ResponsiveContainer width="100%" height="100%">
                  <LineChart data={yearly}>
                    <CartesianGrid vertical={false} strokeDasharray="3 3" />
                    <XAxis
                      dataKey="year"
                      type="number"
                      domain={[1, "dataMax"]}
                      ticks={[1, 5, 10, 15, 20, 25]}
                      tickLine={false}
                    />
                    <YAxis
                      width={valueAxisWidth(Math.max(0, ...yearly.map((y) => y.gwh)), 1)}
                      tick={{ fontSize: AXIS_TICK_FONT_PX }}
                      domain={["auto", "auto"]}
                      tickFormatter={(v: number) => v.toFixed(1)}
                      tickLine={false}
                    />
                    <Tooltip
                      formatter={(v) => [`${Number(v).toFixed(2)} GWh`, ""]}
                      labelFormatter={(l) => `Year ${String(l)}`}
                    />
                    <Line
                      dataKey="gwh"
                      stroke="var(--accent-default)"
                      isAnimationActive={false}
                      dot={(props: { cx?: number; cy?: number; payload?: { year: number } }) =>
                        props.payload && [1, 5, 10, 15, 20, 25].includes(props.payload.year) ? (
                          <circle
                            key={props.payload.year}
                            cx={props.cx}
                            cy={props.cy}
                            r={3}
                            fill="var(--accent-default)"
                          />
                        ) : (
                          <g key={props.payload?.year ?? Math.random()} />
                        )
                      }
                    />
                  </LineChart>
                </ResponsiveContainer>
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
