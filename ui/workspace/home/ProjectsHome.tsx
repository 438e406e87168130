// The "Projects" home page: the greeting and the projects table with its states.
import { useQuery } from "@tanstack/react-query";
import { useMemo } from "react";
import { projectsQuery } from "../../core/cache/queries";
import { useUserContext } from "../../core/session/UserContext";
import { startKmzImport } from "../import/runImport";
import { openExistingProject } from "../open/openProject";
import { useWorkspaceStore } from "../workspaceStore";
import { greeting } from "./format";
import { useProjectDialogs } from "./ProjectDialogs";
import { ProjectsTable, type ProjectsTableActions } from "./ProjectsTable";

export function ProjectsHome() {
  const { client, accessToken, user } = useUserContext();
  const projects = useQuery(projectsQuery(client, accessToken));
  const now = Date.now();
  const heading = greeting(new Date(now).getHours(), user.name, user.email);

  const actions = useMemo<ProjectsTableActions>(
    () => ({
      onOpen: (p) => void openExistingProject(p.id),
      onSettings: (p) => useWorkspaceStore.getState().openProjectSettings(p.id, p.name),
      onRename: (p) => useProjectDialogs.getState().openRename(p),
      onDelete: (p) => useProjectDialogs.getState().openDelete(p),
      onNewProject: () => void startKmzImport(),
    }),
    [],
  );

  let body;
  if (projects.isPending) {
    body = <div className="ws-box">Loading projects…</div>;
  } else if (projects.isError) {
    body = (
      <div className="ws-box ws-box--error" role="alert">
        <h2 className="ws-box__title">Couldn't load your projects</h2>
        <p>{projects.error.message || "Something went wrong fetching your project list."}</p>
        <button type="button" className="btn btn--secondary" onClick={() => void projects.refetch()}>
          Retry
        </button>
      </div>
    );
  } else if (projects.data.length === 0) {
    body = (
      <>
        <div className="ws-toolbar">
          <span className="ws-toolbar__spacer" />
          <button type="button" className="btn btn--primary" onClick={actions.onNewProject}>
            + New project
          </button>
        </div>
        <div className="ws-box">No projects yet — start one with the “+ New project” button above.</div>
      </>
    );
  } else {
    body = <ProjectsTable projects={projects.data} now={now} actions={actions} />;
  }

  return (
    <div className="ws-page ws-projects">
      <h1 className="ws-page__heading">{heading}</h1>
      <p className="ws-page__lede">Pick up where you left off, or start a new project from a KMZ.</p>
      {body}
    </div>
  );
}
