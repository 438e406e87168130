// File names of saved exports, and the folder "Reveal" opens.

/** Makes a text safe as part of a file name. */
export function cleanFileNamePart(text: string): string {
  return text
    .replace(/[/\\:*?"<>|]/g, "-")
    .replace(/@/g, "")
    .replace(/\s+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-+|-+$/g, "");
}

/** The run name with its first ISO timestamp shortened to minutes. */
function shortenTimestamp(runName: string): string {
  return runName.replace(/(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}):\d{2}(?:\.\d+)?Z?/, "$1");
}

/**
 * The base name of an export: project, then run, e.g. "Site-A-Layout-2026-01-05T10-20". A part
 * that cleans to nothing is left out with its hyphen; "layout" when nothing is left.
 */
export function exportBaseName(projectName: string, runName: string | null | undefined): string {
  const project = cleanFileNamePart(projectName);
  const run = runName ? cleanFileNamePart(shortenTimestamp(runName)) : "";
  return [project, run].filter(Boolean).join("-") || "layout";
}

/** The folder holding a saved file, or null when the path names none. */
export function folderOf(path: string): string | null {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : null;
}

/** The file's own name, after its folder. */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}
