// The footer of a paged table: what is shown ("1–10 of 42 …") on the left, "Prev" and "Next" on
// the right, each disabled at its end.
export function TableFooter({
  testId,
  text,
  page,
  pages,
  onPage,
}: {
  testId: string;
  text: string;
  page: number;
  pages: number;
  onPage: (page: number) => void;
}) {
  return (
    <div className="ws-table__footer">
      <span data-testid={testId}>{text}</span>
      <span className="ws-toolbar__spacer" />
      <button
        type="button"
        className="btn btn--secondary"
        disabled={page <= 0}
        onClick={() => onPage(Math.max(0, page - 1))}
      >
        Prev
      </button>
      <button
        type="button"
        className="btn btn--secondary"
        disabled={page >= pages - 1}
        onClick={() => onPage(Math.min(pages - 1, page + 1))}
      >
        Next
      </button>
    </div>
  );
}
