// The headline card's entrance plays when the card first appears for a run this window generated,
// however long after the run's creation that is.
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ARRIVAL_MS, clearArrivals, markArrived, useHeadlineEntrance } from "./arrival";

afterEach(() => {
  clearArrivals();
  vi.useRealTimers();
});

function card(initial: string | null) {
  return renderHook(({ shown }) => useHeadlineEntrance(shown), { initialProps: { shown: initial } });
}

describe("the headline card's entrance", () => {
  it("plays when the card first appears, seconds after the run was created, then ends", () => {
    vi.useFakeTimers();
    markArrived("r1");
    const view = card(null);
    // The run computes and its result downloads: no card yet.
    act(() => vi.advanceTimersByTime(30_000));
    view.rerender({ shown: "r1" });
    expect(view.result.current).toBe(true);
    act(() => vi.advanceTimersByTime(ARRIVAL_MS - 1));
    expect(view.result.current).toBe(true);
    act(() => vi.advanceTimersByTime(1));
    expect(view.result.current).toBe(false);
  });

  it("plays once: the card of the same run shown again comes in plainly", () => {
    vi.useFakeTimers();
    markArrived("r1");
    const view = card("r1");
    act(() => vi.advanceTimersByTime(ARRIVAL_MS));
    view.rerender({ shown: null });
    view.rerender({ shown: "r1" });
    expect(view.result.current).toBe(false);
  });

  it.each<[string, string[], (string | null)[], boolean[]]>([
    ["a run this window did not generate", [], ["r9"], [false]],
    ["another run's card first, then the generated run's", ["r1"], ["r2", "r1"], [false, true]],
    ["two generated runs, each its own entrance", ["r1", "r2"], ["r1", "r2"], [true, true]],
  ])("%s", (_, generated, shown, entering) => {
    generated.forEach(markArrived);
    const view = card(null);
    const seen = shown.map((id) => {
      view.rerender({ shown: id });
      return view.result.current;
    });
    expect(seen).toEqual(entering);
  });
});
