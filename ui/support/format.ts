// Texts of times and sizes on the Support page.

const SECOND = 1000;

/** How long ago `iso` was: "just now", "5m ago", "3h ago", "2d ago", "4w ago", else the date. */
export function ageText(iso: string, now: number = Date.now()): string {
  const then = Date.parse(iso);
  const seconds = Math.floor((now - then) / SECOND);
  if (seconds < 60) return "just now";
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  const weeks = Math.floor(days / 7);
  if (weeks < 5) return `${weeks}w ago`;
  return new Date(then).toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" });
}

/** A message's time: abbreviated month, day, hour and two-digit minute in the user's locale. */
export function messageTime(iso: string): string {
  return new Date(iso).toLocaleString(undefined, {
    month: "short",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}

/** "512 B", "12 KB" (KiB, no decimals), "3.4 MB" (MiB, one decimal). */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}
