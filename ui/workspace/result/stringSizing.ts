// What the run control warns about a layout's strings: the limits its string sizing finds broken,
// each in the service's own words ("Strings of 28 modules reach 1,562 V at −4 °C, above the
// module's 1,500 V").
import { plotsOf, type LayoutDocument } from "./document";

/** The messages of the broken limits, from the first plot that carries the check. */
export function stringSizingWarnings(doc: LayoutDocument): string[] {
  for (const plot of plotsOf(doc)) {
    const check = plot.string_sizing;
    if (typeof check !== "object" || check === null || Array.isArray(check)) continue;
    const broken = Array.isArray(check.broken) ? check.broken : [];
    return broken.flatMap((b) =>
      typeof b === "object" && b !== null && typeof b.message === "string" && b.message !== "" ? [b.message] : [],
    );
  }
  return [];
}
