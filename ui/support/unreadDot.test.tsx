import { act, cleanup, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HomeNav } from "../chrome/home/HomeNav";
import { DEFAULT_SLOTS, registerWorkspaceSlots, useWorkspaceSlots } from "../chrome/workspaceSlots";
import "../core/testing/setupWire";
import { newFakeCloud, renderOverCloud } from "./testing";
import { useUnreadSupportCount } from "./useUnreadSupportCount";

function setVisibility(state: "visible" | "hidden") {
  Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
  document.dispatchEvent(new Event("visibilitychange", { bubbles: true }));
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  setVisibility("visible");
  useWorkspaceSlots.setState(DEFAULT_SLOTS, true);
});

describe("unread dot on the Support entry", () => {
  it("appears after the 60 s poll, is not polled while hidden, and is fetched at once when visible again", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
    vi.spyOn(Math, "random").mockReturnValue(0.5);
    const cloud = newFakeCloud({ unread: 0 });
    let reads = 0;
    cloud.intercept = (req) => {
      if (req.url.endsWith("/unread-count")) reads += 1;
      return undefined;
    };
    registerWorkspaceSlots({ useUnreadSupportCount });
    renderOverCloud(cloud, <HomeNav>page</HomeNav>);
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(reads).toBe(1);
    expect(screen.queryByLabelText("Unread")).toBeNull();

    cloud.unread = 2;
    await act(() => vi.advanceTimersByTimeAsync(62_000));
    expect(reads).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1_100)); // 60 s + 5 % jitter
    expect(reads).toBe(2);
    expect(screen.getByLabelText("Unread")).toBeTruthy();

    setVisibility("hidden");
    cloud.unread = 0;
    await act(() => vi.advanceTimersByTimeAsync(130_000));
    expect(reads).toBe(2);
    setVisibility("visible");
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(reads).toBe(3);
    expect(screen.queryByLabelText("Unread")).toBeNull();
  });
});
