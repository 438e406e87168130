import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { MapRenderer } from "./controller";
import { MapView } from "./MapView";

// The renderer itself needs WebGL; here a stand-in records how the view drives it.
const fake = vi.hoisted(() => ({
  removed: 0,
  listeners: new Map<string, Set<() => void>>(),
  styleUrls: [] as string[],
}));

vi.mock("./maplibreRenderer", () => ({
  createMap: (_container: HTMLElement, styleUrl: string) => {
    fake.styleUrls.push(styleUrl);
    const on = (e: string, f: () => void) => {
      if (!fake.listeners.has(e)) fake.listeners.set(e, new Set());
      fake.listeners.get(e)!.add(f);
    };
    const map = {
      on,
      off: (e: string, f: () => void) => fake.listeners.get(e)?.delete(f),
      project: ([lon, lat]: [number, number]) => ({ x: lon * 10, y: lat * 10 }),
      getZoom: () => 1,
      remove: () => fake.removed++,
    };
    const renderer: MapRenderer = {
      setSourceData: () => true,
      setLayerVisible: () => true,
      setStyle: () => {},
      fitBounds: () => {},
      resize: () => {},
      setScaleBarVisible: () => {},
      once: () => {},
    };
    return { map, renderer };
  },
}));

const observers = { created: 0, disconnected: 0 };
beforeAll(() => {
  globalThis.ResizeObserver = class {
    constructor() {
      observers.created++;
    }
    observe() {}
    unobserve() {}
    disconnect() {
      observers.disconnected++;
    }
  };
});
afterEach(cleanup);

const labels = {
  icrLabels: [{ position: [1, 2] as [number, number], text: "ICR-1" }],
  laLabels: [{ position: [3, 4] as [number, number], text: "LA-1" }],
};

describe("MapView", () => {
  it("creates one renderer with the theme's style and removes it, and its size watcher, on unmount", async () => {
    const view = render(<MapView theme="dark" />);
    await waitFor(() => expect(fake.styleUrls).toEqual(["/map-styles/pv-dark.json"]));
    view.unmount();
    expect(fake.removed).toBe(1);
    expect(observers.disconnected).toBe(observers.created);
  });

  it("places labels at their projected positions and shows LA labels only while arresters are shown", async () => {
    const view = render(<MapView theme="light" {...labels} />);
    const icr = await screen.findByText("ICR-1");
    await waitFor(() => expect(icr.style.transform).toBe("translate(10px, 20px) translate(-50%, -50%)"));
    expect(screen.queryByText("LA-1")).toBeNull();
    view.rerender(<MapView theme="light" {...labels} showLas />);
    expect(screen.getByText("LA-1")).toBeTruthy();
  });
});
