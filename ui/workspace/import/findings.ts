// The service's KMZ validation findings: read from a failed answer, and explained to the user.
import type { KmzValidationFailure } from "./stages";

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The failures at error → details → failures of a failed answer's body; malformed entries are skipped. */
export function readValidationFailures(body: unknown): KmzValidationFailure[] {
  const error = isObject(body) ? body.error : undefined;
  const details = isObject(error) ? error.details : undefined;
  const failures = isObject(details) ? details.failures : undefined;
  if (!Array.isArray(failures)) return [];
  return failures
    .filter((f): f is Record<string, unknown> => isObject(f) && "code" in f && "message" in f)
    .map((f) => ({
      code: typeof f.code === "string" ? f.code : "UNKNOWN_VALIDATION_ERROR",
      message: typeof f.message === "string" ? f.message : "",
      ...(isObject(f.details) ? { details: f.details } : {}),
    }));
}

export interface FindingText {
  title: string;
  explanation: string;
  fix: string;
}

const TEXTS: Record<string, FindingText> = {
  EMPTY_KMZ: {
    title: "No plot boundaries in this KMZ",
    explanation:
      "We couldn't find any polygon shapes in this file. Tessaray uses your polygon boundaries to place panel tables, so we can't proceed without them.",
    fix: "In Google Earth, draw the plot outline as a polygon (not a path or pin), save the place to a folder, then right-click the folder and choose Save Place As → KMZ.",
  },
  DEGENERATE_POLYGON: {
    title: "A boundary has too few distinct corners",
    explanation:
      "One of your polygons has fewer than three unique corner points. We need at least three to define a real plot shape.",
    fix: "Open the boundary in Google Earth and add the missing corners so the polygon traces the actual plot outline.",
  },
  SELF_INTERSECTING_POLYGON: {
    title: "A boundary crosses itself",
    explanation:
      'One of your polygons has edges that cross — like a figure-eight or bowtie shape. We can\'t tell which side is "inside" the plot, so panel placement would be unpredictable.',
    fix: "Re-draw the boundary in Google Earth so the edges don't cross. The outline should trace the plot perimeter in one continuous loop.",
  },
  ZERO_AREA_BOUNDARY: {
    title: "A boundary has effectively no area",
    explanation:
      "One of your polygons collapses to a line — its corners are roughly collinear, so it encloses no real plot area. We'd produce zero panel tables for that boundary.",
    fix: "Check the polygon in Google Earth. Either delete it if it was accidental, or move its corners so it encloses the actual plot footprint.",
  },
  OVERLAPPING_BOUNDARIES: {
    title: "Two boundaries overlap each other",
    explanation:
      "Two of your plot polygons share part of their area. We treat each boundary as an independent plot, so any overlapping region would get panel tables placed twice — and that's exactly what the engine would produce.",
    fix: "In Google Earth, edit one of the overlapping polygons so the two plots have a clean shared edge instead of overlapping area. If the two plots really are one piece of land, merge them into a single boundary.",
  },
  UNKNOWN_VALIDATION_ERROR: {
    title: "We couldn't fully check this KMZ",
    explanation:
      "Our validator hit an unexpected issue while reading this file. The KMZ might still be usable, but we can't be confident — so we're flagging it instead of silently trying.",
    fix: "Try uploading again. If this keeps happening, please send us the KMZ via support and we'll take a look.",
  },
};

const UNRECOGNISED: FindingText = {
  title: "This KMZ has an issue we don't recognise yet",
  explanation:
    "Our latest server has flagged a problem with this file, but your desktop app doesn't yet have a description for it.",
  fix: "Try uploading again. If this keeps happening, please update Tessaray or contact support.",
};

export function findingText(code: string): FindingText {
  return Object.hasOwn(TEXTS, code) ? TEXTS[code]! : UNRECOGNISED;
}

const nameOf = (v: unknown) => (typeof v === "string" ? v : "?");
const num = (v: unknown): v is number => typeof v === "number";
const entries = (details: Record<string, unknown> | undefined, list: string) => {
  const value = details?.[list];
  return Array.isArray(value) ? value.map((e) => (isObject(e) ? e : {})) : null;
};

/** The detail lines under a finding; `locale` formats the overlap area. */
export function findingDetailLines(failure: KmzValidationFailure, locale?: string): string[] {
  const { code, details } = failure;
  if (code === "OVERLAPPING_BOUNDARIES") {
    return (entries(details, "pairs") ?? []).map((p) => {
      const a = nameOf(p.a);
      const b = nameOf(p.b);
      let line = `'${a}' and '${b}': `;
      if (num(p.overlap_m2)) line += `${p.overlap_m2.toLocaleString(locale)} m²`;
      if (num(p.overlap_pct_of_a) && num(p.overlap_pct_of_b)) {
        line += ` (${p.overlap_pct_of_a.toFixed(1)}% of '${a}', ${p.overlap_pct_of_b.toFixed(1)}% of '${b}')`;
      }
      return line;
    });
  }
  if (code === "ZERO_AREA_BOUNDARY") {
    return (entries(details, "zero_area_boundaries") ?? []).map(
      (e) => `'${nameOf(e.boundary)}'` + (num(e.area_m2) ? ` — ${e.area_m2} m²` : ""),
    );
  }
  if (code === "DEGENERATE_POLYGON") {
    return (entries(details, "degenerate_boundaries") ?? []).map((e) => {
      const n = e.distinct_vertex_count;
      return `'${nameOf(e.boundary)}'` + (num(n) ? ` — only ${n} distinct ${n === 1 ? "corner" : "corners"}` : "");
    });
  }
  return [];
}
