// Texts of the projects home and the settings page.

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** "Good morning, Ada" by the local hour; the name from the display name, else the e-mail, else "there". */
export function greeting(hour: number, name: string | null | undefined, email: string | null | undefined): string {
  const who = greetingName(name, email);
  if (hour >= 5 && hour < 12) return `Good morning, ${who}`;
  if (hour >= 12 && hour < 17) return `Good afternoon, ${who}`;
  if (hour >= 17 && hour < 22) return `Good evening, ${who}`;
  return `Hello, ${who}`;
}

function greetingName(name: string | null | undefined, email: string | null | undefined): string {
  const first = (name ?? "").trim().split(/\s+/)[0];
  if (first) return first;
  const local = (email ?? "").split("@")[0]!.trim();
  if (local) return local[0]!.toUpperCase() + local.slice(1);
  return "there";
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** "just now", "5m ago", "3h ago", "2d ago", else the date as received; "—" when unreadable. */
export function compactAge(timestamp: string | null | undefined, now: number): string {
  if (!timestamp) return "—";
  const t = Date.parse(timestamp);
  if (Number.isNaN(t)) return "—";
  const age = now - t;
  if (age < MINUTE) return "just now";
  if (age < HOUR) return `${Math.floor(age / MINUTE)}m ago`;
  if (age < DAY) return `${Math.floor(age / HOUR)}h ago`;
  if (age < 7 * DAY) return `${Math.floor(age / DAY)}d ago`;
  return timestamp.slice(0, 10);
}

const dateFormat: Intl.DateTimeFormatOptions = { month: "short", day: "numeric", year: "numeric" };
const dateTimeFormat: Intl.DateTimeFormatOptions = { ...dateFormat, hour: "numeric", minute: "2-digit" };

/** The local date and time, "Mar 4, 2026, 9:05 AM"; an unreadable timestamp as received. */
export function localDateTime(timestamp: string, locale?: string): string {
  const t = Date.parse(timestamp);
  return Number.isNaN(t) ? timestamp : new Date(t).toLocaleString(locale, dateTimeFormat);
}

/** "just now", "5 min ago", "3 h ago", "2 d ago", else the local date. */
export function longAge(timestamp: string, now: number, locale?: string): string {
  const t = Date.parse(timestamp);
  if (Number.isNaN(t)) return timestamp;
  const age = now - t;
  if (age < MINUTE) return "just now";
  if (age < HOUR) return `${Math.floor(age / MINUTE)} min ago`;
  if (age < DAY) return `${Math.floor(age / HOUR)} h ago`;
  if (age < 7 * DAY) return `${Math.floor(age / DAY)} d ago`;
  return new Date(t).toLocaleDateString(locale, dateFormat);
}

export interface SiteCounts {
  boundaries?: number | null;
  obstacles?: number | null;
  waters?: number | null;
  lines?: number | null;
}

/** "1 boundary · 2 obstacles · …"; a missing count is left out. */
export function countsLine(c: SiteCounts): string {
  const parts: string[] = [];
  if (c.boundaries != null) parts.push(plural(c.boundaries, "boundary", "boundaries"));
  if (c.obstacles != null) parts.push(plural(c.obstacles, "obstacle", "obstacles"));
  if (c.waters != null) parts.push(plural(c.waters, "water body", "water bodies"));
  if (c.lines != null) parts.push(plural(c.lines, "line obstruction", "line obstructions"));
  return parts.join(" · ");
}

/** The settings page's "Boundary" row: "3 plots · 5 obstacles · 2 water"; zero parts left out. */
export function boundarySummary(c: Required<{ [K in keyof SiteCounts]: number }>): string {
  const parts = [plural(c.boundaries, "plot", "plots")];
  if (c.obstacles > 0) parts.push(plural(c.obstacles, "obstacle", "obstacles"));
  if (c.waters > 0) parts.push(`${c.waters} water`);
  if (c.lines > 0) parts.push(plural(c.lines, "line obstruction", "line obstructions"));
  return parts.join(" · ");
}

/** "26.2389°N, 73.0243°E". */
export function formatLocation(lat: number, lon: number): string {
  const la = `${Math.abs(lat).toFixed(4)}°${lat < 0 ? "S" : "N"}`;
  const lo = `${Math.abs(lon).toFixed(4)}°${lon < 0 ? "W" : "E"}`;
  return `${la}, ${lo}`;
}

export const projectsFooter = (first: number, last: number, n: number) =>
  `${first}–${last} of ${n} ${n === 1 ? "project" : "projects"}`;
