// The canvas column of the active project: the layer bar, the map of its site and of the selected
// run's layout, the overlays of the runs, the outputs panel. It stays mounted for the signed-in
// window once shown, so the map is made once; at home it gets no site and the map is emptied.
import { useTheme } from "../../chrome/theme/ThemeProvider";
import { EMPTY_COLLECTION, LayerBar, MapView, OutputsPanel, useLayerVisibility } from "../../map";
import { useActiveProject } from "../activeProject";
import { useProjectTabsStore } from "../projectTabsStore";
import { summaryFigures } from "../result/figures";
import { HeadlineCard } from "../result/HeadlineCard";
import { LayoutResultError } from "../result/LayoutResultError";
import { PlantGeometryTab } from "../result/PlantGeometryTab";
import { SummaryFigures } from "../result/SummaryFigures";
import "../result/result.css";
import { useLayoutFormStatus } from "../params/layoutFormStatus";
import { useHeadlineEntrance } from "../runs/arrival";
import { NO_LAYOUT } from "../result/summary";
import { useLayoutResult } from "../result/useLayoutResult";
import { useGenerationStore } from "../runs/generate";
import { GenerationFailurePanel, GenerationProgress } from "../runs/GenerationOverlays";
import { RunFollower } from "../runs/RunFollower";
import { runInProgress, useSelectedRun } from "../runs/useRuns";
import { DownloadTab } from "../runs/DownloadTab";
import { RunsTab } from "../runs/RunsTab";
import { RunSwitcher } from "../runs/RunSwitcher";
import { SharePopover } from "../runs/SharePopover";
import "../runs/runs.css";
import { useQueryClient } from "@tanstack/react-query";
import { EnergyYieldTab } from "../energy/EnergyYieldTab";
import { useEnergyResult } from "../energy/useEnergyResult";
import { cacheEffects } from "../../core/cache/effects";
import { useUserContext } from "../../core/session/UserContext";

export function ProjectCanvas() {
  const { resolved } = useTheme();
  const { accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const project = useActiveProject();
  // At home the canvas is covered and the strips around the map leave.
  const atHome = useProjectTabsStore((s) => s.activeTabId === null);
  const projectId = project?.detail.id ?? null;
  const geometry = project?.geometry ?? null;
  const { layerVisibility, setShowAcCables, setShowLas } = useLayerVisibility(projectId);
  const selected = useSelectedRun(projectId);
  const pending = useGenerationStore((s) => (projectId ? !!s.pending[projectId] : false));
  const inProgress = pending || runInProgress(selected);
  const result = useLayoutResult(projectId ? selected.detail : null);
  const energy = useEnergyResult(projectId ? selected.detail : null);
  const layout = result.layout?.geometry;
  const flags = result.layout?.flags ?? NO_LAYOUT;
  const summary = result.layout?.summary ?? null;
  const formDesignType = useLayoutFormStatus((s) => s.designType);
  const formTopology = useLayoutFormStatus((s) => s.topology);
  const showHeadline = !!projectId && !inProgress && !!summary;
  const arrived = useHeadlineEntrance(showHeadline ? selected.runId : null);
  const refreshRuns = () => {
    if (projectId) cacheEffects.runsRefreshed(queryClient, accessToken, projectId);
  };
  const figures = summaryFigures(summary, summary?.mounting ?? formDesignType, summary?.topology ?? formTopology);
  return (
    <>
      {projectId && <RunFollower projectId={projectId} />}
      {project && (
        <LayerBar
          hasLayoutResult={flags.hasLayoutResult}
          hasCables={flags.hasCables}
          hasLas={flags.hasLas}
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
          tablesGeoJson={layout?.tables}
          icrsGeoJson={layout?.icrs}
          stringInvertersGeoJson={layout?.stringInverters}
          dcCablesGeoJson={layout?.dcCables}
          acCablesGeoJson={layout?.acCables}
          lasGeoJson={layout?.las}
          laCirclesGeoJson={layout?.laCircles}
          icrLabels={layout?.icrLabels}
          laLabels={layout?.laLabels}
          showAcCables={layerVisibility.showAcCables}
          showLas={layerVisibility.showLas}
          onReady={() => (document.body.dataset.mapReady = "true")}
        >
          {showHeadline && (
            <HeadlineCard summary={summary} arrived={arrived} year1EnergyKwh={energy?.year_1_energy_kwh ?? null} />
          )}
          {projectId && (inProgress || result.loading) && (
            <GenerationProgress pending={pending} run={selected.detail} />
          )}
          {projectId && !inProgress && result.error && (
            <LayoutResultError error={result.error} onRetry={result.retry} />
          )}
          {projectId && <GenerationFailurePanel projectId={projectId} />}
        </MapView>
      </div>
      {project && (
        <OutputsPanel
          runsCount={project.detail.runs.length}
          onRunsTabSelected={refreshRuns}
          headerActions={
            <>
              <RunSwitcher
                projectId={project.detail.id}
                runs={project.detail.runs}
                selectedRunId={selected.runId}
                generating={inProgress}
              />
              {selected.detail?.status === "DONE" && (
                <SharePopover run={selected.detail} projectName={project.detail.name} />
              )}
            </>
          }
          runs={
            <RunsTab
              projectId={project.detail.id}
              runs={project.detail.runs}
              selectedRunId={selected.runId}
              refresh={refreshRuns}
            />
          }
          download={<DownloadTab run={selected.detail} projectName={project.detail.name} generating={inProgress} />}
          figures={<SummaryFigures figures={figures} inProgress={inProgress} />}
          plantGeometry={<PlantGeometryTab summary={summary} inProgress={inProgress} />}
          energyYield={<EnergyYieldTab run={selected.detail} />}
        />
      )}
    </>
  );
}
