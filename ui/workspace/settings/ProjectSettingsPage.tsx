// The per-project settings page of the home screen: identity and site, inline rename, the weather
// CSV (Site environment), Danger Zone.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { ArrowLeft, Check, FolderOpen, Loader2, Pencil, X } from "lucide-react";
import { AlertDialog } from "radix-ui";
import { useState } from "react";
import { messageOf } from "../../core/api/errors";
import { cacheEffects } from "../../core/cache/effects";
import { projectQuery } from "../../core/cache/queries";
import type { ProjectDetail } from "../../core/schemas/projects";
import { useUserContext } from "../../core/session/UserContext";
import { buildProjectGeometry } from "../../map/geometry/projectGeometry";
import { boundarySummary, formatLocation, localDateTime, longAge } from "../home/format";
import { SiteSketch } from "../home/Outline";
import {
  canSaveName,
  MAX_NAME,
  tooLong,
  TOO_LONG_TEXT,
  useDeleteProject,
  useRenameProject,
} from "../home/projectMutations";
import { openExistingProject } from "../open/openProject";
import { ProjectTabsStore } from "../projectTabsStore";
import { useWorkspaceStore } from "../workspaceStore";
import { DownloadKmzButton } from "./DownloadKmz";
import { SiteEnvironment } from "./SiteEnvironment";

export function ProjectSettingsPage({ projectId, projectName }: { projectId: string; projectName: string }) {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const detail = useQuery(projectQuery(client, accessToken, projectId));
  const close = useWorkspaceStore((s) => s.closeProjectSettings);
  const name = detail.data?.name ?? projectName;

  const openProject = () => {
    const tabs = ProjectTabsStore.getState();
    const tab = tabs.tabs.find((t) => t.projectId === projectId);
    if (tab) tabs.switchTab(tab.id);
    else void openExistingProject(projectId);
  };

  return (
    <div className="ws-page ws-settings">
      <button type="button" className="ws-back" aria-label="Back to projects" onClick={close}>
        <ArrowLeft size={14} aria-hidden /> Projects
      </button>
      <header className="ws-settings__header">
        <FolderOpen size={20} aria-hidden className="ws-settings__icon" />
        <div className="ws-settings__titles">
          <ProjectTitle projectId={projectId} name={name} />
          <p className="ws-settings__subtitle">Project settings</p>
        </div>
        <button type="button" className="btn btn--primary" onClick={openProject}>
          Open project
        </button>
      </header>

      <section className="ws-section">
        <h2 className="ws-section__title">Site metadata</h2>
        <p className="ws-section__lede">Project identity + the boundary derived from the pinned KMZ.</p>
        {detail.isPending ? (
          <p>Loading…</p>
        ) : detail.isError ? (
          <p role="alert">{messageOf(detail.error)}</p>
        ) : (
          <SiteMetadata detail={detail.data} />
        )}
      </section>

      <SiteEnvironment
        client={client}
        token={accessToken}
        projectId={projectId}
        loading={detail.isPending}
        weather={detail.data?.weatherCsv}
        onChanged={() => cacheEffects.weatherChanged(queryClient, accessToken, projectId)}
      />

      <DangerZone projectId={projectId} name={name} onDeleted={close} />
    </div>
  );
}

function SiteMetadata({ detail }: { detail: ProjectDetail }) {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const now = Date.now();
  const parsed = detail.parsedKmz;
  const counts = parsed ? buildProjectGeometry(parsed).counts : null;
  return (
    <>
      <SiteSketch parsed={parsed} />
      <dl className="ws-rows">
        <div className="ws-rows__row">
          <dt>Project ID</dt>
          <dd className="mono">{detail.id}</dd>
        </div>
        {parsed && (
          <div className="ws-rows__row">
            <dt>Location</dt>
            <dd>{formatLocation(parsed.centroid_lat, parsed.centroid_lon)}</dd>
          </div>
        )}
        <div className="ws-rows__row">
          <dt>Boundary</dt>
          <dd>{counts ? boundarySummary(counts) : "KMZ not yet parsed."}</dd>
        </div>
        <div className="ws-rows__row">
          <dt>Created</dt>
          <dd>{localDateTime(detail.createdAt)}</dd>
        </div>
        <div className="ws-rows__row">
          <dt>Last updated</dt>
          <dd>
            {longAge(detail.updatedAt, now)} · {localDateTime(detail.updatedAt)}
          </dd>
        </div>
      </dl>
      {detail.kmzDownloadUrl && (
        <DownloadKmzButton
          client={client}
          downloadUrl={detail.kmzDownloadUrl}
          projectName={detail.name}
          renewUrl={async () =>
            (await queryClient.fetchQuery({ ...projectQuery(client, accessToken, detail.id), staleTime: 0 }))
              .kmzDownloadUrl
          }
        />
      )}
    </>
  );
}

function ProjectTitle({ projectId, name }: { projectId: string; name: string }) {
  const rename = useRenameProject();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const enabled = canSaveName(text, name, rename.isPending);
  const cancel = () => {
    setEditing(false);
    rename.reset();
  };
  const save = () => {
    if (enabled) rename.mutate({ projectId, name: text.trim() }, { onSuccess: () => setEditing(false) });
  };
  if (!editing) {
    return (
      <div className="ws-settings__name">
        <h1 className="ws-page__heading">{name}</h1>
        <button
          type="button"
          className="ws-icon-button"
          aria-label="Rename project"
          onClick={() => {
            setText(name);
            rename.reset();
            setEditing(true);
          }}
        >
          <Pencil size={14} aria-hidden />
        </button>
      </div>
    );
  }
  return (
    <div>
      <div className="ws-settings__name">
        <input
          className="ws-input"
          aria-label="Project name"
          autoFocus
          maxLength={MAX_NAME}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") save();
            if (e.key === "Escape") cancel();
          }}
        />
        <button type="button" className="ws-icon-button" aria-label="Save name" disabled={!enabled} onClick={save}>
          <Check size={14} aria-hidden />
        </button>
        <button type="button" className="ws-icon-button" aria-label="Cancel rename" onClick={cancel}>
          <X size={14} aria-hidden />
        </button>
      </div>
      {tooLong(text) && <p className="ws-field__note">{TOO_LONG_TEXT}</p>}
      {rename.isError && (
        <p className="ws-field__error" role="alert">
          {messageOf(rename.error) || "Rename failed."}
        </p>
      )}
    </div>
  );
}

function DangerZone({ projectId, name, onDeleted }: { projectId: string; name: string; onDeleted: () => void }) {
  const remove = useDeleteProject();
  const [confirming, setConfirming] = useState(false);
  const destroy = () => {
    setConfirming(false);
    remove.mutate(projectId, { onSuccess: onDeleted });
  };
  return (
    <section className="ws-section ws-danger">
      <h2 className="ws-section__title">Danger Zone</h2>
      <p className="ws-section__lede">Destructive operations. These cannot be undone.</p>
      <div className="ws-danger__item">
        <div>
          <div className="ws-danger__name">Delete this project</div>
          <div className="ws-danger__text">Removes the project, its KMZ, and all Runs. Cannot be undone.</div>
        </div>
        <button
          type="button"
          className="btn ws-btn--danger"
          disabled={remove.isPending}
          onClick={() => setConfirming(true)}
        >
          {remove.isPending && <Loader2 className="ws-spin" size={14} aria-hidden />}
          Delete project
        </button>
      </div>
      {remove.isError && (
        <p className="ws-field__error" role="alert">
          {messageOf(remove.error) || "Delete failed."}
        </p>
      )}
      <AlertDialog.Root open={confirming} onOpenChange={setConfirming}>
        <AlertDialog.Portal>
          <AlertDialog.Overlay className="ws-dialog-overlay" />
          <AlertDialog.Content className="ws-dialog" style={{ width: 420 }}>
            <AlertDialog.Title className="ws-dialog__title">Delete project?</AlertDialog.Title>
            <AlertDialog.Description className="ws-dialog__text">
              "{name}" and all of its Runs will be permanently deleted. This cannot be undone.
            </AlertDialog.Description>
            <div className="ws-dialog__actions">
              <AlertDialog.Cancel className="btn btn--secondary">Cancel</AlertDialog.Cancel>
              <AlertDialog.Action className="btn ws-btn--danger" onClick={destroy}>
                Delete project
              </AlertDialog.Action>
            </div>
          </AlertDialog.Content>
        </AlertDialog.Portal>
      </AlertDialog.Root>
    </section>
  );
}
