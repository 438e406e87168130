// What each successful change does to the cache. Marking stale refetches at once the matching reads
// in view (replacing a running fetch of an entry that holds data); the rest fetch on next use.
import type { QueryClient } from "@tanstack/react-query";
import type { ParsedKmz, Project, ProjectDetail } from "../schemas/projects";
import { removeKeysWithPrefix } from "../storage/persistedValue";
import { queryKeys } from "./keys";

const stale = (qc: QueryClient, queryKey: readonly unknown[]) => qc.invalidateQueries({ queryKey });

export const cacheEffects = {
  /** A KMZ import created and parsed a project. */
  projectImported(qc: QueryClient, token: string, project: Project, parsedKmz: ParsedKmz) {
    void stale(qc, queryKeys.projects(token));
    const detail: ProjectDetail = { ...project, parsedKmz, kmzDownloadUrl: null, runs: [] };
    qc.setQueryData(queryKeys.project(token, project.id), detail);
  },

  projectOpened(qc: QueryClient, token: string, detail: ProjectDetail) {
    qc.setQueryData(queryKeys.project(token, detail.id), detail);
  },

  projectRenamed(qc: QueryClient, token: string, project: Project) {
    qc.setQueryData<ProjectDetail>(queryKeys.project(token, project.id), (old) => (old ? { ...old, ...project } : old));
    void stale(qc, queryKeys.projects(token));
  },

  projectDeleted(qc: QueryClient, token: string, projectId: string, closeProjectTabs: (projectId: string) => void) {
    closeProjectTabs(projectId);
    removeKeysWithPrefix(`tessaray.project.${projectId}.`);
    qc.removeQueries({ queryKey: queryKeys.project(token, projectId), exact: true });
    void stale(qc, queryKeys.projects(token));
  },

  runCreated(qc: QueryClient, token: string, projectId: string, runId: string) {
    void stale(qc, queryKeys.projects(token));
    void stale(qc, queryKeys.project(token, projectId));
    void stale(qc, queryKeys.run(projectId, runId));
  },

  runCancelled(qc: QueryClient, projectId: string, runId: string) {
    void stale(qc, queryKeys.run(projectId, runId));
  },

  /**
   * The Runs tab asks for the project's run list again (when shown, and every second while a run is
   * active): a fetch still in flight is joined, not cancelled and started over.
   */
  runsRefreshed(qc: QueryClient, token: string, projectId: string) {
    void qc.invalidateQueries({ queryKey: queryKeys.project(token, projectId) }, { cancelRefetch: false });
  },

  /** The watched run reached a final state: its project's run list is out of date. */
  runFinished(qc: QueryClient, token: string, projectId: string) {
    void stale(qc, queryKeys.project(token, projectId));
  },

  runDeleted(qc: QueryClient, token: string, projectId: string, runId: string) {
    qc.setQueryData<ProjectDetail>(queryKeys.project(token, projectId), (old) =>
      old ? { ...old, runs: old.runs.filter((run) => run.id !== runId) } : old,
    );
    qc.removeQueries({ queryKey: queryKeys.run(projectId, runId), exact: true });
    qc.removeQueries({ queryKey: queryKeys.layoutResult(runId), exact: true });
    void stale(qc, queryKeys.projects(token));
  },

  moduleFilesChanged(qc: QueryClient, token: string) {
    void stale(qc, queryKeys.hardwareModules(token));
  },

  inverterFilesChanged(qc: QueryClient, token: string) {
    void stale(qc, queryKeys.hardwareInverters(token));
  },

  weatherChanged(qc: QueryClient, token: string, projectId: string) {
    void stale(qc, queryKeys.project(token, projectId));
  },

  supportTicketCreated(qc: QueryClient, token: string) {
    void stale(qc, queryKeys.supportTickets(token));
    void stale(qc, queryKeys.supportUnreadCount(token));
  },

  supportTicketReplied(qc: QueryClient, token: string, ticketId: string) {
    void stale(qc, queryKeys.supportTickets(token));
    void stale(qc, queryKeys.supportTicket(token, ticketId));
    void stale(qc, queryKeys.supportUnreadCount(token));
  },

  supportTicketClosed(qc: QueryClient, token: string, ticketId: string) {
    void stale(qc, queryKeys.supportTickets(token));
    void stale(qc, queryKeys.supportTicket(token, ticketId));
  },

  /** Sign-out and session expiry. */
  sessionEnded(qc: QueryClient) {
    qc.clear();
  },
};
