// Start-up of the page, in order: client information, the one API client, removal of stale
// section keys, the root check, the cache, and the tree.
import { createRoot } from "react-dom/client";
import { applyTheme, readThemeChoice, resolveTheme, systemPrefersDark } from "../chrome/theme/theme";
import { createApiClient, type ApiClient } from "../core/api/client";
import { App } from "./App";
import { createQueryClient } from "../core/cache/queryClient";
import { loadClientInfo, withClientHeaders } from "../core/clientInfo";
import { platformFetch } from "../core/shellFetch";
import { announceToken, refreshAccessTokenOnce } from "../core/session/tokenEvents";
import { removeKeysWithPrefix } from "../core/storage/persistedValue";

export function createProgramApiClient(): ApiClient {
  const transport = platformFetch();
  return createApiClient({
    fetchImpl: withClientHeaders(transport),
    transferFetchImpl: transport,
    onUnauthorized: refreshAccessTokenOnce,
    onRequestSucceeded: announceToken,
  });
}

export function bootstrap(): void {
  void loadClientInfo();
  const client = createProgramApiClient();
  removeKeysWithPrefix("tessaray.layout-panel.section.");
  removeKeysWithPrefix("tessaray.energy-panel.section.");
  const rootElement = document.getElementById("root");
  if (!rootElement) throw new Error("root element not found");
  // The theme is on the root before the first paint.
  applyTheme(resolveTheme(readThemeChoice(), systemPrefersDark()));
  const queryClient = createQueryClient();
  createRoot(rootElement).render(<App client={client} queryClient={queryClient} />);
}
