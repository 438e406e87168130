// What the module and inverter pickers list and what choosing or clearing a file copies into the
// parameters. Pure functions over the library's records, so the texts and the fill rules are
// tested without a popover.
import type { InverterFile, ModuleFile } from "../../../core/schemas/hardware";
import { MODULE_DEFAULTS, type DesignMode } from "../layoutParams";
import { topologyOf } from "../layoutParams";

export interface PickerEntry {
  id: string;
  /** Manufacturer and model, joined by two spaces. */
  title: string;
  secondLine: string;
  /** Lower-case text the search matches against. */
  searchText: string;
  /** True for the user's own files ("Your library"). */
  user: boolean;
}

export interface PickerGroup {
  heading: string | null;
  entries: PickerEntry[];
}

const YOUR_LIBRARY = "Your library";

export function titleOf(file: { manufacturer: string; model: string }): string {
  return `${file.manufacturer}  ${file.model}`.trim();
}

export function moduleEntry(m: ModuleFile): PickerEntry {
  const parts = [`${Math.round(m.pnomWp)} Wp`];
  if (m.widthM !== null && m.heightM !== null) parts.push(`${m.heightM.toFixed(2)} × ${m.widthM.toFixed(2)} m`);
  if (m.isBifacial) {
    const f = m.bifacialityFactor;
    parts.push(f !== null && f > 0 ? `Bifacial φ=${f.toFixed(2)}` : "Bifacial");
  }
  const wp = Math.round(m.pnomWp);
  const searchText = [
    m.manufacturer,
    m.model,
    `${wp}`,
    `${wp}wp`,
    m.technology ?? "",
    m.isBifacial ? "bifacial" : "monofacial",
  ]
    .join(" ")
    .toLowerCase();
  return { id: m.id, title: titleOf(m), secondLine: parts.join(" · "), searchText, user: m.provenance === "USER" };
}

export function inverterEntry(inv: InverterFile, wrongTopology = false): PickerEntry {
  const parts = [`${inv.pnomConvKw.toFixed(0)} kW`];
  if (inv.efficiencyEuroPct !== null && inv.efficiencyEuroPct > 0) parts.push(`η=${inv.efficiencyEuroPct.toFixed(2)}%`);
  if (inv.phases === "Tri") parts.push("3-phase");
  else if (inv.phases !== null) parts.push("1-phase");
  let secondLine = parts.join(" · ");
  if (wrongTopology) secondLine += " · ⚠ wrong topology for current design mode";
  const kw = Math.round(inv.pnomConvKw);
  const searchText = [inv.manufacturer, inv.model, `${kw}`, `${kw}kw`, inv.topology.toLowerCase()]
    .join(" ")
    .toLowerCase();
  return { id: inv.id, title: titleOf(inv), secondLine, searchText, user: inv.provenance === "USER" };
}

/** The user's files under "Your library", the others unheaded; groups in order of first appearance. */
export function groupEntries(entries: readonly PickerEntry[]): PickerGroup[] {
  const groups: PickerGroup[] = [];
  for (const e of entries) {
    const heading = e.user ? YOUR_LIBRARY : null;
    let group = groups.find((g) => g.heading === heading);
    if (!group) groups.push((group = { heading, entries: [] }));
    group.entries.push(e);
  }
  return groups;
}

export function matches(entry: PickerEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  return q === "" || entry.searchText.includes(q);
}

export function moduleEntries(files: readonly ModuleFile[]): PickerEntry[] {
  return files.filter((f) => f.parseStatus === "OK").map((f) => moduleEntry(f));
}

/** The inverters of the design mode's topology; a chosen file of the other topology comes first, marked. */
export function inverterEntries(
  files: readonly InverterFile[],
  mode: DesignMode,
  chosenId: string | null | undefined,
): PickerEntry[] {
  const topology = topologyOf(mode);
  const ok = files.filter((f) => f.parseStatus === "OK");
  const chosen = chosenId ? ok.find((f) => f.id === chosenId) : undefined;
  const listed = ok.filter((f) => f.topology === topology).map((f) => inverterEntry(f));
  return chosen && chosen.topology !== topology ? [inverterEntry(chosen, true), ...listed] : listed;
}

/** Parameter members and the values a picker writes, as form paths. */
export type ParamWrites = ReadonlyArray<readonly [path: string, value: unknown]>;

export function chooseModule(id: string, files: readonly ModuleFile[] | undefined): ParamWrites {
  const m = files?.find((f) => f.id === id);
  if (!m) return [["module_file_id", id]];
  return [
    ["module_file_id", id],
    ["module.length", m.heightM ?? MODULE_DEFAULTS.length],
    ["module.width", m.widthM ?? MODULE_DEFAULTS.width],
    ["module.wattage", m.pnomWp],
    ["module.is_bifacial", m.isBifacial],
    ["module.bifaciality_factor", m.bifacialityFactor ?? MODULE_DEFAULTS.bifaciality_factor],
    ["energy.mu_pmpp_pct_per_c", m.muPmppPctPerC ?? MU_PMPP_DEFAULT],
  ];
}

const MU_PMPP_DEFAULT = -0.35;
const INVERTER_EFFICIENCY_DEFAULT = 97;

export function clearModule(): ParamWrites {
  return [
    ["module_file_id", null],
    ["module.length", MODULE_DEFAULTS.length],
    ["module.width", MODULE_DEFAULTS.width],
    ["module.wattage", MODULE_DEFAULTS.wattage],
    ["module.is_bifacial", MODULE_DEFAULTS.is_bifacial],
    ["module.bifaciality_factor", MODULE_DEFAULTS.bifaciality_factor],
    ["energy.mu_pmpp_pct_per_c", MU_PMPP_DEFAULT],
  ];
}

export function chooseInverter(id: string, files: readonly InverterFile[] | undefined): ParamWrites {
  const inv = files?.find((f) => f.id === id);
  if (!inv) return [["inverter_file_id", id]];
  const eff = inv.efficiencyEuroPct;
  return [
    ["inverter_file_id", id],
    ["energy.inverter_pnom_kw", inv.pnomConvKw],
    ["energy.inverter_efficiency_pct", eff !== null && eff > 0 ? eff : INVERTER_EFFICIENCY_DEFAULT],
  ];
}

export function clearInverter(): ParamWrites {
  return [
    ["inverter_file_id", null],
    ["energy.inverter_pnom_kw", 0],
    ["energy.inverter_efficiency_pct", INVERTER_EFFICIENCY_DEFAULT],
  ];
}

export function moduleEmptyText(state: { loading: boolean; failed: boolean; total: number }): string {
  if (state.loading) return "Loading library…";
  if (state.failed) return "Couldn't load your library.";
  if (state.total === 0)
    return "No modules in your library yet — upload a .PAN under Resource Library on the Home sidebar.";
  return "No matches.";
}

export function inverterEmptyText(
  state: { loading: boolean; failed: boolean; total: number; ofTopology: number },
  mode: DesignMode,
): string {
  const word = mode === "central_inverter" ? "central" : "string";
  if (state.loading) return "Loading library…";
  if (state.failed) return "Couldn't load your library.";
  if (state.total === 0)
    return "No inverters in your library yet — upload an .OND under Resource Library on the Home sidebar.";
  if (state.ofTopology === 0)
    return `No ${word} inverters in your library — try the other design mode, or upload an .OND under Resource Library on the Home sidebar.`;
  return "No matches.";
}

export function inverterHelp(mode: DesignMode): string {
  const word = mode === "central_inverter" ? "central" : "string";
  return `Showing ${word} inverters (matches the design mode in the Plant Layout tab). Pick an OND to auto-fill Pnom + efficiency. Without one, AC capacity renders as — in the result; efficiency can still be customised below.`;
}

export function topologyMismatchWarning(fileTopology: string, mode: DesignMode): string {
  const modeWord = topologyOf(mode).toLowerCase();
  return `⚠ Topology mismatch — ${fileTopology.toLowerCase()} OND on a ${modeWord}-mode plant. Pick a ${modeWord} inverter or switch design mode in the Plant Layout tab.`;
}

export function inverterPinnedNote(inv: InverterFile): string {
  return `Pinned from OND (${inv.manufacturer} ${inv.model} · ${inv.pnomConvKw.toFixed(0)} kW Pnom) — clear the picker above to edit manually.`;
}

export function modulePinnedNote(m: { manufacturer: string; model: string }): string {
  return `Pinned from PAN (${m.manufacturer} ${m.model}) — clear the picker above to edit manually.`;
}
