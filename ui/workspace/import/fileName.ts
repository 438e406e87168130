// Names taken from a picked site file.

/** The last path component, after the last "/" or "\". */
export function fileNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}

/** The trimmed file name without one ".kmz" or ".kml" ending (any case); nothing else changes. */
export function projectNameFromFile(fileName: string): string {
  const trimmed = fileName.trim();
  return /\.km[zl]$/i.test(trimmed) ? trimmed.slice(0, -4) : trimmed;
}
