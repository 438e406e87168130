import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { readPersisted, removeKeysWithPrefix, usePersistedValue } from "./persistedValue";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("PersistedValue", () => {
  it.each([
    ["an object is laid over an object default", { a: 1 }, { a: 0, b: 2 }, { a: 1, b: 2 }],
    ["an array replaces an array default whole", [3], [1, 2], [3]],
    ["JSON null gives the default", null, { a: 0 }, { a: 0 }],
    ["an array over an object default is taken as it is", [1], { a: 0 }, [1]],
    ["a scalar over an object default is taken as it is", "x", { a: 0 }, "x"],
  ])("%s", (_name, stored, fallback, expected) => {
    localStorage.setItem("tessaray.v", JSON.stringify(stored));
    expect(readPersisted("v", fallback)).toEqual(expected);
  });

  it("unreadable text gives the default", () => {
    localStorage.setItem("tessaray.v", "{not json");
    expect(readPersisted("v", 7)).toBe(7);
  });

  it("writes every change as JSON, functions get the previous value, and a store error keeps the value in memory", () => {
    const { result } = renderHook(() => usePersistedValue("project.p1.tab", { tab: "layout", n: 0 }));
    act(() => result.current[1]((prev) => ({ ...prev, n: prev.n + 1 })));
    act(() => result.current[1]((prev) => ({ ...prev, n: prev.n + 1 })));
    expect(localStorage.getItem("tessaray.project.p1.tab")).toBe('{"tab":"layout","n":2}');
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    act(() => result.current[1]({ tab: "energy", n: 9 }));
    expect(result.current[0]).toEqual({ tab: "energy", n: 9 });
  });
  it("follows its name: reads the new name's value and writes changes under the new name only", () => {
    localStorage.setItem("tessaray.project.a.tab", '"energy"');
    const { result, rerender } = renderHook(({ name }) => usePersistedValue(name, "layout"), {
      initialProps: { name: "project.a.tab" },
    });
    expect(result.current[0]).toBe("energy");
    const setForA = result.current[1];
    rerender({ name: "project.b.tab" });
    expect(result.current[0]).toBe("layout");
    act(() => result.current[1]((prev) => `${prev}+`));
    expect(result.current[0]).toBe("layout+");
    expect(localStorage.getItem("tessaray.project.a.tab")).toBe('"energy"');
    expect(localStorage.getItem("tessaray.project.b.tab")).toBe('"layout+"');
    act(() => setForA("late"));
    expect(result.current[0]).toBe("layout+");
    expect(localStorage.getItem("tessaray.project.a.tab")).toBe('"late"');
    rerender({ name: "project.a.tab" });
    expect(result.current[0]).toBe("late");
  });
});

describe("removeKeysWithPrefix", () => {
  it("removes every key with the prefix and nothing else", () => {
    for (const k of [
      "tessaray.project.a.x",
      "tessaray.project.b.y",
      "tessaray.projectx",
      "tessaray-theme",
      "tessaray.project.c",
    ]) {
      localStorage.setItem(k, "1");
    }
    removeKeysWithPrefix("tessaray.project.");
    expect(Object.keys(localStorage).sort()).toEqual(["tessaray-theme", "tessaray.projectx"]);
  });
});
