// The "projects" home section: the settings page of a project while one is chosen, else the list.
import { ProjectSettingsPage } from "../settings/ProjectSettingsPage";
import { useWorkspaceStore } from "../workspaceStore";
import { ProjectsHome } from "./ProjectsHome";

export function ProjectsHomePage() {
  const projectId = useWorkspaceStore((s) => s.settingsForProjectId);
  const projectName = useWorkspaceStore((s) => s.settingsForProjectName);
  if (projectId !== null) return <ProjectSettingsPage projectId={projectId} projectName={projectName ?? ""} />;
  return <ProjectsHome />;
}
