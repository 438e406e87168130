// Test helpers: library records and the inspector rendered with a client whose fetch answers the
// hardware lists.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { render } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import { createApiClient } from "../../core/api/client";
import { json, ok } from "../../core/api/testing";
import type { InverterFile, ModuleFile } from "../../core/schemas/hardware";
import { UserContextProvider } from "../../core/session/UserContext";
import { Inspector } from "./ParamsInspector";

const common = {
  ownerUserId: null,
  originalFileName: "x",
  displayName: null,
  fileSize: 10,
  fileSha256: "a".repeat(64),
  parseStatus: "OK" as const,
  parseError: null,
  yearBegin: null,
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  downloadUrl: null,
};

export function moduleFile(over: Partial<ModuleFile> = {}): ModuleFile {
  return {
    ...common,
    id: "m1",
    provenance: "USER",
    manufacturer: "Longi",
    model: "LR5-72",
    pnomWp: 580.4,
    widthM: 1.134,
    heightM: 2.278,
    weightKg: null,
    cellCount: null,
    technology: "mono-Si",
    muPmppPctPerC: -0.29,
    iscA: null,
    vocV: null,
    impA: null,
    vmpV: null,
    isBifacial: true,
    bifacialityFactor: 0.8,
    vMaxIecV: null,
    ...over,
  };
}

export function inverterFile(over: Partial<InverterFile> = {}): InverterFile {
  return {
    ...common,
    id: "i1",
    provenance: "USER",
    manufacturer: "Sungrow",
    model: "SG350HX",
    pnomConvKw: 320,
    pmaxOutKw: null,
    efficiencyEuroPct: 98.8,
    efficiencyMaxPct: null,
    vNomAcV: null,
    vmppMinV: null,
    vmppMaxV: null,
    inomAcA: null,
    imaxAcA: null,
    phases: "Tri",
    hasIsolationTransformer: false,
    topology: "STRING",
    ...over,
  };
}

export interface Library {
  modules?: ModuleFile[] | "fail";
  inverters?: InverterFile[] | "fail";
}

export function renderInspector(projectId: string, library: Library = {}) {
  const answer = (v: unknown[] | "fail" | undefined) =>
    v === "fail" ? json({ success: false, error: { code: "X", message: "down" } }, 500) : ok(v ?? []);
  const fetchImpl = async (input: string | URL | Request) => {
    const url = String(input);
    if (url.endsWith("/v2/hardware/modules")) return answer(library.modules);
    if (url.endsWith("/v2/hardware/inverters")) return answer(library.inverters);
    return json({ success: false, error: { code: "NOT_FOUND", message: url } }, 404);
  };
  const client = createApiClient({ baseUrl: "http://cloud", fetchImpl });
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  const ui = (id: string) => (
    <QueryClientProvider client={queryClient}>
      <UserContextProvider accessToken="token" client={client} onSignOut={async () => {}}>
        <Tooltip.Provider>
          <Inspector projectId={id} />
        </Tooltip.Provider>
      </UserContextProvider>
    </QueryClientProvider>
  );
  const view = render(ui(projectId));
  return { ...view, switchProject: (id: string) => view.rerender(ui(id)) };
}
