import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createApiClient } from "../../core/api/client";
import { scriptedFetch, type Reply } from "../../core/api/testing";
import { installFakeBridge, removeFakeBridge } from "../../core/testing/fakeBridge";
import { DownloadKmzButton } from "./DownloadKmz";

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

function setup(savePath: string | null, transfer: Reply | Reply[], renewUrl?: () => Promise<string | null>) {
  const bridge = installFakeBridge({ "dialog.save": () => savePath, "fs.write_file": () => null });
  const transferFetchImpl = scriptedFetch(...(Array.isArray(transfer) ? transfer : [transfer]));
  const client = createApiClient({ baseUrl: "http://x", fetchImpl: scriptedFetch(), transferFetchImpl });
  render(
    <DownloadKmzButton
      client={client}
      downloadUrl="http://127.0.0.1:9/blob/k.kmz"
      projectName="North/Site"
      renewUrl={renewUrl}
    />,
  );
  return { bridge, transferFetchImpl };
}

describe("Download KMZ of the settings page", () => {
  it.each<[string, string | null, Reply, string | null, number]>([
    [
      "saves the download to the chosen file",
      "/home/u/North-Site.kmz",
      new Response("PK"),
      "Saved KMZ — North-Site.kmz",
      1,
    ],
    [
      "shows a refused download and writes nothing",
      "/home/u/a.kmz",
      new Response(null, { status: 403 }),
      "KMZ download failed: S3 GET failed: HTTP 403",
      0,
    ],
    ["does nothing when the dialog is cancelled", null, new Response("PK"), null, 0],
  ])("%s", async (_, savePath, transfer, text, writes) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const t = setup(savePath, transfer);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Download KMZ" })));
    await vi.waitFor(() =>
      expect((screen.getByRole("button", { name: "Download KMZ" }) as HTMLButtonElement).disabled).toBe(false),
    );
    const dialog = t.bridge.calls.find((c) => c.cmd === "dialog.save")!.args;
    expect(dialog).toEqual({ defaultPath: "North-Site.kmz", filters: [{ name: "KMZ", extensions: ["kmz"] }] });
    expect(t.transferFetchImpl.calls.map((c) => c.url)).toEqual(savePath ? ["http://127.0.0.1:9/blob/k.kmz"] : []);
    const written = t.bridge.calls.filter((c) => c.cmd === "fs.write_file");
    expect(written).toHaveLength(writes);
    if (writes) expect(written[0]!.args).toEqual({ path: savePath, dataBase64: btoa("PK") });
    const shown = screen.queryByRole("status") ?? screen.queryByRole("alert");
    expect(shown?.textContent ?? null).toBe(text);
  });

  it.each<[string, Reply[], string | null, string[], string]>([
    [
      "an address that expired is asked for again and the file saved",
      [new Response(null, { status: 403 }), new Response("PK")],
      "http://127.0.0.1:9/blob/k.kmz?new",
      ["http://127.0.0.1:9/blob/k.kmz", "http://127.0.0.1:9/blob/k.kmz?new"],
      "Saved KMZ — a.kmz",
    ],
    [
      "a second refusal is shown, not retried",
      [new Response(null, { status: 403 }), new Response(null, { status: 403 })],
      "http://127.0.0.1:9/blob/k.kmz?new",
      ["http://127.0.0.1:9/blob/k.kmz", "http://127.0.0.1:9/blob/k.kmz?new"],
      "KMZ download failed: S3 GET failed: HTTP 403",
    ],
  ])("%s", async (_, transfers, renewed, tried, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const renew = vi.fn(async () => renewed);
    const t = setup("/home/u/a.kmz", transfers, renew);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Download KMZ" })));
    await vi.waitFor(() =>
      expect((screen.queryByRole("status") ?? screen.queryByRole("alert"))?.textContent).toBe(text),
    );
    expect(renew).toHaveBeenCalledTimes(1);
    expect(t.transferFetchImpl.calls.map((c) => c.url)).toEqual(tried);
  });
});
