// The energy result of the selected run, through the cache (shared by the Energy yield tab and the
// headline card): fetched only for a DONE run with an address.
import { useQuery } from "@tanstack/react-query";
import { energyResultQuery } from "../../core/cache/queries";
import type { RunDetail } from "../../core/schemas/projects";
import { downloadEnergyResult, type EnergyResult } from "./download";

export function useEnergyResult(run: Pick<RunDetail, "id" | "status" | "energyResultBlobUrl"> | null | undefined): EnergyResult | null {
  const url = run && run.status === "DONE" ? run.energyResultBlobUrl : null;
  const query = useQuery(energyResultQuery<EnergyResult>(url ? run!.id : null, url, (u) => downloadEnergyResult(u)));
  return url && query.data ? query.data : null;
}
