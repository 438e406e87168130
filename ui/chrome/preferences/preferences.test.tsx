import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { readPersisted } from "../../core/storage/persistedValue";
import { channelOf, debugInfoLine, releaseBuildDate } from "../about/buildInfo";
import { initialsOf } from "../frame/initials";
import { CollapsibleSection } from "../sections/CollapsibleSection";
import { countsText } from "../status/countsText";
import { readThemeChoice, THEME_KEY } from "../theme/theme";
import { OUTPUTS_PANEL_KEY, projectValueName, sectionStorageKey } from "./storageKeys";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("storage keys", () => {
  it("have their exact forms", () => {
    expect(THEME_KEY).toBe("tessaray-theme");
    expect(OUTPUTS_PANEL_KEY).toBe("canvas-bottom-panel");
    expect("tessaray." + projectValueName("p1", "layer-visibility")).toBe("tessaray.project.p1.layer-visibility");
    expect(sectionStorageKey("layout-panel.section.module", "p1")).toBe(
      "tessaray.project.p1.layout-panel.section.module",
    );
    expect(sectionStorageKey("energy-panel.section.inverters", null)).toBe("tessaray.energy-panel.section.inverters");
  });

  it("a project value merges its stored object over the default", () => {
    localStorage.setItem("tessaray.project.p1.layer-visibility", '{"a":true}');
    expect(readPersisted(projectValueName("p1", "layer-visibility"), { a: false, b: false })).toEqual({
      a: true,
      b: false,
    });
  });

  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["Dark", "system"],
    ['"dark"', "system"],
  ])("stored theme %s is read as %s", (stored, choice) => {
    localStorage.setItem(THEME_KEY, stored);
    expect(readThemeChoice()).toBe(choice);
  });
});

describe("collapsible sections", () => {
  const key = "tessaray.project.p1.layout-panel.section.module";
  const section = () =>
    render(
      <CollapsibleSection
        collapsible
        title="Module"
        persistKey="layout-panel.section.module"
        defaultExpanded={false}
        projectId="p1"
      >
        <p>body</p>
      </CollapsibleSection>,
    );

  it.each([
    [null, false],
    ["true", true],
    ["false", false],
    ["yes", false],
  ])("stored %s shows it expanded=%s and writes nothing on first display", (stored, expanded) => {
    if (stored !== null) localStorage.setItem(key, stored);
    section();
    const header = screen.getByRole("button", { name: `${expanded ? "Collapse" : "Expand"} Module` });
    expect(header.getAttribute("aria-expanded")).toBe(String(expanded));
    expect(localStorage.getItem(key)).toBe(stored);
  });

  it("writes true or false at every toggle", () => {
    section();
    act(() => fireEvent.click(screen.getByRole("button", { name: "Expand Module" })));
    expect(localStorage.getItem(key)).toBe("true");
    expect(screen.getByText("body")).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole("button", { name: "Collapse Module" })));
    expect(localStorage.getItem(key)).toBe("false");
  });

  it("a section that is not collapsible is a plain heading", () => {
    render(<CollapsibleSection title="Module">x</CollapsibleSection>);
    expect(screen.getByRole("heading", { name: "Module" })).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
  });
});

describe("texts of the frame", () => {
  it.each([
    ["  ada   king  lovelace ", "AK"],
    ["grace", "G"],
    ["   ", "--"],
    [null, "--"],
  ])("initials of %o are %s", (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });

  it("counts take the singular exactly at 1", () => {
    expect(countsText({ boundaries: 1, obstacles: 0, waterBodies: 2, lineObstructions: 1 })).toBe(
      "1 boundary · 0 obstacles · 2 water bodies · 1 line obstruction",
    );
    expect(countsText(null)).toBe("No project loaded");
  });

  it.each([
    ["2026-12-16T09:30:05Z", "2026-12-16T09:30:05Z"],
    [" 2026-12-16T09:30:05Z\n", "2026-12-16T09:30:05Z"],
    ["2026-12-16", ""],
    ["2026-12-16T09:30:05", ""],
    ["2026-12-16T09:30:05.123Z", ""],
    ["2026-12-16T09:30:05+01:00", ""],
    ["2026-02-31T09:30:05Z", ""],
    ["2026-12-16T24:00:00Z", ""],
    ["", ""],
    [undefined, ""],
  ])("a build time of %j is shown as %j", (value, shown) => {
    expect(releaseBuildDate(value)).toBe(shown);
  });

  it("the debug line and the channel", () => {
    expect(channelOf("0.4.0-rc.1")).toBe("rc");
    expect(channelOf("0.3.4")).toBe("stable");
    const info = { version: "0.3.4", sha: "abc1234", buildDate: "", platform: "win32-x64", channel: "stable" as const };
    expect(debugInfoLine(info)).toBe("Tessaray v0.3.4 · abc1234 · — · win32-x64 · stable");
    expect(debugInfoLine({ ...info, buildDate: "2026-01-02T03:04:05Z" })).toBe(
      "Tessaray v0.3.4 · abc1234 · 2026-01-02T03:04:05Z · win32-x64 · stable",
    );
  });
});
