// The canvas column of the active project: the layer bar, the map of its site, the outputs panel.
// It stays mounted for the signed-in window once shown, so the map is made once; at home it gets
// no site and the map is emptied.
import { useTheme } from "../../chrome/theme/ThemeProvider";
import { EMPTY_COLLECTION, LayerBar, MapView, OutputsPanel, useLayerVisibility } from "../../map";
import { useActiveProject } from "../activeProject";
import { useProjectTabsStore } from "../projectTabsStore";

export function ProjectCanvas() {
  const { resolved } = useTheme();
  const project = useActiveProject();
  // At home the canvas is covered and the strips around the map leave.
  const atHome = useProjectTabsStore((s) => s.activeTabId === null);
  const geometry = project?.geometry ?? null;
  const { layerVisibility, setShowAcCables, setShowLas } = useLayerVisibility(project?.detail.id ?? null);
  return (
    <>
      {project && (
        <LayerBar
          hasLayoutResult={false}
          hasCables={false}
          hasLas={false}
          layerVisibility={layerVisibility}
          setShowAcCables={setShowAcCables}
          setShowLas={setShowLas}
        />
      )}
      <div className="ws-canvas">
        <MapView
          theme={resolved}
          hidden={atHome}
          boundariesGeoJson={geometry?.boundaries ?? EMPTY_COLLECTION}
          obstaclesGeoJson={geometry?.obstacles ?? EMPTY_COLLECTION}
          watersGeoJson={geometry?.waters ?? EMPTY_COLLECTION}
          lineObstructionsGeoJson={geometry?.lineObstructions ?? EMPTY_COLLECTION}
          showAcCables={layerVisibility.showAcCables}
          showLas={layerVisibility.showLas}
          onReady={() => (document.body.dataset.mapReady = "true")}
        />
      </div>
      {project && <OutputsPanel runsCount={project.detail.runs.length} />}
    </>
  );
}
