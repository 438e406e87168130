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

/**
 * The detail of a project open in a tab. Opening the project writes it into the cache; a renewed
 * token keys the read anew, so the detail is fetched again under the new key, and the detail held
 * under the old key stays shown meanwhile (for the same project only).
 */
export function useOpenProjectDetail(projectId: string | null | undefined): ProjectDetail | undefined {
  const { client, accessToken } = useUserContext();
  return useQuery({
    ...projectQuery(client, accessToken, projectId),
    placeholderData: (previous) => (previous && previous.id === projectId ? previous : undefined),
  }).data;
}

/** The loaded active project with its site geometry, or null at home and while it loads. */
export function useActiveProject(): ActiveProject | null {
  const tab = useProjectTabsStore(activeTab);
  const detail = useOpenProjectDetail(tab?.projectId);
  const parsed = detail?.parsedKmz ?? null;
  const geometry = useMemo(() => (parsed ? buildProjectGeometry(parsed) : null), [parsed]);
  return detail && geometry ? { detail, geometry } : null;
}

export type ActiveProjectCounts = ProjectGeometry["counts"];

/** The counts of the loaded project for the status bar, or null when no project is loaded. */
export function useActiveProjectCounts(): ActiveProjectCounts | null {
  return useActiveProject()?.geometry.counts ?? null;
}
