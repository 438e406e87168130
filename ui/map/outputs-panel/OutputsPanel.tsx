import { ChevronDown, ChevronUp } from "lucide-react";
import { Tabs, Tooltip } from "radix-ui";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { TOOLTIP_DELAY_MS } from "../../core/tooltipDelay";
import { Hint } from "../Hint";
import { outputsPanelHeightPx, useOutputsPanelStore } from "./outputsPanelStore";
import { ResizeHandle } from "./ResizeHandle";

export type OutputsTab = "plant-geometry" | "energy-yield" | "download" | "runs";

export interface OutputsPanelProps {
  /** The summary figures, in a row that scrolls sideways when narrow. */
  figures?: ReactNode;
  /** The run switcher and the share button, right of the figures. */
  headerActions?: ReactNode;
  plantGeometry?: ReactNode;
  energyYield?: ReactNode;
  download?: ReactNode;
  runs?: ReactNode;
  /** Number of runs of the project, shown as a badge on the Runs tab when at least one. */
  runsCount?: number;
  /** Called when the Runs tab is selected, to refresh the project's runs. */
  onRunsTabSelected?: () => void;
}

/** The strip below the canvas while a project is open: a header, and when expanded a tabbed body. */
export function OutputsPanel(props: OutputsPanelProps) {
  const { expanded, expandedBodyHeightPx, toggle, setExpandedBodyHeightPx } = useOutputsPanelStore();
  const [tab, setTab] = useState<OutputsTab>("plant-geometry");
  const [dragging, setDragging] = useState(false);

  // Each opening of the body starts on the first tab.
  useEffect(() => {
    if (expanded) setTab("plant-geometry");
  }, [expanded]);

  // Showing the Runs tab refreshes the project's runs.
  const onRunsTabSelected = useRef(props.onRunsTabSelected);
  onRunsTabSelected.current = props.onRunsTabSelected;
  useEffect(() => {
    if (expanded && tab === "runs") onRunsTabSelected.current?.();
  }, [expanded, tab]);

  const selectTab = (value: string) => setTab(value as OutputsTab);
  const runsCount = props.runsCount ?? 0;

  return (
    <Tooltip.Provider delayDuration={TOOLTIP_DELAY_MS}>
      <section
        className={`tx-outputs-panel${dragging ? " tx-outputs-panel--dragging" : ""}`}
        style={{ height: outputsPanelHeightPx(expanded, expandedBodyHeightPx) }}
        aria-label="Outputs"
        data-testid="outputs-panel"
      >
        {expanded && (
          <ResizeHandle
            height={expandedBodyHeightPx}
            onHeightChange={setExpandedBodyHeightPx}
            onDraggingChange={setDragging}
          />
        )}
        <div className="tx-outputs-panel__header">
          <div className="tx-outputs-panel__figures">{props.figures}</div>
          {props.headerActions}
          <Hint text={expanded ? "Collapse outputs" : "Expand outputs"}>
            <button
              type="button"
              className="tx-map-icon-button"
              aria-label={expanded ? "Collapse outputs panel" : "Expand outputs panel"}
              aria-expanded={expanded}
              onClick={toggle}
            >
              {expanded ? <ChevronDown size={14} aria-hidden /> : <ChevronUp size={14} aria-hidden />}
            </button>
          </Hint>
        </div>
        {expanded && (
          <Tabs.Root
            className="tx-outputs-panel__body"
            style={{ height: expandedBodyHeightPx }}
            value={tab}
            onValueChange={selectTab}
          >
            <Tabs.List className="tx-outputs-panel__tablist" aria-label="Outputs">
              <Tabs.Trigger className="tx-outputs-panel__tab" value="plant-geometry">
                Plant geometry
              </Tabs.Trigger>
              <Tabs.Trigger className="tx-outputs-panel__tab" value="energy-yield">
                Energy yield
              </Tabs.Trigger>
              <Tabs.Trigger className="tx-outputs-panel__tab" value="download">
                Download
              </Tabs.Trigger>
              <Tabs.Trigger className="tx-outputs-panel__tab" value="runs">
                Runs
                {runsCount > 0 && <span className="tx-outputs-panel__badge">{runsCount}</span>}
              </Tabs.Trigger>
            </Tabs.List>
            <Tabs.Content className="tx-outputs-panel__content" value="plant-geometry">
              {props.plantGeometry}
            </Tabs.Content>
            <Tabs.Content className="tx-outputs-panel__content" value="energy-yield">
              {props.energyYield}
            </Tabs.Content>
            <Tabs.Content className="tx-outputs-panel__content" value="download">
              {props.download}
            </Tabs.Content>
            <Tabs.Content className="tx-outputs-panel__content" value="runs">
              {props.runs}
            </Tabs.Content>
          </Tabs.Root>
        )}
      </section>
    </Tooltip.Provider>
  );
}
