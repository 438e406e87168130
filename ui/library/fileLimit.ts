// The size limit of a picked module or inverter file, checked before anything is read or sent.

/** 256 KiB. Real files are a few kilobytes; anything larger is a wrong pick (a datasheet PDF…). */
export const MAX_HARDWARE_FILE_BYTES = 262144;

/** "512 B", "300.0 KB", "1.5 MB" (binary kilo- and megabytes). */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export class HardwareFileTooLargeError extends Error {
  readonly sizeBytes: number;

  /** `extension` is the dialog filter's, without the dot ("pan" or "ond"). */
  constructor(fileName: string, sizeBytes: number, extension: string) {
    super(
      `"${fileName}" is ${sizeText(sizeBytes)} — too large for a .${extension} file. ` +
        "PAN files are typically 1–4 KB which you can request the manufacturer to send you. " +
        `Make sure you've picked the actual .${extension} file (not a datasheet PDF or other document).`,
    );
    this.name = "HardwareFileTooLargeError";
    this.sizeBytes = sizeBytes;
  }
}
