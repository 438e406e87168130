// The second line of the download card: "717 KB / 50.0 MB · 1%", or the bytes alone.

const KB = 1024;
const MB = 1024 * 1024;

export function formatBytes(bytes: number): string {
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(0)} KB`;
  return `${(bytes / MB).toFixed(1)} MB`;
}

/** With a known total (above 0): done, total and the percentage, never above 100 %. */
export function progressText(bytesDone: number, bytesTotal: number): string {
  if (!(bytesTotal > 0)) return formatBytes(bytesDone);
  const percent = Math.min(100, (bytesDone / bytesTotal) * 100);
  return `${formatBytes(bytesDone)} / ${formatBytes(bytesTotal)} · ${percent.toFixed(0)}%`;
}
