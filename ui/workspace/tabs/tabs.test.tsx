// A project tab shows its name in the window's 300 ms tooltip and keeps its context menu.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TOOLTIP_DELAY_MS } from "../../core/tooltipDelay";
import { ProjectTabsStore } from "../projectTabsStore";
import { TabsStrip } from "./TabsStrip";

afterEach(() => {
  cleanup();
  ProjectTabsStore.getState().reset();
  vi.useRealTimers();
});

function renderTabs() {
  ProjectTabsStore.getState().openTab("p1", "North Field");
  render(
    <Tooltip.Provider delayDuration={TOOLTIP_DELAY_MS}>
      <TabsStrip />
    </Tooltip.Provider>,
  );
  return screen.getByRole("tab", { name: "North Field" });
}

describe("a project tab", () => {
  it("shows its name after 300 ms of hover, with no native title", async () => {
    vi.useFakeTimers();
    const tab = renderTabs();
    expect(tab.closest("[title]")).toBeNull();
    fireEvent.pointerMove(tab, { pointerType: "mouse" });
    await act(async () => vi.advanceTimersByTime(299));
    expect(screen.queryByRole("tooltip")).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("tooltip").textContent).toBe("North Field");
  });

  it("keeps its context menu", async () => {
    const tab = renderTabs();
    await act(async () => fireEvent.contextMenu(tab));
    expect(screen.getByRole("menuitem", { name: "Rename" })).toBeTruthy();
  });
});
