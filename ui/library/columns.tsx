// The columns of the two tables.
import type { InverterFile, ModuleFile } from "../core/schemas/hardware";
import { NameCell, type Column } from "./LibraryTable";

function BifacialCell({ file }: { file: ModuleFile }) {
  if (!file.isBifacial) return <>—</>;
  if (file.bifacialityFactor === null)
    return (
      <span className="lib-badge" aria-label="Bifacial">
        Yes
      </span>
    );
  const factor = file.bifacialityFactor.toFixed(2);
  return (
    <span className="lib-badge" aria-label={`Bifacial, factor ${factor}`}>
      φ {factor}
    </span>
  );
}

const TOPOLOGY_LABELS = { STRING: "String", CENTRAL: "Central", MICRO: "Micro" } as const;

export const moduleColumns: Column<ModuleFile>[] = [
  { key: "model", heading: "Module", cell: (m) => <NameCell file={m} /> },
  { key: "pnom", heading: "Pnom", width: 100, align: "right", cell: (m) => `${m.pnomWp} Wp` },
  { key: "bifacial", heading: "Bifacial", width: 120, cell: (m) => <BifacialCell file={m} /> },
];

export const inverterColumns: Column<InverterFile>[] = [
  { key: "model", heading: "Inverter", cell: (i) => <NameCell file={i} /> },
  { key: "pnom", heading: "Pnom", width: 100, align: "right", cell: (i) => `${i.pnomConvKw} kW` },
  {
    key: "topology",
    heading: "Topology",
    width: 110,
    cell: (i) => (
      <span className={i.topology === "STRING" ? "lib-badge" : "lib-badge lib-badge--accent"}>
        {TOPOLOGY_LABELS[i.topology]}
      </span>
    ),
  },
  {
    key: "efficiency",
    heading: "η Euro",
    width: 100,
    align: "right",
    cell: (i) => (i.efficiencyEuroPct === null ? "—" : `${i.efficiencyEuroPct.toFixed(2)} %`),
  },
];
