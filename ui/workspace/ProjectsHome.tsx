// A stand-in projects home until the projects table arrives: it reads the project list through
// the cache, so the signed-in window already exercises the API client and the token refresh.
import { useQuery } from "@tanstack/react-query";
import { projectsQuery } from "../core/cache/queries";
import { useUserContext } from "../core/session/UserContext";

export function ProjectsHome() {
  const { client, accessToken } = useUserContext();
  const projects = useQuery(projectsQuery(client, accessToken));
  let line: string;
  if (projects.isPending) line = "Loading projects…";
  else if (projects.isError) line = projects.error.message;
  else line = projects.data.length === 1 ? "1 project" : `${projects.data.length} projects`;
  return (
    <div className="page">
      <h1 className="page__heading">Projects</h1>
      <p className="home-summary" data-testid="projects-summary" role={projects.isError ? "alert" : undefined}>
        {line}
      </p>
      {projects.isError && (
        <button type="button" className="btn btn--secondary" onClick={() => void projects.refetch()}>
          Try again
        </button>
      )}
    </div>
  );
}
