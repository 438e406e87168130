import { describe, expect, it } from "vitest";
import type { LayoutDocument } from "./document";
import { stringSizingWarnings } from "./stringSizing";

const broken = "Strings of 28 modules reach 1,562 V at −4 °C, above the module's 1,500 V";

describe("stringSizingWarnings", () => {
  it.each<[string, LayoutDocument, string[]]>([
    ["a broken limit", [{ string_sizing: { status: "limits_broken", broken: [{ message: broken }] } }], [broken]],
    ["every limit kept", [{ string_sizing: { status: "ok", broken: [] } }], []],
    [
      "no module file",
      [{ string_sizing: { status: "no_module_file", message: "String sizing needs a module file (.PAN)" } }],
      [],
    ],
    ["a result without the check (an older run)", [{ total_modules: 10 }], []],
    [
      "odd entries are skipped",
      [{ string_sizing: { broken: [null, { message: "" }, { message: broken }] } }],
      [broken],
    ],
    ["the first plot that has the check", [{}, { string_sizing: { broken: [{ message: broken }] } }], [broken]],
    ["no plots", [], []],
  ])("%s", (_, doc, expected) => {
    expect(stringSizingWarnings(doc)).toEqual(expected);
  });
});
