// A page that mounts the map canvas alone with made-up sites: for looking at the canvas during
// development and for the end-to-end rendering check.
import { StrictMode, useMemo, useState } from "react";
import { createRoot } from "react-dom/client";
import { buildProjectGeometry } from "../geometry/projectGeometry";
import type { ParsedKmz } from "../geometry/wire";
import { LayerBar } from "../layer-bar/LayerBar";
import { useLayerVisibility } from "../layer-bar/layerVisibility";
import { OutputsPanel } from "../outputs-panel/OutputsPanel";
import { MapView } from "../view/MapView";
import type { ResolvedTheme } from "../view/ids";
import { DEMO_ICR_LABELS, DEMO_LA_LABELS, DEMO_LAYOUT, OTHER_SITE, THREE_PLOTS } from "./sites";
import "./preview.css";

const SITES: Record<string, ParsedKmz | null> = { "three-plots": THREE_PLOTS, other: OTHER_SITE, none: null };

function Preview() {
  const [theme, setTheme] = useState<ResolvedTheme>("light");
  const [siteName, setSiteName] = useState("three-plots");
  const [withLayout, setWithLayout] = useState(true);
  const [zoom, setZoom] = useState<number | null>(null);
  const site = SITES[siteName];
  const geometry = useMemo(() => (site ? buildProjectGeometry(site) : null), [site]);
  const projectId = site ? `preview-${siteName}` : null;
  const { layerVisibility, setShowAcCables, setShowLas } = useLayerVisibility(projectId);
  const layout = withLayout && siteName === "three-plots" ? DEMO_LAYOUT : {};

  const switchTheme = () => {
    const next = theme === "light" ? "dark" : "light";
    document.documentElement.dataset.theme = next;
    setTheme(next);
  };

  return (
    <div className="preview">
      <div className="preview__bar">
        <button type="button" onClick={switchTheme}>
          Theme: {theme}
        </button>
        {Object.keys(SITES).map((name) => (
          <button key={name} type="button" aria-pressed={name === siteName} onClick={() => setSiteName(name)}>
            Site: {name}
          </button>
        ))}
        <button type="button" aria-pressed={withLayout} onClick={() => setWithLayout((v) => !v)}>
          Layout
        </button>
        <span data-testid="counts">
          {geometry
            ? `${geometry.counts.boundaries} boundaries, ${geometry.counts.obstacles} obstacles, ${geometry.counts.waters} waters, ${geometry.counts.lines} lines`
            : "no site"}
        </span>
        <span data-testid="zoom">{zoom === null ? "" : zoom.toFixed(2)}</span>
      </div>
      {site && (
        <LayerBar
          hasLayoutResult={withLayout}
          hasCables={withLayout}
          hasLas={withLayout}
          layerVisibility={layerVisibility}
          setShowAcCables={setShowAcCables}
          setShowLas={setShowLas}
        />
      )}
      <div className="preview__canvas">
        <MapView
          theme={theme}
          boundariesGeoJson={geometry?.boundaries}
          obstaclesGeoJson={geometry?.obstacles}
          watersGeoJson={geometry?.waters}
          lineObstructionsGeoJson={geometry?.lineObstructions}
          {...layout}
          icrLabels={"tablesGeoJson" in layout ? DEMO_ICR_LABELS : undefined}
          laLabels={"tablesGeoJson" in layout ? DEMO_LA_LABELS : undefined}
          showAcCables={layerVisibility.showAcCables}
          showLas={layerVisibility.showLas}
          onZoomChange={setZoom}
          onReady={() => (document.body.dataset.mapReady = "true")}
        />
      </div>
      {site && <OutputsPanel runsCount={1} plantGeometry={<p style={{ padding: 12 }}>Plant geometry</p>} />}
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Preview />
  </StrictMode>,
);
