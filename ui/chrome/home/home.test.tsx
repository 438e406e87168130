import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge } from "../../core/testing/fakeBridge";
import { useNavigation } from "../navigation";
import { DEFAULT_SLOTS, registerWorkspaceSlots, useWorkspaceSlots } from "../workspaceSlots";
import { DocsPage } from "../docs/DocsPage";
import { docsUrl, START_HERE, TOPICS } from "../docs/docsLinks";
import { HomeNav } from "./HomeNav";

afterEach(() => {
  cleanup();
  removeFakeBridge();
  useNavigation.getState().reset();
  useWorkspaceSlots.setState(DEFAULT_SLOTS, true);
});

describe("home navigation", () => {
  it("marks the current page, sets the section and closes the project settings page", () => {
    const closeProjectSettings = vi.fn();
    registerWorkspaceSlots({ closeProjectSettings });
    render(<HomeNav>page</HomeNav>);
    const nav = screen.getByRole("navigation", { name: "Home" });
    expect(
      within(nav)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Projects", "Account", "Resource Library", "Docs", "Support"]);
    expect(within(nav).getByRole("button", { current: "page" }).textContent).toBe("Projects");
    act(() => fireEvent.click(within(nav).getByRole("button", { name: "Resource Library" })));
    expect(useNavigation.getState().activeSection).toBe("hardware");
    expect(within(nav).getByRole("button", { current: "page" }).textContent).toBe("Resource Library");
    expect(closeProjectSettings).toHaveBeenCalledTimes(1);
  });

  it.each([
    [0, false],
    [3, true],
  ])("with %i unread replies the Unread dot is shown: %s", (count, shown) => {
    registerWorkspaceSlots({ useUnreadSupportCount: () => count });
    render(<HomeNav>page</HomeNav>);
    expect(screen.queryByLabelText("Unread") !== null).toBe(shown);
  });
});

describe("docs page", () => {
  it("opens every link in the system browser through the shell, never in the page", async () => {
    const bridge = installFakeBridge({ "opener.open_url": () => Promise.reject("opener: no browser") });
    render(<DocsPage />);
    const targets = [...screen.getAllByRole("link"), screen.getByRole("button", { name: "Open full docs" })];
    for (const target of targets) {
      const event = new MouseEvent("click", { bubbles: true, cancelable: true });
      act(() => void target.dispatchEvent(event));
      expect(event.defaultPrevented || target.tagName === "BUTTON").toBe(true);
    }
    await act(async () => {});
    const opened = bridge.calls.map((c) => c.args?.url);
    expect(opened).toHaveLength(targets.length);
    const expected = new Set([
      docsUrl(""),
      ...["/intro", "/support", "/releases", "/migration-guide"].map((p) => docsUrl(p)),
      ...START_HERE.map((c) => docsUrl(c.path)),
      ...TOPICS.flatMap((t) => t.links.map((l) => docsUrl(l.path))),
    ]);
    expect(new Set(opened)).toEqual(expected);
    expect(opened.every((u) => typeof u === "string" && u.startsWith("https://docs.tessaray.app"))).toBe(true);
    expect(screen.getByRole("link", { name: "Open docs.tessaray.app" })).toBeTruthy();
  });

  it("joins the base and the path with one slash", () => {
    expect(docsUrl("/intro", "https://docs.example.com/")).toBe("https://docs.example.com/intro");
    expect(docsUrl("", "https://docs.example.com/")).toBe("https://docs.example.com");
  });
});
