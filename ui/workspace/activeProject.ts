// The project shown in the workspace: the active tab's, counted as loaded only once its detail
// holds a parsed KMZ.
import { useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { projectQuery } from "../core/cache/queries";
import type { ProjectDetail } from "../core/schemas/projects";
import { useUserContext } from "../core/session/UserContext";
import { buildProjectGeometry, type ProjectGeometry } from "../map/geometry/projectGeometry";
import { activeTab, useProjectTabsStore } from "./projectTabsStore";

export interface ActiveProject {
  detail: ProjectDetail;
  geometry: ProjectGeometry;
}

/** The loaded active project with its site geometry, or null at home and while it loads. */
export function useActiveProject(): ActiveProject | null {
  const { client, accessToken } = useUserContext();
  const tab = useProjectTabsStore(activeTab);
  // Read from the cache only: opening a project is what fetches it.
  const detail = useQuery({ ...projectQuery(client, accessToken, tab?.projectId), enabled: false }).data;
  const parsed = detail?.parsedKmz ?? null;
  const geometry = useMemo(() => (parsed ? buildProjectGeometry(parsed) : null), [parsed]);
  return detail && geometry ? { detail, geometry } : null;
}

export type ActiveProjectCounts = ProjectGeometry["counts"];

/** The counts of the loaded project for the status bar, or null when no project is loaded. */
export function useActiveProjectCounts(): ActiveProjectCounts | null {
  return useActiveProject()?.geometry.counts ?? null;
}
