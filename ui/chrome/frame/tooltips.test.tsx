// The frame's own tooltips open after the window's 300 ms like every other, not the platform's
// delay of a native title.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TOOLTIP_DELAY_MS } from "../../core/tooltipDelay";
import { StatusBar } from "../status/StatusBar";
import { ThemeProvider } from "../theme/ThemeProvider";
import { TopBar } from "./TopBar";

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.useRealTimers();
});

const build = { version: "0.3.4", sha: "abc1234", buildDate: "", platform: "linux-x64", channel: "stable" as const };

describe("the frame's tooltips", () => {
  it.each<[string, () => ReactElement, () => HTMLElement, string]>([
    [
      "theme button",
      () => <StatusBar counts={null} build={build} />,
      () => screen.getByRole("button", { name: "Theme: system. Click to cycle." }),
      "Theme: system",
    ],
    [
      "file name in the top bar",
      () => <TopBar user={{ name: null, email: null }} projectName="Valle Solar" onSignOut={() => {}} />,
      () => screen.getByText("Valle Solar.kmz"),
      "Valle Solar.kmz",
    ],
  ])("%s: opens after 300 ms of hover and has no native title", async (_, ui, trigger, text) => {
    vi.useFakeTimers();
    render(
      <ThemeProvider>
        <Tooltip.Provider delayDuration={TOOLTIP_DELAY_MS}>{ui()}</Tooltip.Provider>
      </ThemeProvider>,
    );
    const target = trigger();
    expect(target.closest("[title]")).toBeNull();
    fireEvent.pointerMove(target, { pointerType: "mouse" });
    await act(async () => vi.advanceTimersByTime(299));
    expect(screen.queryByRole("tooltip")).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.getByRole("tooltip").textContent).toBe(text);
  });
});
