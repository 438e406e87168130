import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AboutDialog } from "../about/AboutDialog";
import type { BuildInfo } from "../about/buildInfo";
import { useNavigation } from "../navigation";
import { ThemeProvider } from "../theme/ThemeProvider";
import { StatusBar } from "./StatusBar";

const build: BuildInfo = { version: "0.4.0-rc.1", sha: "abc1234", buildDate: "", platform: "win32-x64", channel: "rc" };

afterEach(() => {
  cleanup();
  localStorage.clear();
  useNavigation.getState().reset();
  vi.useRealTimers();
});

function renderWindow() {
  render(
    <ThemeProvider>
      <Tooltip.Provider>
        <StatusBar counts={null} build={build} />
        <AboutDialog build={build} />
      </Tooltip.Provider>
    </ThemeProvider>,
  );
}

describe("status bar", () => {
  it("cycles the theme system → light → dark → system and stores each choice", () => {
    renderWindow();
    for (const [from, to] of [
      ["system", "light"],
      ["light", "dark"],
      ["dark", "system"],
    ]) {
      act(() => fireEvent.click(screen.getByRole("button", { name: `Theme: ${from}. Click to cycle.` })));
      expect(localStorage.getItem("tessaray-theme")).toBe(to);
    }
    expect(document.documentElement.dataset.theme).toBe("light");
  });

  it("toggles the units in memory only", () => {
    renderWindow();
    const [m, ft] = [screen.getByRole("button", { name: "m" }), screen.getByRole("button", { name: "ft" })];
    expect([m.getAttribute("aria-pressed"), ft.getAttribute("aria-pressed")]).toEqual(["true", "false"]);
    act(() => fireEvent.click(ft));
    expect([m.getAttribute("aria-pressed"), ft.getAttribute("aria-pressed")]).toEqual(["false", "true"]);
    expect(localStorage.length).toBe(0);
  });
});

describe("about dialog", () => {
  function openAbout() {
    renderWindow();
    act(() => fireEvent.click(screen.getByRole("button", { name: "About Tessaray" })));
    return screen.getByRole("dialog", { name: "Tessaray" });
  }

  it("shows the build and copies the debug line, then reverts after 1600 ms", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const dialog = openAbout();
    expect(screen.getByRole("button", { name: "About Tessaray", hidden: true }).textContent).toBe(
      "v0.4.0-rc.1 · abc1234",
    );
    expect(dialog.textContent).toContain("Pre-release");
    expect(dialog.textContent).toContain("—");
    vi.useFakeTimers();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy debug info to clipboard" })));
    expect(writeText).toHaveBeenCalledWith("Tessaray v0.4.0-rc.1 · abc1234 · — · win32-x64 · rc");
    expect(screen.getByRole("button", { name: "Copy debug info to clipboard" }).textContent).toBe("Copied");
    act(() => vi.advanceTimersByTime(1599));
    expect(screen.getByRole("button", { name: "Copy debug info to clipboard" }).textContent).toBe("Copied");
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole("button", { name: "Copy debug info to clipboard" }).textContent).toBe("Copy debug info");
  });

  it("leaves the button unchanged when the clipboard refuses", async () => {
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: vi.fn().mockRejectedValue(new Error("denied")) },
      configurable: true,
    });
    openAbout();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy debug info to clipboard" })));
    expect(screen.getByRole("button", { name: "Copy debug info to clipboard" }).textContent).toBe("Copy debug info");
  });
});
