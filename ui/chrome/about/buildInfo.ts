// What the front end was built from, fixed at build time. The version is the shell's (the shared
// settings file); the revision, build time and platform come from the build's environment
// (VITE_TESSARAY_SHA, VITE_TESSARAY_BUILD_DATE, VITE_TESSARAY_PLATFORM). scripts/build sets the
// build time only for a release build (TESSARAY_RELEASE=1); other builds have none.
export type Channel = "stable" | "rc";

export interface BuildInfo {
  version: string;
  sha: string;
  buildDate: string;
  platform: string;
  channel: Channel;
}

/** A version with a hyphen ("0.4.0-rc.1") is a pre-release. */
export function channelOf(version: string): Channel {
  return version.includes("-") ? "rc" : "stable";
}

/**
 * The build time as shown: ISO 8601 in UTC to the second with a Z ("2026-12-16T09:30:05Z"), or
 * "" for anything else — a build that is not a release carries no time.
 */
export function releaseBuildDate(value: unknown): string {
  const text = typeof value === "string" ? value.trim() : "";
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z$/.exec(text);
  if (!m) return "";
  // A real instant: no 31 February, no hour 24 (Date.UTC would roll them over).
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number) as [number, number, number, number, number, number];
  const back = new Date(Date.UTC(y, mo - 1, d, h, mi, s)).toISOString().slice(0, 19) + "Z";
  return back === text ? text : "";
}

function envText(value: unknown, fallback: string): string {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : fallback;
}

export function currentBuildInfo(): BuildInfo {
  const env = import.meta.env as Record<string, unknown>;
  const version = __TESSARAY_SETTINGS__.version;
  const sha = envText(env.VITE_TESSARAY_SHA, "0000000").slice(0, 7);
  return {
    version,
    sha,
    buildDate: releaseBuildDate(env.VITE_TESSARAY_BUILD_DATE),
    platform: envText(env.VITE_TESSARAY_PLATFORM, "linux-x64"),
    channel: channelOf(version),
  };
}

/** The one line "Copy debug info" puts on the clipboard. */
export function debugInfoLine(info: BuildInfo): string {
  return [`Tessaray v${info.version}`, info.sha, info.buildDate || "—", info.platform, info.channel].join(" · ");
}
