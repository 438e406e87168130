import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ProjectSummary } from "../../core/schemas/projects";
import { ProjectsTable } from "./ProjectsTable";

const row = (i: number, extra: Partial<ProjectSummary> = {}): ProjectSummary => ({
  id: `p${i}`,
  name: `Site ${i}`,
  kmzBlobUrl: "b",
  kmzSha256: "a".repeat(64),
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  runsCount: i,
  lastRunAt: null,
  mostRecentRunThumbnailBlobUrl: null,
  boundaryGeojson: null,
  boundariesCount: null,
  obstaclesCount: null,
  watersCount: null,
  lineObstructionsCount: null,
  ...extra,
});

function show(projects: ProjectSummary[]) {
  const actions = { onOpen: vi.fn(), onSettings: vi.fn(), onRename: vi.fn(), onDelete: vi.fn(), onNewProject: vi.fn() };
  render(<ProjectsTable projects={projects} now={Date.parse("2026-01-02T00:00:00Z")} actions={actions} />);
  return actions;
}
const footer = () => screen.getByTestId("projects-footer").textContent;
const names = () =>
  screen
    .getAllByRole("row")
    .slice(1)
    .map((r) => r.getAttribute("aria-label"));

describe("projects table", () => {
  afterEach(cleanup);

  it("pages by ten and goes back to the first page when the search changes", () => {
    show(Array.from({ length: 23 }, (_, i) => row(i + 1)));
    expect(footer()).toBe("1–10 of 23 projects");
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    expect(footer()).toBe("21–23 of 23 projects");
    expect(screen.getByRole("button", { name: "Next" })).toHaveProperty("disabled", true);
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "site 2" } });
    expect(footer()).toBe("1–5 of 5 projects");
  });

  it("offers to clear a search without matches", () => {
    show([row(1)]);
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: " zzz " } });
    screen.getByText("No projects match “zzz”.");
    expect(footer()).toBe("0–0 of 0 projects");
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(footer()).toBe("1–1 of 1 project");
  });

  it("sorts by a clicked heading, flips on a second click, and opens a row with Enter", () => {
    const actions = show([row(1), row(3), row(2, { runsCount: 9, boundariesCount: 1, watersCount: 2 })]);
    fireEvent.click(screen.getByRole("button", { name: "Runs" }));
    expect(names()).toEqual(["Site 1", "Site 3", "Site 2"]);
    fireEvent.click(screen.getByRole("button", { name: "Runs" }));
    expect(names()).toEqual(["Site 2", "Site 3", "Site 1"]);
    const site2 = screen.getByRole("row", { name: "Site 2" });
    within(site2).getByText("1 boundary · 2 water bodies");
    fireEvent.keyDown(site2, { key: "Enter" });
    expect(actions.onOpen).toHaveBeenCalledWith(expect.objectContaining({ id: "p2" }));
  });
});
