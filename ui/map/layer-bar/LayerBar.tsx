import { LocateFixed } from "lucide-react";
import { Tooltip } from "radix-ui";
import { TOOLTIP_DELAY_MS } from "../../core/tooltipDelay";
import { Hint } from "../Hint";
import { useResetViewStore } from "../view/resetViewStore";
import type { LayerVisibility } from "../view/types";
import { cableTrenchToggle, lightningArrestersToggle, type LayoutAvailability, type ToggleState } from "./layerToggles";

export interface LayerBarProps extends LayoutAvailability {
  layerVisibility: LayerVisibility;
  setShowAcCables: (show: boolean) => void;
  setShowLas: (show: boolean) => void;
}

/** The strip above the canvas while a project is open: the two layer toggles and reset view. */
export function LayerBar(props: LayerBarProps) {
  const triggerResetView = useResetViewStore((s) => s.triggerResetView);
  const { showAcCables, showLas } = props.layerVisibility;
  return (
    <Tooltip.Provider delayDuration={TOOLTIP_DELAY_MS}>
      <div className="tx-layer-bar" role="toolbar" aria-label="Map layers">
        <LayerToggle
          state={cableTrenchToggle(props, showAcCables)}
          on={showAcCables}
          onToggle={() => props.setShowAcCables(!showAcCables)}
        />
        <LayerToggle
          state={lightningArrestersToggle(props, showLas)}
          on={showLas}
          onToggle={() => props.setShowLas(!showLas)}
        />
        <div className="tx-layer-bar__divider" role="separator" aria-orientation="vertical" />
        <Hint text="Reset view">
          <button type="button" className="tx-map-icon-button" aria-label="Reset view" onClick={triggerResetView}>
            <LocateFixed size={14} aria-hidden />
          </button>
        </Hint>
      </div>
    </Tooltip.Provider>
  );
}

function LayerToggle({ state, on, onToggle }: { state: ToggleState; on: boolean; onToggle: () => void }) {
  return (
    <Hint text={state.tooltip}>
      <button
        type="button"
        className="tx-layer-bar__toggle"
        aria-pressed={on}
        disabled={state.disabled}
        onClick={onToggle}
      >
        {state.label}
      </button>
    </Hint>
  );
}
