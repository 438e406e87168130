// The Compare runs view of the Runs tab: the project's finished runs (and a sweep's finished
// variants) side by side, a column each, with the best value of every row marked, and a scatter of
// specific yield against MWp. Choosing a column or a point selects its run on the map.
import { AlertTriangle, ArrowLeft } from "lucide-react";
import { useEffect, useRef } from "react";
import { CartesianGrid, ResponsiveContainer, Scatter, ScatterChart, Tooltip, XAxis, YAxis, ZAxis } from "recharts";
import type { RunSummary } from "../../core/schemas/projects";
import { AXIS_TICK_FONT_PX, valueAxisWidth } from "../energy/figures";
import { selectRun } from "../runs/selectedRun";
import { bestColumns, figureValue, FIGURE_ROWS } from "./compareFigures";
import { useCompareColumns, type CompareColumn } from "./useCompareColumns";
import "./compare.css";

const DASH = "—";

export interface ScatterPoint {
  key: string;
  runId: string;
  name: string;
  mwp: number;
  specificYield: number;
}

/** The columns that have both a capacity and a specific yield, as points of the scatter. */
export function scatterPoints(columns: readonly CompareColumn[]): ScatterPoint[] {
  return columns.flatMap((c) => {
    const mwp = figureValue(c.figures, "mwpDc");
    const specificYield = figureValue(c.figures, "specificYieldKwhPerKwp");
    if (c.state !== "ready" || mwp === null || specificYield === null) return [];
    const name = c.subheading ? `${c.subheading} · ${c.heading}` : c.heading;
    return [{ key: c.key, runId: c.runId, name, mwp, specificYield }];
  });
}

export function CompareRuns({
  projectId,
  runs,
  selectedRunId,
  onBack,
}: {
  projectId: string;
  runs: readonly RunSummary[];
  selectedRunId: string | null;
  onBack: () => void;
}) {
  const { columns, loading } = useCompareColumns(projectId, runs);
  const heading = useRef<HTMLHeadingElement>(null);
  // Opening the view moves the focus to its heading, so a screen reader says where it is.
  useEffect(() => heading.current?.focus(), []);
  const choose = (runId: string) => selectRun(projectId, runId);
  const points = scatterPoints(columns);

  return (
    <section className="cr" aria-labelledby="compare-runs-title">
      <div className="cr__bar">
        <button type="button" className="btn btn--secondary cr__back" onClick={onBack}>
          <ArrowLeft size={14} aria-hidden /> Back to runs
        </button>
        <h2 className="cr__title" id="compare-runs-title" tabIndex={-1} ref={heading}>
          Compare runs
        </h2>
        <span className="cr__status" role="status">
          {loading > 0 ? `Loading figures of ${loading} ${loading === 1 ? "run" : "runs"}…` : ""}
        </span>
      </div>
      {columns.length === 0 ? (
        <p className="rs-empty">No finished runs to compare yet — click Generate to create a layout.</p>
      ) : (
        <div className="cr__body">
          <div className="cr__table-wrap">
            <table className="cr__table">
              <caption className="ws-sr-only">
                Figures of each finished run, a column per run. The best value of each row is marked.
              </caption>
              <thead>
                <tr>
                  <th scope="col" className="cr__corner">
                    Figure
                  </th>
                  {columns.map((c) => (
                    <th key={c.key} scope="col" data-selected={c.runId === selectedRunId || undefined}>
                      <button
                        type="button"
                        className="cr__column"
                        aria-pressed={c.runId === selectedRunId}
                        aria-label={`Show ${c.subheading ? `${c.subheading} (${c.heading})` : c.heading} on the map`}
                        onClick={() => choose(c.runId)}
                      >
                        <span className="cr__heading">{c.heading}</span>
                        {c.subheading && <span className="cr__subheading">{c.subheading}</span>}
                      </button>
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {FIGURE_ROWS.map((row) => {
                  const values = columns.map((c) => (c.state === "ready" ? figureValue(c.figures, row.key) : null));
                  const best = bestColumns(values, row);
                  return (
                    <tr key={row.key}>
                      <th scope="row">
                        <span className="cr__label">{row.label}</span>
                        <span className="cr__better">
                          best: {row.better === "higher" ? "highest" : "lowest"}
                          {row.note ? ` (${row.note})` : ""}
                        </span>
                      </th>
                      {columns.map((c, i) => (
                        <Cell
                          key={c.key}
                          column={c}
                          first={row === FIGURE_ROWS[0]}
                          best={best.has(i)}
                          selected={c.runId === selectedRunId}
                        >
                          {values[i] === null ? DASH : row.text(values[i])}
                        </Cell>
                      ))}
                    </tr>
                  );
                })}
              </tbody>
            </table>
            {columns.some((c) => c.state === "error") && (
              <ul className="cr__errors" aria-label="Runs whose figures could not be read">
                {columns
                  .filter((c) => c.state === "error")
                  .map((c) => (
                    <li key={c.key} className="cr__error" role="alert">
                      <AlertTriangle size={14} aria-hidden />
                      <span>
                        Couldn't load the figures of {c.heading}: {c.error}
                      </span>
                      <button type="button" className="btn btn--secondary" onClick={c.retry}>
                        Try again
                      </button>
                    </li>
                  ))}
              </ul>
            )}
          </div>
          <YieldScatter points={points} selectedRunId={selectedRunId} onChoose={choose} />
        </div>
      )}
    </section>
  );
}

function Cell({
  column,
  first,
  best,
  selected,
  children,
}: {
  column: CompareColumn;
  first: boolean;
  best: boolean;
  selected: boolean;
  children: string;
}) {
  const mark = selected || undefined;
  if (column.state === "loading")
    return (
      <td className="cr__cell cr__cell--loading" data-selected={mark} aria-busy>
        {first ? <span className="ws-sr-only">Loading</span> : null}
        <span className="cr__placeholder" aria-hidden />
      </td>
    );
  if (column.state === "error")
    return (
      <td className="cr__cell cr__cell--error" data-selected={mark}>
        {first ? <span>Couldn't load</span> : <span aria-hidden>{DASH}</span>}
      </td>
    );
  return (
    <td className="cr__cell" data-best={best || undefined} data-selected={mark}>
      {children}
      {best && <span className="ws-sr-only"> (best)</span>}
    </td>
  );
}

function YieldScatter({
  points,
  selectedRunId,
  onChoose,
}: {
  points: ScatterPoint[];
  selectedRunId: string | null;
  onChoose: (runId: string) => void;
}) {
  const summary = points.map((p) => `${p.name}: ${p.mwp.toFixed(2)} MWp, ${p.specificYield.toFixed(0)} kWh/kWp`);
  return (
    <figure className="cr__chart" aria-label="Specific yield against MWp">
      <figcaption className="tx-energy__chart-title">
        <span>Specific yield (kWh/kWp) against MWp DC</span>
      </figcaption>
      {points.length === 0 ? (
        <p className="tx-energy__small">No run with an energy yield to plot.</p>
      ) : (
        <div className="cr__plot" data-testid="compare-scatter" role="img" aria-label={summary.join("; ")}>
          <ResponsiveContainer width="100%" height="100%">
            <ScatterChart margin={{ top: 8, right: 16, bottom: 8, left: 0 }}>
              <CartesianGrid strokeDasharray="3 3" />
              <XAxis
                type="number"
                dataKey="mwp"
                name="MWp DC"
                domain={["auto", "auto"]}
                tick={{ fontSize: AXIS_TICK_FONT_PX }}
                tickFormatter={(v: number) => v.toFixed(1)}
                tickLine={false}
              />
              <YAxis
                type="number"
                dataKey="specificYield"
                name="Specific yield"
                domain={["auto", "auto"]}
                width={valueAxisWidth(Math.max(0, ...points.map((p) => p.specificYield)), 0)}
                tick={{ fontSize: AXIS_TICK_FONT_PX }}
                tickFormatter={(v: number) => v.toFixed(0)}
                tickLine={false}
              />
              <ZAxis range={[60, 60]} />
              <Tooltip
                cursor={{ strokeDasharray: "3 3" }}
                formatter={(v, name) => [
                  name === "MWp DC" ? `${Number(v).toFixed(2)} MWp` : `${Number(v).toFixed(0)} kWh/kWp`,
                  String(name),
                ]}
                labelFormatter={() => ""}
              />
              <Scatter
                data={points}
                isAnimationActive={false}
                shape={(props: { cx?: number; cy?: number; payload?: ScatterPoint }) => {
                  const point = props.payload;
                  const selected = point?.runId === selectedRunId;
                  return (
                    <circle
                      key={point?.key}
                      className="cr__point"
                      data-run={point?.runId}
                      cx={props.cx}
                      cy={props.cy}
                      r={selected ? 7 : 5}
                      fill={selected ? "var(--accent-default)" : "var(--canvas-table-fill)"}
                      stroke="var(--surface-panel)"
                      onClick={() => point && onChoose(point.runId)}
                    />
                  );
                }}
              />
            </ScatterChart>
          </ResponsiveContainer>
        </div>
      )}
    </figure>
  );
}
