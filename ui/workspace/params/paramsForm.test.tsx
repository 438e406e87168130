import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_INSPECTOR_RUN_BINDING, registerInspectorRunBinding, type SelectedRunParams } from "./inspectorBinding";
import { INITIAL_LAYOUT_FORM_STATUS, useLayoutFormStatus } from "./layoutFormStatus";
import { defaultLayoutParams, type LayoutParams } from "./layoutParams";
import { useLayoutParamsForm } from "./paramsForm";

let selected: SelectedRunParams | null = null;
function selectRun(run: SelectedRunParams | null) {
  selected = run;
  registerInspectorRunBinding({ useSelectedRun: () => selected });
}

afterEach(() => {
  selected = null;
  registerInspectorRunBinding(DEFAULT_INSPECTOR_RUN_BINDING);
  useLayoutFormStatus.setState(INITIAL_LAYOUT_FORM_STATUS);
  vi.restoreAllMocks();
});

function trackerRunParams(): LayoutParams {
  const p = defaultLayoutParams();
  p.design_type = "single_axis_tracker";
  p.design_mode = "central_inverter";
  p.enable_cable_calc = true;
  delete p.energy;
  return p;
}

describe("the parameter form of a project", () => {
  it("starts from the defaults without a run and validates them for sending", async () => {
    const { result } = renderHook(() => useLayoutParamsForm("p1"));
    expect(result.current.form.getValues()).toEqual(defaultLayoutParams());
    expect(await result.current.actions.getValidatedParams()).toEqual(defaultLayoutParams());
    expect(useLayoutFormStatus.getState()).toEqual(INITIAL_LAYOUT_FORM_STATUS);
  });

  it("loads a selected run, follows a newly selected one, keeps the form on params that fail", async () => {
    selectRun({ runId: "r1", params: trackerRunParams() });
    const { result, rerender } = renderHook(() => useLayoutParamsForm("p1"));
    expect(result.current.form.getValues("design_type")).toBe("single_axis_tracker");
    expect(result.current.form.getValues("energy")).toEqual({});
    expect(useLayoutFormStatus.getState()).toEqual({
      hasErrors: false,
      enableCableCalc: true,
      designType: "single_axis_tracker",
      topology: "CENTRAL",
    });

    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const broken = { ...defaultLayoutParams(), perimeter_road_width: undefined };
    selectRun({ runId: "r2", params: broken });
    rerender();
    await waitFor(() => expect(warn).toHaveBeenCalled());
    expect(String(warn.mock.calls[0][0])).toContain("r2");
    expect(JSON.stringify(warn.mock.calls[0][1])).toContain("perimeter_road_width");
    expect(result.current.form.getValues("design_type")).toBe("single_axis_tracker");

    selectRun({ runId: "r3", params: defaultLayoutParams() });
    rerender();
    await waitFor(() => expect(result.current.form.getValues("design_type")).toBe("fixed_tilt"));
    expect(useLayoutFormStatus.getState().topology).toBe("STRING");
  });

  it("mirrors errors into the status store, refuses to send them, and resets to the defaults", async () => {
    const { result } = renderHook(() => useLayoutParamsForm("p1"));
    act(() => result.current.form.setValue("module.length", 3.01, { shouldValidate: true }));
    await waitFor(() => expect(useLayoutFormStatus.getState().hasErrors).toBe(true));
    expect(await result.current.actions.getValidatedParams()).toBeNull();
    expect(result.current.form.getFieldState("module.length").error?.message).toBe("Invalid input");

    act(() => result.current.form.setValue("design_mode", "central_inverter"));
    expect(useLayoutFormStatus.getState().topology).toBe("CENTRAL");

    act(() => result.current.actions.resetToDefaults());
    expect(useLayoutFormStatus.getState()).toEqual(INITIAL_LAYOUT_FORM_STATUS);
    expect(await result.current.actions.getValidatedParams()).toEqual(defaultLayoutParams());
  });
});
