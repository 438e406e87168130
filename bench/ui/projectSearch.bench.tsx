// Typing in the projects search with 2,000 projects: the time from one keystroke to the table
// rendered with the matching rows (filter, sort, page and React's commit in jsdom).
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterAll, bench, describe } from "vitest";
import type { ProjectSummary } from "../../ui/core/schemas/projects";
import { filterRows, sortRows, INITIAL_SORT } from "../../ui/workspace/home/projectRows";
import { ProjectsTable, type ProjectsTableActions } from "../../ui/workspace/home/ProjectsTable";

const COUNT = 2000;
const WORDS = ["Jodhpur", "Bhadla", "De Aar", "Pavagada", "Kurnool", "Rewa", "Charanka", "Kamuthi"];
const now = Date.parse("2026-03-10T12:00:00Z");

const projects: ProjectSummary[] = Array.from({ length: COUNT }, (_, i) => ({
  id: `p${i}`,
  name: `${WORDS[i % WORDS.length]} block ${i}`,
  kmzBlobUrl: "blob://k",
  kmzSha256: "a".repeat(64),
  createdAt: new Date(now - i * 3_600_000).toISOString(),
  updatedAt: new Date(now - i * 600_000).toISOString(),
  runsCount: i % 7,
  lastRunAt: i % 3 === 0 ? null : new Date(now - i * 1_800_000).toISOString(),
  mostRecentRunThumbnailBlobUrl: null,
  boundaryGeojson: {
    type: "Polygon",
    coordinates: [
      [
        [73 + i / 1e4, 26],
        [73.01 + i / 1e4, 26],
        [73.01 + i / 1e4, 26.01],
        [73 + i / 1e4, 26.01],
        [73 + i / 1e4, 26],
      ],
    ],
  },
  boundariesCount: 1 + (i % 3),
  obstaclesCount: i % 5,
  watersCount: i % 2,
  lineObstructionsCount: null,
}));

const noop = () => {};
const actions: ProjectsTableActions = {
  onOpen: noop,
  onSettings: noop,
  onRename: noop,
  onDelete: noop,
  onNewProject: noop,
};

describe(`projects search, ${COUNT} projects`, () => {
  bench("filter only (sorted list, one query)", () => {
    filterRows(sortRows(projects, INITIAL_SORT), "bhadla block 1");
  });

  const view = render(<ProjectsTable projects={projects} now={now} actions={actions} />);
  const input = view.getByRole("searchbox", { name: "Search projects" }) as HTMLInputElement;
  const typed = "bhadla block 1";
  let k = 0;
  afterAll(() => cleanup());

  // One keystroke: the query grows by a letter (and starts again when complete).
  bench(
    "keystroke → filtered table rendered",
    () => {
      k = (k % typed.length) + 1;
      act(() => {
        fireEvent.change(input, { target: { value: typed.slice(0, k) } });
      });
    },
    { time: 3000, warmupIterations: 20 },
  );
});
