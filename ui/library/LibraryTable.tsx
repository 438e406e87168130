// One library table: search, sorting, ten rows a page with "Prev" and "Next", the no-match line
// and a menu per row of the user's own files.
import { ArrowDown, ArrowUp, MoreHorizontal, Search } from "lucide-react";
import { DropdownMenu, Tooltip } from "radix-ui";
import { useMemo, useState, type ReactNode } from "react";
import { TableFooter } from "../chrome/tables/TableFooter";
import {
  footerText,
  nextSort,
  pageOf,
  searchFiles,
  sortFiles,
  type HardwareFile,
  type Nouns,
  type SortKey,
  type SortOrder,
} from "./rows";

export interface Column<T> {
  key: string;
  heading: string;
  /** Fixed width in px; the first column takes the rest. */
  width?: number;
  align?: "right";
  cell: (row: T) => ReactNode;
}

export interface LibraryTableProps<T extends HardwareFile> {
  files: readonly T[];
  columns: Column<T>[];
  sortKeys: Record<string, SortKey<T>>;
  nouns: Nouns;
  searchPlaceholder: string;
  upload: ReactNode;
  deleting: boolean;
  onDelete: (file: T) => void;
}

export function LibraryTable<T extends HardwareFile>(props: LibraryTableProps<T>) {
  const { files, columns, sortKeys, nouns } = props;
  const [query, setQuery] = useState("");
  const [sort, setSort] = useState<SortOrder>(null);
  const [page, setPage] = useState(0);
  const sorted = useMemo(() => sortFiles(files, sort, sortKeys), [files, sort, sortKeys]);
  const matching = useMemo(() => searchFiles(sorted, query), [sorted, query]);
  const shown = pageOf(matching, page);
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
            placeholder={props.searchPlaceholder}
            aria-label={props.searchPlaceholder.replace(/…$/, "")}
            value={query}
            onChange={(e) => changeQuery(e.target.value)}
          />
        </label>
        <span className="ws-toolbar__spacer" />
        {props.upload}
      </div>
      <table className="ws-table lib-table">
        <thead>
          <tr>
            {columns.map((c) => (
              <th
                key={c.key}
                style={c.width ? { width: c.width } : undefined}
                className={c.align === "right" ? "lib-right" : undefined}
                aria-sort={sort?.column === c.key ? (sort.direction === "asc" ? "ascending" : "descending") : "none"}
              >
                <button
                  type="button"
                  className="ws-sort"
                  onClick={() => {
                    setSort((s) => nextSort(s, c.key));
                    setPage(0);
                  }}
                >
                  {c.heading}
                  {sort?.column === c.key &&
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
          {shown.rows.map((file) => (
            <tr key={file.id} className="lib-row" aria-label={`${file.manufacturer} · ${file.model}`}>
              {columns.map((c) => (
                <td key={c.key} className={c.align === "right" ? "lib-right" : undefined}>
                  {c.cell(file)}
                </td>
              ))}
              <td className="ws-col-menu">
                {file.provenance === "USER" && (
                  <RowMenu
                    label={`Actions for ${file.manufacturer} · ${file.model}`}
                    disabled={props.deleting}
                    onDelete={() => props.onDelete(file)}
                  />
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      {matching.length === 0 && query.trim() !== "" && (
        <div className="ws-table__empty">
          <p>
            No {nouns.many} match “{query.trim()}”.
          </p>
          <button type="button" className="btn btn--secondary" onClick={() => changeQuery("")}>
            Clear search
          </button>
        </div>
      )}
      <TableFooter
        testId="library-footer"
        text={footerText(shown.first, shown.last, matching.length, nouns)}
        page={page}
        pages={shown.pages}
        onPage={setPage}
      />
    </div>
  );
}

function RowMenu({ label, disabled, onDelete }: { label: string; disabled: boolean; onDelete: () => void }) {
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <button type="button" className="ws-icon-button" aria-label={label}>
          <MoreHorizontal size={16} aria-hidden />
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="end" sideOffset={4}>
          <DropdownMenu.Item className="menu__item ws-menu__danger" disabled={disabled} onSelect={onDelete}>
            Delete
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

/** The name cell: "manufacturer · model" and, below, the display or file name; a tooltip shows both whole. */
export function NameCell({ file }: { file: HardwareFile }) {
  const title = `${file.manufacturer} · ${file.model}`;
  const name = file.displayName ?? file.originalFileName;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <div className="lib-name">
          <div className="lib-name__title">{title}</div>
          <div className="lib-name__file">{name}</div>
        </div>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="tooltip" side="top" sideOffset={4}>
          <div>{title}</div>
          <div>{name}</div>
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
