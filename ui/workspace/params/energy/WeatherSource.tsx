// The weather-source switch of Site & Climate, the project's file, and the file a selected run used.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useController } from "react-hook-form";
import { opener } from "../../../core/bridge";
import { runQuery } from "../../../core/cache/queries";
import type { RunDetail } from "../../../core/schemas/projects";
import { WeatherCsv } from "../../../core/schemas/weather";
import { useUserContext } from "../../../core/session/UserContext";
import { useOpenProjectDetail } from "../../activeProject";
import { WorkspaceStore } from "../../workspaceStore";
import { SwitchRow } from "../fields/SwitchField";
import { useInspectorRunBinding } from "../inspectorBinding";
import type { LayoutParams } from "../layoutParams";

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

/** The weather file named in a run's params, when it is a well-formed record. */
export function runWeatherFile(params: unknown): WeatherCsv | null {
  const meta = (params as { energy?: { weather_csv_metadata?: unknown } } | null)?.energy?.weather_csv_metadata;
  const parsed = WeatherCsv.safeParse(meta);
  return parsed.success ? parsed.data : null;
}

/**
 * Opens the weather file a run used in the system browser. The address is signed for minutes, and
 * the run on screen may have been fetched long before: the run is fetched afresh for it first.
 */
export async function openRunWeatherFile(
  fetchRun: () => Promise<Pick<RunDetail, "weatherCsvDownloadUrl">>,
  open: (url: string) => Promise<void> = opener.openUrl,
): Promise<void> {
  const url = (await fetchRun()).weatherCsvDownloadUrl;
  if (url) await open(url);
}

export function WeatherSource({ projectId }: { projectId: string }) {
  const detail = useOpenProjectDetail(projectId);
  const csv = detail?.weatherCsv ?? null;
  const { field } = useController<LayoutParams, "energy.weather_source">({ name: "energy.weather_source" });
  const on = field.value === "pvgis_file" && csv !== null;
  return (
    <>
      <SwitchRow
        label="Use weather file"
        checked={on}
        disabled={!csv}
        onCheckedChange={(next) => field.onChange(next ? "pvgis_file" : "pvgis_api")}
      />
      {csv && on && (
        <div className="pf-box">
          <div className="pf-box__heading">{csv.fileName}</div>
          <div className="pf-box__note">{formatFileSize(csv.fileSize)}</div>
          <button
            type="button"
            className="pf-link"
            onClick={() => WorkspaceStore.getState().openProjectSettings(projectId, detail?.name ?? "")}
          >
            Manage weather files in Project Settings
          </button>
        </div>
      )}
      {!csv && (
        <p className="pf-help">
          You can attach a custom hourly weather file in Project Settings — optional. Without one, energy compute
          auto-fetches climate data based on the project location.
        </p>
      )}
      <RunWeatherFile projectId={projectId} />
    </>
  );
}

function RunWeatherFile({ projectId }: { projectId: string }) {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const useSelectedRun = useInspectorRunBinding((b) => b.useSelectedRun);
  const selected = useSelectedRun(projectId);
  const options = runQuery(client, accessToken, projectId, selected?.runId);
  const run = useQuery({ ...options, enabled: false }).data;
  const file = selected ? runWeatherFile(selected.params) : null;
  if (!file) return null;
  const downloadUrl = run?.weatherCsvDownloadUrl ?? null;
  return (
    <div className="pf-box" data-testid="run-weather-file">
      <div className="pf-box__heading">Weather file used</div>
      <div>
        {file.fileName} · {formatFileSize(file.fileSize)}
      </div>
      <div className="pf-box__note">Immutable snapshot at run-create.</div>
      {downloadUrl && (
        <button
          type="button"
          className="pf-link"
          onClick={() =>
            void openRunWeatherFile(() => queryClient.fetchQuery({ ...options, staleTime: 0 })).catch((err: unknown) =>
              console.warn("[params] opening the run's weather file failed:", err),
            )
          }
        >
          Download CSV
        </button>
      )}
    </div>
  );
}
