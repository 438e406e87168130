// Picking a module or inverter file through the shell: the open dialog, the size check, the read.
import { dialogs, files } from "../core/bridge";
import { HardwareFileTooLargeError, MAX_HARDWARE_FILE_BYTES } from "./fileLimit";

export interface FileFilter {
  name: string;
  extension: string;
}

export const MODULE_FILTER: FileFilter = { name: "Module file (.PAN)", extension: "pan" };
export const INVERTER_FILTER: FileFilter = { name: "Inverter file (.OND)", extension: "ond" };

/** The last path component, after the last "/" or "\". */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/**
 * The picked file with its name, or null when the dialog was cancelled. A file above the limit
 * fails with `HardwareFileTooLargeError` before it is read.
 */
export async function pickHardwareFile(filter: FileFilter): Promise<{ file: File; fileName: string } | null> {
  const picked = await dialogs.open({
    multiple: false,
    filters: [{ name: filter.name, extensions: [filter.extension] }],
  });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return null;
  const fileName = fileNameOf(path);
  const { size } = await files.stat(path);
  if (size > MAX_HARDWARE_FILE_BYTES) throw new HardwareFileTooLargeError(fileName, size, filter.extension);
  const bytes = await files.readFile(path);
  return { file: new File([bytes], fileName, { type: "application/octet-stream" }), fileName };
}
