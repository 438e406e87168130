import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { createApiClient } from "../core/api/client";
import { ok, scriptedFetch } from "../core/api/testing";
import { queryKeys } from "../core/cache/keys";
import { UserContextProvider } from "../core/session/UserContext";
import { deferred } from "../core/testing/fakeBridge";
import "../core/testing/setupWire";
import { useActiveProject } from "./activeProject";
import { ProjectTabsStore } from "./projectTabsStore";

const parsedKmz = {
  boundaries: [
    {
      name: "B",
      coords: [
        [0, 0],
        [0, 1],
        [1, 1],
        [0, 0],
      ],
      obstacles: [],
      water_obstacles: [],
      line_obstructions: [],
    },
  ],
  centroid_lat: 0.5,
  centroid_lon: 0.5,
};
const detail = {
  id: "p1",
  userId: "u",
  name: "Site",
  kmzBlobUrl: "b",
  kmzSha256: "a".repeat(64),
  edits: null,
  createdAt: "x",
  updatedAt: "x",
  deletedAt: null,
  parsedKmz,
  kmzDownloadUrl: "https://store/k",
  runs: [],
};

afterEach(() => ProjectTabsStore.getState().reset());

describe("the active project", () => {
  it("stays drawn when the token is renewed, and is read again under the new token", async () => {
    const answer = deferred<Response>();
    const fetchImpl = scriptedFetch(() => answer.promise);
    const client = createApiClient({ baseUrl: "http://x", fetchImpl });
    const queryClient = new QueryClient();
    // What opening the project leaves behind: its detail under the old token, and its tab.
    queryClient.setQueryData(queryKeys.project("old", "p1"), detail);
    ProjectTabsStore.getState().openTab("p1", "Site");
    const wrapper = ({ children, token }: { children: ReactNode; token: string }) => (
      <QueryClientProvider client={queryClient}>
        <UserContextProvider accessToken={token} client={client} onSignOut={async () => {}}>
          {children}
        </UserContextProvider>
      </QueryClientProvider>
    );
    let token = "old";
    const { result, rerender } = renderHook(() => useActiveProject(), {
      wrapper: ({ children }) => wrapper({ children, token }),
    });
    expect(result.current?.detail.id).toBe("p1");
    expect(fetchImpl.calls).toHaveLength(0);

    token = "new";
    rerender();
    expect(result.current?.geometry.counts.boundaries).toBe(1);
    await waitFor(() => expect(fetchImpl.calls).toHaveLength(1));
    expect(fetchImpl.calls[0]!.headers.get("authorization")).toBe("Bearer new");
    await act(async () => answer.resolve(ok({ ...detail, name: "Site renamed" })));
    await waitFor(() => expect(result.current?.detail.name).toBe("Site renamed"));
    expect(queryClient.getQueryData(queryKeys.project("new", "p1"))).toMatchObject({ name: "Site renamed" });
  });
});
