// What the front end was built from, fixed at build time. The version is the shell's (the shared
// settings file); the revision, build time and platform come from the release build's environment
// (VITE_TESSARAY_SHA, VITE_TESSARAY_BUILD_DATE, VITE_TESSARAY_PLATFORM).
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
    buildDate: envText(env.VITE_TESSARAY_BUILD_DATE, ""),
    platform: envText(env.VITE_TESSARAY_PLATFORM, "linux-x64"),
    channel: channelOf(version),
  };
}

/** The one line "Copy debug info" puts on the clipboard. */
export function debugInfoLine(info: BuildInfo): string {
  return [`Tessaray v${info.version}`, info.sha, info.buildDate || "—", info.platform, info.channel].join(" · ");
}
