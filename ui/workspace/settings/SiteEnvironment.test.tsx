import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../core/api/errors";
import type { WeatherCsv } from "../../core/schemas/weather";
import { deferred, installFakeBridge, removeFakeBridge } from "../../core/testing/fakeBridge";
import { uploadProgressText } from "../../core/uploadProgress";
import { SiteEnvironment, weatherSummary, type SiteEnvironmentProps } from "./SiteEnvironment";

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

const csv: WeatherCsv = {
  blobUrl: "http://127.0.0.1:9/projects-local/weather/a.csv",
  fileName: "site-tmy.csv",
  sha256: "a".repeat(64),
  fileSize: 1234,
  parsedAt: "2026-01-01T00:00:00.000Z",
  nHours: 8760,
  hasGti: false,
  hasTemp: true,
  annualGhiKwhM2: 1843.6,
  annualGtiKwhM2: null,
  annualAvgTempC: 26.04,
  fileType: "pvgis_tmy",
};

function setup(weather: WeatherCsv | null, client: Partial<SiteEnvironmentProps["client"]> = {}) {
  const onChanged = vi.fn();
  const full = {
    uploadProjectWeatherCsv: vi.fn(async () => csv),
    deleteProjectWeatherCsv: vi.fn(async () => {}),
    getProjectWeatherCsvDownloadUrl: vi.fn(async () => ({
      url: "http://127.0.0.1:9/dl?sig=1",
      expiresAt: "2026-01-01T00:15:00Z",
      fileName: "a.csv",
    })),
    ...client,
  } as SiteEnvironmentProps["client"];
  render(
    <SiteEnvironment client={full} token="t" projectId="p1" loading={false} weather={weather} onChanged={onChanged} />,
  );
  return { client: full, onChanged };
}

async function pick(name: string) {
  const input = screen.getByTestId("weather-csv-picker") as HTMLInputElement;
  await act(async () =>
    fireEvent.change(input, { target: { files: [new File(["time,ghi\n"], name, { type: "text/csv" })] } }),
  );
}

describe("Site environment", () => {
  it("summarises a file, leaving out what it lacks", () => {
    expect(weatherSummary(csv)).toBe(`${(8760).toLocaleString()} h · GHI 1844 kWh/m²/yr · 26.0°C avg`);
    expect(weatherSummary({ ...csv, annualGtiKwhM2: 2101.2, annualAvgTempC: null })).toBe(
      `${(8760).toLocaleString()} h · GHI 1844 kWh/m²/yr · GTI 2101 kWh/m²/yr`,
    );
  });

  it("uploads a picked file at once, each time with its own idempotency key, then refetches", async () => {
    const t = setup(null);
    expect(screen.getByText("No weather data attached.")).toBeTruthy();
    expect((screen.getByTestId("weather-csv-picker") as HTMLInputElement).accept).toBe(".csv,text/csv");
    await pick("a.csv");
    await pick("a.csv");
    const calls = vi.mocked(t.client.uploadProjectWeatherCsv).mock.calls;
    expect(calls).toHaveLength(2);
    expect(calls[0]!.slice(0, 2)).toEqual(["t", "p1"]);
    expect(calls[0]![3]).toBe("a.csv");
    expect(calls[0]![4]).not.toBe(calls[1]![4]);
    expect(t.onChanged).toHaveBeenCalledTimes(2);
  });

  it("shows a failed upload's message, or its own words when there is none", async () => {
    setup(null, {
      uploadProjectWeatherCsv: vi.fn(async () =>
        Promise.reject(new ApiError("line 3: ghi is not a number", 400, null, "VALIDATION_ERROR")),
      ),
    });
    await pick("bad.csv");
    expect(screen.getByRole("alert").textContent).toBe("line 3: ghi is not a number");
    cleanup();
    setup(null, { uploadProjectWeatherCsv: vi.fn(async () => Promise.reject(new Error(""))) });
    await pick("bad.csv");
    expect(screen.getByRole("alert").textContent).toBe("Upload failed. Try again.");
  });

  it("opens the download in the system browser, or says there is none", async () => {
    const bridge = installFakeBridge({ "opener.open_url": () => null });
    setup(csv);
    expect(screen.getByText("site-tmy.csv")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Download CSV" })));
    expect(bridge.calls).toEqual([{ cmd: "opener.open_url", args: { url: "http://127.0.0.1:9/dl?sig=1" } }]);
    cleanup();
    setup(csv, { getProjectWeatherCsvDownloadUrl: vi.fn(async () => null) });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Download CSV" })));
    expect(screen.getByRole("status").textContent).toBe("No CSV attached.");
  });

  it("removes after confirmation, and keeps the file on Keep", async () => {
    const t = setup(csv);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove CSV" })));
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("Remove weather CSV?")).toBeTruthy();
    expect(dialog.textContent).toContain(
      '"site-tmy.csv" will be removed from this project. New Runs will fall back to PVGIS API auto-fetch. Past Runs that used this CSV are unaffected — they hold their own Run-scoped copies.',
    );
    await act(async () => fireEvent.click(within(dialog).getByRole("button", { name: "Keep" })));
    expect(t.client.deleteProjectWeatherCsv).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove CSV" })));
    await act(async () =>
      fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Remove CSV" })),
    );
    expect(t.client.deleteProjectWeatherCsv).toHaveBeenCalledWith("t", "p1");
    expect(t.onChanged).toHaveBeenCalledTimes(1);
  });

  it.each([
    [500, 64 * 1_048_576, null],
    [1000, 64 * 1_048_576, "Uploading 64.0 MB — 1 s"],
    [12_400, 2_500, "Uploading 2.4 KB — 12 s"],
  ])("after %i ms an upload of %i bytes reads %j", (ms, bytes, text) => {
    expect(uploadProgressText(bytes, ms)).toBe(text);
  });

  it("an upload that takes more than a moment shows its progress until it ends", async () => {
    vi.useFakeTimers();
    const answer = deferred<WeatherCsv>();
    setup(null, { uploadProjectWeatherCsv: vi.fn(() => answer.promise) });
    fireEvent.click(screen.getByRole("button", { name: "Upload CSV" }));
    await pick("site.csv");
    expect(screen.queryByText(/^Uploading/)).toBeNull();
    await act(async () => vi.advanceTimersByTime(2_100));
    expect(screen.getByRole("status").textContent).toBe("Uploading 9 B — 2 s");
    await act(async () => answer.resolve(csv));
    expect(screen.queryByText(/^Uploading/)).toBeNull();
  });
});
