// The library's module and inverter files from the server-state cache.
import { useQuery } from "@tanstack/react-query";
import { inverterFilesQuery, moduleFilesQuery } from "../../../core/cache/queries";
import { useUserContext } from "../../../core/session/UserContext";

export function useModuleFiles() {
  const { client, accessToken } = useUserContext();
  return useQuery(moduleFilesQuery(client, accessToken));
}

export function useInverterFiles() {
  const { client, accessToken } = useUserContext();
  return useQuery(inverterFilesQuery(client, accessToken));
}
