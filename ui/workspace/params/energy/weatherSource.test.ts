import { describe, expect, it, vi } from "vitest";
import { openRunWeatherFile } from "./WeatherSource";

describe("the weather file a run used", () => {
  it.each<[string, string | null, string[]]>([
    [
      "opens the address of the run fetched afresh, not the one shown long ago",
      "https://blob/w.csv?signed=new",
      ["https://blob/w.csv?signed=new"],
    ],
    ["opens nothing when the run no longer offers one", null, []],
  ])("%s", async (_, current, opened) => {
    const fetchRun = vi.fn(async () => ({ weatherCsvDownloadUrl: current }));
    const open = vi.fn(async (_url: string) => {});
    await openRunWeatherFile(fetchRun, open);
    expect(fetchRun).toHaveBeenCalledTimes(1);
    expect(open.mock.calls.map(([url]) => url)).toEqual(opened);
  });
});
