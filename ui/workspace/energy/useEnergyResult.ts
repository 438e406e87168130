// The energy result of the selected run, through the cache (shared by the Energy yield tab and the
// headline card): fetched only for a DONE run with an address.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { energyResultQuery } from "../../core/cache/queries";
import type { RunDetail } from "../../core/schemas/projects";
import { useUserContext } from "../../core/session/UserContext";
import { fetchLatestRun } from "../runs/latestRun";
import { downloadEnergyResult, type EnergyResult } from "./download";

export type EnergyRun = Pick<RunDetail, "id" | "projectId" | "status" | "energyResultBlobUrl">;

export function useEnergyResult(run: EnergyRun | null | undefined): EnergyResult | null {
  const url = run && run.status === "DONE" ? run.energyResultBlobUrl : null;
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  // A refused address is replaced by the one of the run fetched afresh (see layoutResultQuery).
  const renew = async () =>
    run ? (await fetchLatestRun(queryClient, client, accessToken, run.projectId, run.id)).energyResultBlobUrl : null;
  const query = useQuery(
    energyResultQuery<EnergyResult>(url ? run!.id : null, url, (u) => downloadEnergyResult(u), renew),
  );
  return url && query.data ? query.data : null;
}
