// One tab of the library page: the list from the cache, the error banner, the upload flow and
// the delete confirmation.
import { useMutation, useQuery, useQueryClient, type UseQueryOptions } from "@tanstack/react-query";
import { Upload } from "lucide-react";
import { useState } from "react";
import { messageOf } from "../core/api/errors";
import type { ApiClient } from "../core/api/client";
import { cacheEffects } from "../core/cache/effects";
import { inverterFilesQuery, moduleFilesQuery } from "../core/cache/queries";
import type { InverterFile, ModuleFile } from "../core/schemas/hardware";
import { useUserContext } from "../core/session/UserContext";
import { inverterColumns, moduleColumns } from "./columns";
import { DeleteFileDialog } from "./DeleteFileDialog";
import { LibraryTable, type Column } from "./LibraryTable";
import { INVERTER_FILTER, MODULE_FILTER, pickHardwareFile, type FileFilter } from "./pickFile";
import { inverterSortKeys, moduleSortKeys, type HardwareFile, type Nouns, type SortKey } from "./rows";

/** Everything that differs between the module tab and the inverter tab. */
export interface TabKind<T extends HardwareFile> {
  nouns: Nouns;
  filter: FileFilter;
  uploadLabel: string;
  searchPlaceholder: string;
  emptyText: string;
  columns: Column<T>[];
  sortKeys: Record<string, SortKey<T>>;
  query: (client: ApiClient, token: string | null) => UseQueryOptions<T[], Error, T[], readonly unknown[]>;
  upload: (client: ApiClient, token: string, file: File, fileName: string) => Promise<T>;
  remove: (client: ApiClient, token: string, fileId: string) => Promise<unknown>;
  changed: typeof cacheEffects.moduleFilesChanged;
}

export const moduleTab: TabKind<ModuleFile> = {
  nouns: { one: "module", many: "modules" },
  filter: MODULE_FILTER,
  uploadLabel: "Upload .PAN",
  searchPlaceholder: "Search modules…",
  emptyText: "No modules in the library yet. Upload a .PAN file to get started.",
  columns: moduleColumns,
  sortKeys: moduleSortKeys,
  query: (client, token) =>
    moduleFilesQuery(client, token) as UseQueryOptions<ModuleFile[], Error, ModuleFile[], readonly unknown[]>,
  upload: (client, token, file, name) => client.uploadModuleFile(token, file, name),
  remove: (client, token, id) => client.deleteModuleFile(token, id),
  changed: cacheEffects.moduleFilesChanged,
};

export const inverterTab: TabKind<InverterFile> = {
  nouns: { one: "inverter", many: "inverters" },
  filter: INVERTER_FILTER,
  uploadLabel: "Upload .OND",
  searchPlaceholder: "Search inverters…",
  emptyText: "No inverters in the library yet. Upload a .OND file to get started.",
  columns: inverterColumns,
  sortKeys: inverterSortKeys,
  query: (client, token) =>
    inverterFilesQuery(client, token) as UseQueryOptions<InverterFile[], Error, InverterFile[], readonly unknown[]>,
  upload: (client, token, file, name) => client.uploadInverterFile(token, file, name),
  remove: (client, token, id) => client.deleteInverterFile(token, id),
  changed: cacheEffects.inverterFilesChanged,
};

export function LibraryTab<T extends HardwareFile>({ kind }: { kind: TabKind<T> }) {
  const { client, accessToken } = useUserContext();
  const queryClient = useQueryClient();
  const list = useQuery(kind.query(client, accessToken));
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<T | null>(null);

  const upload = useMutation({
    mutationFn: async () => {
      const picked = await pickHardwareFile(kind.filter);
      if (!picked || !accessToken) return;
      setError(null);
      await kind.upload(client, accessToken, picked.file, picked.fileName);
      kind.changed(queryClient, accessToken);
    },
    onError: (err) => setError(messageOf(err)),
  });
  const remove = useMutation({
    mutationFn: async (file: T) => {
      if (!accessToken) return;
      await kind.remove(client, accessToken, file.id);
      kind.changed(queryClient, accessToken);
    },
    onError: (err) => setError(messageOf(err)),
  });

  const uploadButton = (
    <button type="button" className="btn btn--primary" disabled={upload.isPending} onClick={() => upload.mutate()}>
      <Upload size={14} aria-hidden /> {upload.isPending ? "Uploading…" : kind.uploadLabel}
    </button>
  );

  let body;
  if (list.isPending) {
    body = <div className="ws-box">Loading…</div>;
  } else if (list.isError) {
    body = (
      <div className="ws-box ws-box--error" role="alert">
        Couldn't load library: {list.error?.message || "unknown error"}
      </div>
    );
  } else if (list.data.length === 0) {
    body = (
      <>
        <div className="ws-toolbar">
          <span className="ws-toolbar__spacer" />
          {uploadButton}
        </div>
        <div className="ws-box">{kind.emptyText}</div>
      </>
    );
  } else {
    body = (
      <LibraryTable
        files={list.data}
        columns={kind.columns}
        sortKeys={kind.sortKeys}
        nouns={kind.nouns}
        searchPlaceholder={kind.searchPlaceholder}
        upload={uploadButton}
        deleting={remove.isPending}
        onDelete={setConfirming}
      />
    );
  }

  return (
    <>
      {error !== null && (
        <div className="lib-banner" role="alert">
          <span className="lib-banner__text">{error}</span>
          <button type="button" className="btn btn--secondary" onClick={() => setError(null)}>
            Dismiss
          </button>
        </div>
      )}
      {body}
      <DeleteFileDialog
        file={confirming}
        noun={kind.nouns.one}
        onClose={() => setConfirming(null)}
        onConfirm={(file) => {
          setConfirming(null);
          setError(null);
          remove.mutate(file as T);
        }}
      />
    </>
  );
}
