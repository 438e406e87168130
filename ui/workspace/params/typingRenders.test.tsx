// Typing in one field re-renders that field and the readers of the status store, nothing else of
// the inspector: every field and switch counts its renders here.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { INITIAL_LAYOUT_FORM_STATUS, useLayoutFormStatus } from "./layoutFormStatus";
import { renderInspector } from "./testing";

const renders = new Map<string, number>();
const count = (name: string) => renders.set(name, (renders.get(name) ?? 0) + 1);

vi.mock("./fields/NumberField", async (original) => {
  const real = await original<typeof import("./fields/NumberField")>();
  return { ...real, NumberField: (p: Parameters<typeof real.NumberField>[0]) => (count(p.name), real.NumberField(p)) };
});
vi.mock("./fields/BoolField", async (original) => {
  const real = await original<typeof import("./fields/BoolField")>();
  return {
    ...real,
    BoolField: (p: Parameters<typeof real.BoolField>[0]) => (count(p.name), real.BoolField(p)),
    OverrideField: (p: Parameters<typeof real.OverrideField>[0]) => (
      count(`override ${p.name}`),
      real.OverrideField(p)
    ),
  };
});
vi.mock("./fields/ChoiceField", async (original) => {
  const real = await original<typeof import("./fields/ChoiceField")>();
  return { ...real, ChoiceField: (p: Parameters<typeof real.ChoiceField>[0]) => (count(p.name), real.ChoiceField(p)) };
});

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});
afterEach(() => {
  cleanup();
  useLayoutFormStatus.setState(INITIAL_LAYOUT_FORM_STATUS);
  localStorage.clear();
  renders.clear();
});

function StatusReader() {
  count("status reader");
  return <span data-testid="has-errors">{String(useLayoutFormStatus((s) => s.hasErrors))}</span>;
}

describe("typing in the inspector", () => {
  it("re-renders only the field typed in and the status store's readers", async () => {
    renderInspector("p1");
    render(<StatusReader />);
    for (const title of ["Module", "Table", "Spacing & tilt", "Site", "Inverter sizing"]) {
      fireEvent.click(screen.getByRole("button", { name: `Expand ${title}` }));
    }
    const input = screen.getByLabelText("Perimeter road width");
    const before = new Map(renders);
    expect(before.size).toBeGreaterThan(15);

    fireEvent.change(input, { target: { value: "700" } });
    await waitFor(() => expect(screen.getByText("Invalid input")).toBeTruthy());
    expect(screen.getByTestId("has-errors").textContent).toBe("true");
    fireEvent.change(input, { target: { value: "7" } });
    await waitFor(() => expect(screen.queryByText("Invalid input")).toBeNull());
    expect(screen.getByTestId("has-errors").textContent).toBe("false");

    const grew = [...renders].filter(([name, n]) => n !== before.get(name)).map(([name]) => name);
    expect(grew.sort()).toEqual(["perimeter_road_width", "status reader"]);
  });
});
