// "Site environment" of the project settings page: the project's optional hourly weather CSV,
// with upload (a ".csv" picker), replace, download in the system browser and remove.
import { Download, Loader2, Trash2 } from "lucide-react";
import { AlertDialog } from "radix-ui";
import { useRef, useState } from "react";
import type { ApiClient } from "../../core/api/client";
import { messageOf } from "../../core/api/errors";
import { opener } from "../../core/bridge";
import type { WeatherCsv } from "../../core/schemas/weather";
import { useUploadProgress } from "../../core/uploadProgress";

/** "{nHours} h · GHI {n} kWh/m²/yr", then the GTI and the mean temperature when known. */
export function weatherSummary(
  w: Pick<WeatherCsv, "nHours" | "annualGhiKwhM2" | "annualGtiKwhM2" | "annualAvgTempC">,
): string {
  let text = `${w.nHours.toLocaleString()} h · GHI ${w.annualGhiKwhM2.toFixed(0)} kWh/m²/yr`;
  if (w.annualGtiKwhM2 !== null) text += ` · GTI ${w.annualGtiKwhM2.toFixed(0)} kWh/m²/yr`;
  if (w.annualAvgTempC !== null) text += ` · ${w.annualAvgTempC.toFixed(1)}°C avg`;
  return text;
}

type Acting = "upload" | "download" | "remove" | null;

export interface SiteEnvironmentProps {
  client: Pick<ApiClient, "uploadProjectWeatherCsv" | "deleteProjectWeatherCsv" | "getProjectWeatherCsvDownloadUrl">;
  token: string;
  projectId: string;
  loading: boolean;
  weather: WeatherCsv | null | undefined;
  /** After an upload or a removal: the project detail is fetched again. */
  onChanged: () => void;
}

export function SiteEnvironment({ client, token, projectId, loading, weather, onChanged }: SiteEnvironmentProps) {
  const picker = useRef<HTMLInputElement>(null);
  const [acting, setActing] = useState<Acting>(null);
  const [error, setError] = useState<string | null>(null);
  const [noCsv, setNoCsv] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [uploading, setUploading] = useState<number | null>(null);
  const progress = useUploadProgress(uploading);
  const busy = acting === "upload" || acting === "remove";

  const upload = async (file: File) => {
    setError(null);
    setNoCsv(false);
    setActing("upload");
    setUploading(file.size);
    try {
      await client.uploadProjectWeatherCsv(token, projectId, file, file.name, crypto.randomUUID());
      onChanged();
    } catch (err) {
      setError(messageOf(err) || "Upload failed. Try again.");
    } finally {
      setActing(null);
      setUploading(null);
    }
  };

  const download = async () => {
    setActing("download");
    try {
      const answer = await client.getProjectWeatherCsvDownloadUrl(token, projectId);
      if (!answer) setNoCsv(true);
      else await opener.openUrl(answer.url);
    } catch (err) {
      setError(messageOf(err) || "Download failed. Try again.");
    } finally {
      setActing(null);
    }
  };

  const remove = async () => {
    setConfirming(false);
    setError(null);
    setNoCsv(false);
    setActing("remove");
    try {
      await client.deleteProjectWeatherCsv(token, projectId);
      onChanged();
    } catch (err) {
      setError(messageOf(err) || "Remove failed. Try again.");
    } finally {
      setActing(null);
    }
  };

  const spinner = (what: Acting) => acting === what && <Loader2 size={14} className="ws-spin" aria-hidden />;

  return (
    <section className="ws-section">
      <h2 className="ws-section__title">Site environment</h2>
      <p className="ws-section__lede">
        Optional hourly weather CSV pinned to this project. Used by energy yield Runs. Defaults to PVGIS API auto-fetch
        when no CSV is attached.
      </p>
      <input
        ref={picker}
        type="file"
        accept=".csv,text/csv"
        hidden
        data-testid="weather-csv-picker"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) void upload(file);
        }}
      />
      {loading ? (
        <p>Loading…</p>
      ) : !weather ? (
        <div className="ws-weather">
          <p>No weather data attached.</p>
          <button type="button" className="btn btn--secondary" disabled={busy} onClick={() => picker.current?.click()}>
            {spinner("upload")}
            Upload CSV
          </button>
        </div>
      ) : (
        <div className="ws-weather">
          <div>
            <div className="ws-weather__name">{weather.fileName}</div>
            <div className="ws-weather__summary">{weatherSummary(weather)}</div>
          </div>
          <div className="ws-weather__actions">
            <button
              type="button"
              className="ws-icon-button"
              aria-label="Download CSV"
              disabled={busy}
              onClick={() => void download()}
            >
              {acting === "download" ? (
                <Loader2 size={14} className="ws-spin" aria-hidden />
              ) : (
                <Download size={14} aria-hidden />
              )}
            </button>
            <button
              type="button"
              className="btn btn--secondary"
              disabled={busy}
              onClick={() => picker.current?.click()}
            >
              {spinner("upload")}
              Replace
            </button>
            <button
              type="button"
              className="ws-icon-button"
              aria-label="Remove CSV"
              disabled={busy}
              onClick={() => setConfirming(true)}
            >
              {acting === "remove" ? (
                <Loader2 size={14} className="ws-spin" aria-hidden />
              ) : (
                <Trash2 size={14} aria-hidden />
              )}
            </button>
          </div>
        </div>
      )}
      {progress && (
        <p className="ws-upload-progress" role="status">
          <progress aria-label="Upload in progress" />
          {progress}
        </p>
      )}
      {noCsv && <p role="status">No CSV attached.</p>}
      {error && (
        <p className="ws-field__error" role="alert">
          {error}
        </p>
      )}
      <AlertDialog.Root open={confirming} onOpenChange={setConfirming}>
        <AlertDialog.Portal>
          <AlertDialog.Overlay className="ws-dialog-overlay" />
          <AlertDialog.Content className="ws-dialog" style={{ width: 420 }}>
            <AlertDialog.Title className="ws-dialog__title">Remove weather CSV?</AlertDialog.Title>
            <AlertDialog.Description className="ws-dialog__text">
              "{weather?.fileName}" will be removed from this project. New Runs will fall back to PVGIS API auto-fetch.
              Past Runs that used this CSV are unaffected — they hold their own Run-scoped copies.
            </AlertDialog.Description>
            <div className="ws-dialog__actions">
              <AlertDialog.Cancel className="btn btn--secondary">Keep</AlertDialog.Cancel>
              <AlertDialog.Action className="btn ws-btn--danger" onClick={() => void remove()}>
                Remove CSV
              </AlertDialog.Action>
            </div>
          </AlertDialog.Content>
        </AlertDialog.Portal>
      </AlertDialog.Root>
    </section>
  );
}
