// Parsing a downloaded layout result and checking its outer shape: only the outer array is
// checked; its elements are read defensively later.
import { S3DownloadError } from "../../core/api/errors";
import type { LayoutDocument } from "./document";

function typeName(value: unknown): string {
  return value === null ? "null" : typeof value;
}

/** The message for a parsed value that is not an array. */
export function unexpectedShapeMessage(value: unknown): string {
  const found =
    typeof value === "object" && value !== null
      ? `top-level keys ${JSON.stringify(Object.keys(value))}`
      : `value type ${typeName(value)}`;
  return (
    `Run result has unexpected shape: expected a JSON array of LayoutResult dicts, found ${found}. ` +
    "The stored document predates the current format; please re-Generate this run."
  );
}

/** Checks the parsed document: an array is accepted as it is. */
export function checkLayoutDocument(value: unknown): LayoutDocument {
  if (Array.isArray(value)) return value as LayoutDocument;
  throw new S3DownloadError("UNEXPECTED", 0, unexpectedShapeMessage(value));
}

/** Parses the body text; a syntax error becomes a download error without status. */
export function parseLayoutDocument(text: string): LayoutDocument {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (err) {
    throw new S3DownloadError(
      "UNEXPECTED",
      0,
      `Run result is not valid JSON: ${err instanceof Error ? err.message : String(err)}`,
    );
  }
  return checkLayoutDocument(value);
}
