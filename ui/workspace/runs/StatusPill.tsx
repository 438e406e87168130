import { displayStatus } from "./runText";

/** A run's status in lower case, coloured by state. */
export function StatusPill({ status }: { status: string }) {
  const shown = displayStatus(status).toLowerCase();
  return <span className={`rp-pill rp-pill--${shown}`}>{shown}</span>;
}
