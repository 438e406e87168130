import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import { afterEach, describe, expect, it } from "vitest";
import { createApiClient } from "../core/api/client";
import { json, ok } from "../core/api/testing";
import type { InverterFile, ModuleFile } from "../core/schemas/hardware";
import { UserContextProvider } from "../core/session/UserContext";
import { installFakeBridge, removeFakeBridge } from "../core/testing/fakeBridge";
import "../core/testing/setupWire";
import { ResourceLibraryPage } from "./ResourceLibraryPage";
import { inverterFile, moduleFile } from "./testing";

interface Library {
  modules: ModuleFile[] | "fail";
  inverters: InverterFile[];
}

/** The page over a fake cloud that keeps its lists in memory and records the changes sent. */
function showPage(library: Library, pickedPath = "C:\\files\\new.PAN", pickedSize = 1200) {
  const sent: { method: string; url: string; body?: unknown }[] = [];
  installFakeBridge({
    "dialog.open": () => pickedPath,
    "fs.stat": () => ({ size: pickedSize, is_file: true, is_dir: false, modified_ms: 0 }),
    "fs.read_file": () => btoa("PVObject_=pvModule\n"),
  });
  const fetchImpl = async (input: string | URL | Request, init: RequestInit = {}) => {
    const url = String(input);
    const method = init.method ?? "GET";
    if (method !== "GET") sent.push({ method, url, body: init.body });
    if (url.endsWith("/v2/hardware/modules") && method === "GET")
      return library.modules === "fail"
        ? json({ success: false, error: { code: "INTERNAL_SERVER_ERROR", message: "store down" } }, 500)
        : ok(library.modules);
    if (url.endsWith("/v2/hardware/inverters")) return ok(library.inverters);
    if (url.endsWith("/v2/hardware/modules") && method === "POST") {
      const created = moduleFile({ id: "new", model: "NEW-1", createdAt: "2026-02-01T00:00:00Z" });
      if (library.modules !== "fail") library.modules = [created, ...library.modules];
      return json(created, 201);
    }
    if (method === "DELETE" && library.modules !== "fail") {
      library.modules = library.modules.filter((m) => !url.endsWith(`/${m.id}`));
      return new Response(null, { status: 204 });
    }
    return json({ success: false, error: { code: "NOT_FOUND", message: url } }, 404);
  };
  const client = createApiClient({ baseUrl: "http://cloud", fetchImpl });
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <QueryClientProvider client={queryClient}>
      <UserContextProvider accessToken="token" client={client} onSignOut={async () => {}}>
        <Tooltip.Provider>
          <ResourceLibraryPage />
        </Tooltip.Provider>
      </UserContextProvider>
    </QueryClientProvider>,
  );
  return { sent };
}

const catalogue = moduleFile({
  id: "sys",
  provenance: "SYSTEM",
  ownerUserId: null,
  manufacturer: "Tessaray Generic",
  model: "Bifacial 580 Wp",
});
const mine = moduleFile({ id: "m1", bifacialityFactor: null, createdAt: "2026-01-05T00:00:00Z" });

describe("resource library page", () => {
  afterEach(() => {
    cleanup();
    removeFakeBridge();
  });

  it("lists modules with their values; only the user's own files have a menu, whose Delete asks first", async () => {
    const { sent } = showPage({ modules: [catalogue, mine], inverters: [] });
    screen.getByRole("heading", { name: "Resource Library" });
    const own = await screen.findByRole("row", { name: "Sunward Test · SW-580-BG" });
    within(own).getByText("580 Wp");
    within(own).getByLabelText("Bifacial");
    expect(within(own).getByText("module.PAN").className).toContain("lib-name__file");
    const system = screen.getByRole("row", { name: "Tessaray Generic · Bifacial 580 Wp" });
    within(system).getByLabelText("Bifacial, factor 0.80");
    expect(within(system).queryByRole("button")).toBeNull();
    expect(screen.getByTestId("library-footer").textContent).toBe("1–2 of 2 modules");

    fireEvent.keyDown(within(own).getByRole("button", { name: /^Actions for/ }), { key: "Enter" });
    fireEvent.click(await screen.findByRole("menuitem", { name: "Delete" }));
    const dialog = await screen.findByRole("dialog", { name: "Delete this module?" });
    within(dialog).getByText(
      '"Sunward Test · SW-580-BG" will be removed from your library. Projects that reference it will keep their snapshot of the values.',
    );
    fireEvent.click(within(dialog).getByRole("button", { name: "Keep" }));
    expect(sent).toEqual([]);

    fireEvent.keyDown(within(own).getByRole("button", { name: /^Actions for/ }), { key: "Enter" });
    fireEvent.click(await screen.findByRole("menuitem", { name: "Delete" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Delete module" }));
    await waitFor(() => expect(screen.queryByRole("row", { name: "Sunward Test · SW-580-BG" })).toBeNull());
    expect(sent).toEqual([{ method: "DELETE", url: "http://cloud/v2/hardware/modules/m1", body: undefined }]);
  });

  it("refuses a 300 KiB file before sending anything, and Dismiss clears the message", async () => {
    const { sent } = showPage({ modules: [mine], inverters: [] }, "/home/me/datasheet.PAN", 300 * 1024);
    fireEvent.click(await screen.findByRole("button", { name: "Upload .PAN" }));
    const banner = await screen.findByRole("alert");
    expect(banner.textContent).toMatch(/^"datasheet.PAN" is 300.0 KB — too large for a .pan file\./);
    expect(sent).toEqual([]);
    fireEvent.click(within(banner).getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("uploads a file of exactly 262144 bytes under its own name and shows it in the list", async () => {
    const { sent } = showPage({ modules: [mine], inverters: [] }, "C:\\files\\new.PAN", 262144);
    fireEvent.click(await screen.findByRole("button", { name: "Upload .PAN" }));
    await screen.findByRole("row", { name: "Sunward Test · NEW-1" });
    expect(sent).toHaveLength(1);
    const form = sent[0].body as FormData;
    expect((form.get("file") as File).name).toBe("new.PAN");
    expect(screen.getByRole("row", { name: "Sunward Test · NEW-1" })).toBe(screen.getAllByRole("row")[1]);
  });

  it("shows the empty state with only the upload button, and a failed list as its own line", async () => {
    showPage({ modules: "fail", inverters: [] });
    await screen.findByText("Couldn't load library: store down");
    fireEvent.mouseDown(screen.getByRole("tab", { name: "Inverters (.OND)" }));
    await screen.findByText("No inverters in the library yet. Upload a .OND file to get started.");
    screen.getByRole("button", { name: "Upload .OND" });
    expect(screen.queryByRole("table")).toBeNull();
  });

  it("shows inverter badges and efficiencies", async () => {
    showPage({
      modules: [],
      inverters: [inverterFile(), inverterFile({ id: "c", model: "C", topology: "CENTRAL", efficiencyEuroPct: null })],
    });
    fireEvent.mouseDown(screen.getByRole("tab", { name: "Inverters (.OND)" }));
    const central = await screen.findByRole("row", { name: "Inverta Test · C" });
    within(central).getByText("Central");
    within(central).getByText("—");
    const string = screen.getByRole("row", { name: "Inverta Test · IT-320K-HV" });
    within(string).getByText("98.80 %");
    within(string).getByText("320 kW");
  });
});
