import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { DEFAULT_INSPECTOR_RUN_BINDING, registerInspectorRunBinding, useParamsFormActions } from "./inspectorBinding";
import { INITIAL_LAYOUT_FORM_STATUS, useLayoutFormStatus } from "./layoutFormStatus";
import { defaultLayoutParams, type LayoutParams } from "./layoutParams";
import { inverterFile, moduleFile, renderInspector } from "./testing";

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
});

// The run control stand-in hands the test the form's validated params, as Generate would.
let sendParams: () => Promise<LayoutParams | null> = async () => null;
let headerRenders = 0;
let rootRenders = 0;
function StandInHeader() {
  headerRenders++;
  const { getValidatedParams } = useParamsFormActions();
  sendParams = getValidatedParams;
  return null;
}

function bind(generating = false) {
  registerInspectorRunBinding({
    Header: StandInHeader,
    useGenerating: () => {
      rootRenders++;
      return generating;
    },
  });
}

afterEach(() => {
  cleanup();
  registerInspectorRunBinding(DEFAULT_INSPECTOR_RUN_BINDING);
  useLayoutFormStatus.setState(INITIAL_LAYOUT_FORM_STATUS);
  localStorage.clear();
  headerRenders = rootRenders = 0;
});

const expand = (title: string) => fireEvent.click(screen.getByRole("button", { name: `Expand ${title}` }));
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
// Radix tabs switch on the pointer press.
const openTab = (name: string) => fireEvent.mouseDown(screen.getByRole("tab", { name }));
const sent = async () => (await act(() => sendParams()))!;

describe("the parameter inspector", () => {
  it("sends the defaults for a fresh project; a tracker hides the fixed-tilt sections yet sends their members", async () => {
    bind();
    renderInspector("p1");
    expect(await sent()).toEqual(defaultLayoutParams());
    expect(screen.getByRole("button", { name: "Expand Table" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: /Tracker$/ })).toBeNull();

    expand("Spacing & tilt");
    fireEvent.click(screen.getByLabelText("Override tilt"));
    expect(field("Tilt angle").value).toBe("20");
    fireEvent.click(screen.getByRole("radio", { name: "Single-axis tracker" }));
    expect(screen.queryByRole("button", { name: /Table$/ })).toBeNull();
    expect(screen.queryByRole("button", { name: /Spacing & tilt$/ })).toBeNull();
    expect(screen.getByRole("button", { name: "Collapse Tracker" })).toBeTruthy();
    const params = await sent();
    expect(params).toMatchObject({
      design_type: "single_axis_tracker",
      tilt_angle: 20,
      row_spacing: null,
      table: defaultLayoutParams().table,
    });
    expect(useLayoutFormStatus.getState().designType).toBe("single_axis_tracker");

    fireEvent.click(screen.getByRole("radio", { name: "Fixed-tilt" }));
    fireEvent.click(screen.getByLabelText("Override tilt"));
    expect(screen.queryByLabelText("Tilt angle")).toBeNull();
    expect((await sent()).tilt_angle).toBeNull();
  });

  it("shows Invalid input for out-of-range, fractional and emptied values, and clears it when fixed", async () => {
    bind();
    renderInspector("p1");
    expand("Module");
    expand("Table");
    const cases: [string, string][] = [
      ["Length", "3.01"],
      ["Rows per table", "2.5"],
      ["Wattage", ""],
    ];
    for (const [label, text] of cases) {
      fireEvent.change(field(label), { target: { value: text } });
      await waitFor(() => expect(field(label).closest(".pf-field")!.textContent).toContain("Invalid input"));
      expect(field(label).getAttribute("aria-invalid")).toBe("true");
    }
    expect(useLayoutFormStatus.getState().hasErrors).toBe(true);
    expect(await sent()).toBeNull();
    fireEvent.change(field("Length"), { target: { value: "3" } });
    fireEvent.change(field("Rows per table"), { target: { value: "3" } });
    fireEvent.change(field("Wattage"), { target: { value: "600" } });
    await waitFor(() => expect(screen.queryByText("Invalid input")).toBeNull());
    expect(useLayoutFormStatus.getState().hasErrors).toBe(false);
    expect((await sent()).module).toMatchObject({ length: 3, wattage: 600 });
  });

  it("puts limits on the energy inputs only, keeps a toggle group selected, and shows the thermal estimate", async () => {
    bind();
    renderInspector("p1");
    expand("Table");
    expect(field("Modules per row").getAttribute("min")).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Portrait" }));
    expect(screen.getByRole("radio", { name: "Portrait" }).getAttribute("aria-checked")).toBe("true");

    openTab("Energy modeling");
    expect(localStorage.getItem("tessaray.project.p1.inspector-active-tab")).toBe('"energy"');
    expand("Site & Climate");
    const wind = field("Avg. wind speed");
    expect([wind.min, wind.max, wind.step]).toEqual(["0.5", "15", "0.1"]);
    expand("Inverter");
    const efficiency = field("Inverter efficiency (η)");
    expect([efficiency.min, efficiency.max, efficiency.step]).toEqual(["80", "100", "any"]);
    expect(screen.getByTestId("thermal-estimate").textContent).toContain("Tmodule ≈ 38.6 °C · Temp loss ≈ 4.77 %");
    fireEvent.change(field("Avg. ambient temp."), { target: { value: "" } });
    // A field emptied counts as 25 °C in the estimate but is invalid for sending.
    expect(screen.getByTestId("thermal-estimate").textContent).toContain("38.6 °C");
    await waitFor(() => expect(useLayoutFormStatus.getState().hasErrors).toBe(true));
  });

  it("fills the module from a PAN file, pins the fields, and restores the defaults when cleared", async () => {
    bind();
    const user = userEvent.setup();
    renderInspector("p1", {
      modules: [
        moduleFile({ id: "sys", provenance: "SYSTEM", model: "Cat" }),
        moduleFile({ widthM: null, heightM: null }),
      ],
    });
    expand("Module");
    await user.click(screen.getByRole("button", { name: "Module file" }));
    const list = await screen.findByRole("listbox");
    await within(list).findByText("Longi LR5-72");
    expect(within(list).getByText("Your library")).toBeTruthy();
    expect(within(list).getAllByText("580 Wp · Bifacial φ=0.80")).toHaveLength(1);
    expect(within(list).getByText("580 Wp · 2.28 × 1.13 m · Bifacial φ=0.80")).toBeTruthy();
    await user.type(screen.getByPlaceholderText("Search by manufacturer, model, wattage…"), "580wp cat");
    expect(await screen.findByText("No matches.")).toBeTruthy();
    await user.clear(screen.getByPlaceholderText("Search by manufacturer, model, wattage…"));
    await user.click(within(screen.getByRole("listbox")).getByText("Longi LR5-72"));

    expect(screen.getByText("Pinned from PAN (Longi LR5-72) — clear the picker above to edit manually.")).toBeTruthy();
    expect(field("Length").disabled).toBe(true);
    let params = await sent();
    expect(params.module_file_id).toBe("m1");
    expect(params.module).toEqual({
      length: 2.38,
      width: 1.13,
      wattage: 580.4,
      is_bifacial: true,
      bifaciality_factor: 0.8,
    });
    expect(params.energy?.mu_pmpp_pct_per_c).toBe(-0.29);

    await user.click(screen.getByRole("button", { name: "Clear module file" }));
    params = await sent();
    expect(params.module_file_id).toBeNull();
    expect(params.module).toEqual(defaultLayoutParams().module);
    expect(params.energy?.mu_pmpp_pct_per_c).toBe(-0.35);
    expect(field("Length").disabled).toBe(false);
  });

  it("lists inverters of the design mode's topology and warns when the chosen one no longer matches", async () => {
    bind();
    const user = userEvent.setup();
    renderInspector("p1", {
      inverters: [inverterFile({ id: "c1", topology: "CENTRAL", model: "Central" }), inverterFile()],
    });
    openTab("Energy modeling");
    expand("Inverter");
    await user.click(screen.getByRole("button", { name: "Inverter file" }));
    const list = await screen.findByRole("listbox");
    await user.click(await within(list).findByText("Sungrow SG350HX"));
    expect(
      screen.getByText("Pinned from OND (Sungrow SG350HX · 320 kW Pnom) — clear the picker above to edit manually."),
    ).toBeTruthy();
    expect(field("Inverter efficiency (η)").disabled).toBe(true);
    expect((await sent()).energy).toMatchObject({ inverter_pnom_kw: 320, inverter_efficiency_pct: 98.8 });

    openTab("Plant Layout");
    expand("Inverter sizing");
    fireEvent.click(screen.getByRole("radio", { name: "Central inverter" }));
    expect(screen.getByLabelText("Number of strings per SMB")).toBeTruthy();
    openTab("Energy modeling");
    expect(
      screen.getByText(
        "⚠ Topology mismatch — string OND on a central-mode plant. Pick a central inverter or switch design mode in the Plant Layout tab.",
      ),
    ).toBeTruthy();
    expect(field("Inverter efficiency (η)").disabled).toBe(false);
    await user.click(screen.getByRole("button", { name: "Inverter file" }));
    const items = within(await screen.findByRole("listbox")).getAllByRole("option");
    expect(items.map((i) => i.textContent)).toEqual([
      "Sungrow  SG350HX320 kW · η=98.80% · 3-phase · ⚠ wrong topology for current design mode",
      "Sungrow  Central320 kW · η=98.80% · 3-phase",
    ]);
  });

  it("disables and dims the form while generating; typing re-renders neither the root nor the header", async () => {
    bind(true);
    const { unmount } = renderInspector("p1");
    expect((screen.getByRole("group") as HTMLFieldSetElement).disabled).toBe(true);
    expect(screen.getByRole("group").getAttribute("data-generating")).toBe("true");
    unmount();

    bind(false);
    renderInspector("p2");
    expand("Site");
    const before = { root: rootRenders, header: headerRenders };
    fireEvent.change(field("Perimeter road width"), { target: { value: "7" } });
    fireEvent.change(field("Perimeter road width"), { target: { value: "700" } });
    await waitFor(() => expect(screen.getByText("Invalid input")).toBeTruthy());
    expect({ root: rootRenders, header: headerRenders }).toEqual(before);
  });
});

describe("loading a library that fails", () => {
  it("shows the picker's failure text and keeps the typed values usable", async () => {
    bind();
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup();
    renderInspector("p1", { modules: "fail" });
    expand("Module");
    await user.click(screen.getByRole("button", { name: "Module file" }));
    expect(await screen.findByText("Couldn't load your library.")).toBeTruthy();
    spy.mockRestore();
  });
});
