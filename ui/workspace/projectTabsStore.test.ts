import { beforeEach, describe, expect, it } from "vitest";
import { ProjectTabsStore } from "./projectTabsStore";

const store = () => ProjectTabsStore.getState();
const names = () => store().tabs.map((t) => t.projectName);
const activeName = () => store().tabs.find((t) => t.id === store().activeTabId)?.projectName ?? null;

function openThree() {
  return ["A", "B", "C"].map((n) => store().openTab(`p${n}`, n));
}

describe("project tabs", () => {
  beforeEach(() => store().reset());

  it("opening a project that has a tab activates it and keeps its old label", () => {
    const [a] = openThree();
    expect(store().openTab("pA", "Renamed")).toBe(a);
    expect(names()).toEqual(["A", "B", "C"]);
    expect(store().activeTabId).toBe(a);
  });

  it.each([
    ["the active middle tab activates its right neighbour", 1, 1, "C"],
    ["the active last tab activates its left neighbour", 2, 2, "B"],
    ["an inactive tab keeps the active one", 0, 2, "C"],
  ])("closing %s", (_, closed, active, expected) => {
    const ids = openThree();
    store().switchTab(ids[active]!);
    store().closeTab(ids[closed]!);
    expect(activeName()).toBe(expected);
    expect(store().tabs).toHaveLength(2);
  });

  it("closing the only tab returns home; an unknown id changes nothing", () => {
    const id = store().openTab("p1", "One");
    store().closeTab("nope");
    expect(store().tabs).toHaveLength(1);
    store().closeTab(id);
    expect(store().activeTabId).toBeNull();
  });

  it("switchTab ignores unknown and already active ids without notifying", () => {
    const [a, b] = openThree();
    store().switchTab(a!);
    const before = store();
    store().switchTab("nope");
    store().switchTab(a!);
    expect(store()).toBe(before);
    store().switchTab(b!);
    expect(store().activeTabId).toBe(b);
  });

  it("renames every tab of a project and closes all of a project's tabs by the neighbour rule", () => {
    const [, b] = openThree();
    store().switchTab(b!);
    store().updateTabName("pB", "Bee");
    expect(names()).toEqual(["A", "Bee", "C"]);
    store().closeProjectTabs("pB");
    expect(names()).toEqual(["A", "C"]);
    expect(activeName()).toBe("C");
    store().goHome();
    expect(store().activeTabId).toBeNull();
  });
});
