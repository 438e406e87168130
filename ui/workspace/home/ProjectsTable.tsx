// The projects table: sortable columns, search, ten rows a page and a menu per row.
import { ArrowDown, ArrowUp, MoreHorizontal, Plus, Search } from "lucide-react";
import { DropdownMenu } from "radix-ui";
import { memo, useMemo, useState, type KeyboardEvent } from "react";
import { TableFooter } from "../../chrome/tables/TableFooter";
import type { ProjectSummary } from "../../core/schemas/projects";
import { compactAge, countsLine, projectsFooter } from "./format";
import { ProjectThumbnail } from "./Outline";
import { filterRows, INITIAL_SORT, nextSort, pageOf, sortRows, type SortColumn, type SortOrder } from "./projectRows";

export interface ProjectsTableActions {
  onOpen: (project: ProjectSummary) => void;
  onSettings: (project: ProjectSummary) => void;
  onRename: (project: ProjectSummary) => void;
  onDelete: (project: ProjectSummary) => void;
  onNewProject: () => void;
}

const COLUMNS: { column: SortColumn; label: string; className: string }[] = [
  { column: "name", label: "Name", className: "ws-col-name" },
  { column: "runs", label: "Runs", className: "ws-col-runs" },
  { column: "lastRun", label: "Last run", className: "ws-col-age" },
  { column: "updated", label: "Updated", className: "ws-col-age" },
];

export function ProjectsTable({
  projects,
  now,
  actions,
}: {
  projects: readonly ProjectSummary[];
  now: number;
  actions: ProjectsTableActions;
}) {
  const [query, setQuery] = useState("");
  const [sort, setSort] = useState<SortOrder>(INITIAL_SORT);
  const [page, setPage] = useState(0);
  const sorted = useMemo(() => sortRows(projects, sort), [projects, sort]);
  const matching = useMemo(() => filterRows(sorted, query), [sorted, query]);
  const shown = pageOf(matching, page);

  const changeSort = (column: SortColumn) => {
    setSort((s) => nextSort(s, column));
    setPage(0);
  };
  const changeQuery = (text: string) => {
    setQuery(text);
    setPage(0);
  };

  return (
    <div className="ws-table-wrap">
      <div className="ws-toolbar">
        <label className="ws-search">
          <Search size={14} aria-hidden />
          <input
            type="search"
            placeholder="Search projects…"
            aria-label="Search projects"
            value={query}
            onChange={(e) => changeQuery(e.target.value)}
          />
        </label>
        <span className="ws-toolbar__spacer" />
        <button type="button" className="btn btn--primary" onClick={actions.onNewProject}>
          <Plus size={14} aria-hidden /> New project
        </button>
      </div>
      <table className="ws-table">
        <thead>
          <tr>
            <th className="ws-col-thumb" aria-label="Thumbnail" />
            {COLUMNS.map(({ column, label, className }) => (
              <th
                key={column}
                className={className}
                aria-sort={sort.column === column ? (sort.direction === "asc" ? "ascending" : "descending") : "none"}
              >
                <button type="button" className="ws-sort" onClick={() => changeSort(column)}>
                  {label}
                  {sort.column === column &&
                    (sort.direction === "asc" ? (
                      <ArrowUp size={12} aria-hidden />
                    ) : (
                      <ArrowDown size={12} aria-hidden />
                    ))}
                </button>
              </th>
            ))}
            <th className="ws-col-menu" aria-label="Actions" />
          </tr>
        </thead>
        <tbody>
          {shown.rows.map((project) => (
            <ProjectRow key={project.id} project={project} now={now} actions={actions} />
          ))}
        </tbody>
      </table>
      {matching.length === 0 && query.trim() !== "" && (
        <div className="ws-table__empty">
          <p>No projects match “{query.trim()}”.</p>
          <button type="button" className="btn btn--secondary" onClick={() => changeQuery("")}>
            Clear search
          </button>
        </div>
      )}
      <TableFooter
        testId="projects-footer"
        text={projectsFooter(shown.first, shown.last, matching.length)}
        page={page}
        pages={shown.pages}
        onPage={setPage}
      />
    </div>
  );
}

const ProjectRow = memo(function ProjectRow({
  project,
  now,
  actions,
}: {
  project: ProjectSummary;
  now: number;
  actions: ProjectsTableActions;
}) {
  const counts = countsLine({
    boundaries: project.boundariesCount,
    obstacles: project.obstaclesCount,
    waters: project.watersCount,
    lines: project.lineObstructionsCount,
  });
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      actions.onOpen(project);
    }
  };
  return (
    <tr
      className="ws-row"
      tabIndex={0}
      aria-label={project.name}
      onClick={() => actions.onOpen(project)}
      onKeyDown={onKeyDown}
    >
      <td className="ws-col-thumb">
        <ProjectThumbnail imageUrl={project.mostRecentRunThumbnailBlobUrl} boundary={project.boundaryGeojson} />
      </td>
      <td className="ws-col-name">
        <div className="ws-row__name">{project.name}</div>
        {counts && <div className="ws-row__counts">{counts}</div>}
      </td>
      <td className="ws-col-runs">{project.runsCount}</td>
      <td className="ws-col-age">{compactAge(project.lastRunAt, now)}</td>
      <td className="ws-col-age">{compactAge(project.updatedAt, now)}</td>
      <td className="ws-col-menu" onClick={(e) => e.stopPropagation()} onKeyDown={(e) => e.stopPropagation()}>
        <DropdownMenu.Root>
          <DropdownMenu.Trigger asChild>
            <button type="button" className="ws-icon-button" aria-label={`Actions for ${project.name}`}>
              <MoreHorizontal size={16} aria-hidden />
            </button>
          </DropdownMenu.Trigger>
          <DropdownMenu.Portal>
            <DropdownMenu.Content className="menu" align="end" sideOffset={4}>
              <DropdownMenu.Item className="menu__item" onSelect={() => actions.onOpen(project)}>
                Open
              </DropdownMenu.Item>
              <DropdownMenu.Item className="menu__item" onSelect={() => actions.onSettings(project)}>
                Settings
              </DropdownMenu.Item>
              <DropdownMenu.Item className="menu__item" onSelect={() => actions.onRename(project)}>
                Rename
              </DropdownMenu.Item>
              <DropdownMenu.Separator className="menu__separator" />
              <DropdownMenu.Item className="menu__item ws-menu__danger" onSelect={() => actions.onDelete(project)}>
                Delete
              </DropdownMenu.Item>
            </DropdownMenu.Content>
          </DropdownMenu.Portal>
        </DropdownMenu.Root>
      </td>
    </tr>
  );
});
