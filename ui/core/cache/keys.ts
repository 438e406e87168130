// Keys of the server-state cache. The access token is part of most keys, so a renewed token starts
// those reads afresh; the run and its result documents are keyed without it and survive a refresh.
export const queryKeys = {
  projects: (token: string) => ["projects", token] as const,
  project: (token: string, projectId: string) => ["project", token, projectId] as const,
  run: (projectId: string, runId: string) => ["run", projectId, runId] as const,
  layoutResult: (runId: string) => ["run", runId, "layoutResult"] as const,
  energyResult: (runId: string) => ["run", runId, "energyResult"] as const,
  hardwareModules: (token: string) => ["hardware-modules", token] as const,
  hardwareInverters: (token: string) => ["hardware-inverters", token] as const,
  supportTickets: (token: string) => ["support-tickets", token] as const,
  supportTicket: (token: string, ticketId: string) => ["support-ticket-detail", token, ticketId] as const,
  supportUnreadCount: (token: string) => ["support-unread-count", token] as const,
};

// Fixed keys of reads whose condition fails; they never fetch.
export const disabledKeys = {
  run: ["run", "disabled"] as const,
  project: ["project", "disabled"] as const,
  layoutResult: ["layoutResult", "disabled"] as const,
  energyResult: ["energyResult", "disabled"] as const,
};
