// Keys of the server-state cache. The reads of the signed-in user's own records are keyed by the
// user the access token names, not by the token: a renewed token (every few minutes) keeps every
// entry, so no list blanks and no write made under the old token is lost. The run and its result
// documents are keyed without the user. The cache is cleared whole at sign-out.
import { userFromAccessToken } from "../session/jwtUser";

let lastToken: string | null = null;
let lastOwner = "";

/**
 * The owner part of a key: "user:{sub}" for a token that names its user, else the token itself (a
 * token that names nobody cannot be matched to its successor).
 */
export function cacheOwner(token: string): string {
  if (token !== lastToken) {
    const id = token ? userFromAccessToken(token).id : "";
    lastOwner = id ? `user:${id}` : token;
    lastToken = token;
  }
  return lastOwner;
}

export const queryKeys = {
  projects: (token: string) => ["projects", cacheOwner(token)] as const,
  project: (token: string, projectId: string) => ["project", cacheOwner(token), projectId] as const,
  run: (projectId: string, runId: string) => ["run", projectId, runId] as const,
  layoutResult: (runId: string) => ["run", runId, "layoutResult"] as const,
  energyResult: (runId: string) => ["run", runId, "energyResult"] as const,
  hardwareModules: (token: string) => ["hardware-modules", cacheOwner(token)] as const,
  hardwareInverters: (token: string) => ["hardware-inverters", cacheOwner(token)] as const,
  supportTickets: (token: string) => ["support-tickets", cacheOwner(token)] as const,
  supportTicket: (token: string, ticketId: string) => ["support-ticket-detail", cacheOwner(token), ticketId] as const,
  supportUnreadCount: (token: string) => ["support-unread-count", cacheOwner(token)] as const,
};

// Fixed keys of reads whose condition fails; they never fetch.
export const disabledKeys = {
  run: ["run", "disabled"] as const,
  project: ["project", "disabled"] as const,
  layoutResult: ["layoutResult", "disabled"] as const,
  energyResult: ["energyResult", "disabled"] as const,
};
