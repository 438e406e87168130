// What the workspace's actions need from the signed-in window: the API client, the token in use,
// and the cache. The mounted workspace keeps it current, so an action started
// from a menu event or a shortcut always uses the newest token.
import type { QueryClient } from "@tanstack/react-query";
import { useNavigation } from "../chrome/navigation";
import type { ApiClient } from "../core/api/client";

export interface WorkspaceContext {
  client: ApiClient;
  token: string;
  queryClient: QueryClient;
}

let current: WorkspaceContext | null = null;

export function setWorkspaceContext(context: WorkspaceContext | null): void {
  current = context;
}

export function workspaceContext(): WorkspaceContext | null {
  return current;
}

/** Opening a project closes the command palette. */
export function closeCommandPalette(): void {
  useNavigation.getState().setPaletteOpen(false);
}
