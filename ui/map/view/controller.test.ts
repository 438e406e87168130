import type { FeatureCollection } from "geojson";
import { beforeEach, describe, expect, it } from "vitest";
import { EMPTY_COLLECTION } from "../geometry/collections";
import type { Extent } from "../geometry/extent";
import { MapViewController, type MapRenderer } from "./controller";
import { SOURCE_IDS } from "./ids";

type Call =
  | ["data", string, FeatureCollection]
  | ["visible", string, boolean]
  | ["style", string]
  | ["fit", Extent, number]
  | ["resize"]
  | ["scaleBar", boolean];

/** Records what the view asks of the renderer; the test fires its load and style events. */
class FakeRenderer implements MapRenderer {
  calls: Call[] = [];
  layers = new Set(["ac-cables", "la-rects-fill", "la-rects-outline", "la-circles-fill", "la-circles-outline"]);
  sources = new Set<string>(Object.values(SOURCE_IDS));
  private pending: { event: string; callback: () => void }[] = [];

  setSourceData(id: string, data: FeatureCollection) {
    if (!this.sources.has(id)) return false;
    this.calls.push(["data", id, data]);
    return true;
  }
  setLayerVisible(id: string, visible: boolean) {
    if (!this.layers.has(id)) return false;
    this.calls.push(["visible", id, visible]);
    return true;
  }
  setStyle(url: string) {
    this.calls.push(["style", url]);
  }
  fitBounds(extent: Extent, o: { padding: number; maxZoom: number; duration: number }) {
    expect([o.padding, o.maxZoom]).toEqual([60, 18]);
    this.calls.push(["fit", extent, o.duration]);
  }
  resize() {
    this.calls.push(["resize"]);
  }
  setScaleBarVisible(visible: boolean) {
    this.calls.push(["scaleBar", visible]);
  }
  once(event: "load" | "styledata", callback: () => void) {
    this.pending.push({ event, callback });
  }
  fire(event: "load" | "styledata") {
    const due = this.pending.filter((p) => p.event === event);
    this.pending = this.pending.filter((p) => p.event !== event);
    due.forEach((p) => p.callback());
  }
  take(kind?: Call[0]) {
    const out = kind ? this.calls.filter((c) => c[0] === kind) : this.calls;
    this.calls = [];
    return out;
  }
}

const square = (lon: number, lat: number, size = 0.01): FeatureCollection => ({
  type: "FeatureCollection",
  features: [
    {
      type: "Feature",
      properties: {},
      geometry: {
        type: "Polygon",
        coordinates: [
          [
            [lon, lat],
            [lon + size, lat],
            [lon + size, lat + size],
            [lon, lat],
          ],
        ],
      },
    },
  ],
});
const siteA = square(10, 50);
const siteB = square(-3, 40);
const tables = square(10.002, 50.002, 0.001);

let r: FakeRenderer;
let view: MapViewController;
beforeEach(() => {
  r = new FakeRenderer();
  view = new MapViewController(r, { theme: "light", resetViewToken: 3, size: { width: 800, height: 600 } });
  r.take();
});
const load = () => {
  r.fire("load");
};

describe("start-up", () => {
  it("holds inputs until the style has loaded, then pushes the newest, applies visibility and fits", () => {
    view.setData({ boundariesGeoJson: siteB });
    view.setData({ boundariesGeoJson: siteA, tablesGeoJson: tables });
    view.setVisibility({ showAcCables: true, showLas: false });
    expect(r.take().filter((c) => c[0] !== "scaleBar")).toEqual([]);

    load();
    const calls = r.take();
    const data = calls.filter((c) => c[0] === "data");
    expect(data).toHaveLength(11);
    expect(data.find((c) => c[1] === "kmz-boundaries")?.[2]).toBe(siteA);
    expect(data.find((c) => c[1] === "kmz-tables")?.[2]).toBe(tables);
    expect(data.find((c) => c[1] === "kmz-ac-cables")?.[2]).toBe(EMPTY_COLLECTION);
    expect(calls.filter((c) => c[0] === "visible")).toEqual([
      ["visible", "ac-cables", true],
      ["visible", "la-rects-fill", false],
      ["visible", "la-rects-outline", false],
      ["visible", "la-circles-fill", false],
      ["visible", "la-circles-outline", false],
    ]);
    expect(calls.filter((c) => c[0] === "fit")).toEqual([["fit", [10, 50, 10.01, 50.01], 600]]);
    // Data first, then visibility, then the fit.
    expect(calls.map((c) => c[0])).toEqual([...Array(11).fill("data"), ...Array(5).fill("visible"), "fit"]);
    expect(view.isReady).toBe(true);
  });

  it("does not fit when there are no boundaries", () => {
    load();
    expect(r.take("fit")).toEqual([]);
  });

  it("skips sources and layers the loaded style lacks", () => {
    r.sources.delete("kmz-las");
    r.layers.delete("la-rects-fill");
    view.setData({ boundariesGeoJson: siteA });
    load();
    const calls = r.take();
    expect(calls.filter((c) => c[0] === "data")).toHaveLength(10);
    expect(calls.filter((c) => c[0] === "visible")).toHaveLength(4);
  });
});

describe("fit once per extent", () => {
  beforeEach(() => {
    view.setData({ boundariesGeoJson: siteA });
    load();
    r.take();
  });

  it("leaves the view alone when new data keep the same extent (another run, going home and back)", () => {
    view.setData({ boundariesGeoJson: siteA, tablesGeoJson: tables });
    view.setData({});
    view.setData({ boundariesGeoJson: square(10, 50) });
    expect(r.take("fit")).toEqual([]);
  });

  it("pushes all eleven sources on every change of any collection", () => {
    view.setData({ boundariesGeoJson: siteA, tablesGeoJson: tables });
    expect(r.take("data")).toHaveLength(11);
    view.setData({ boundariesGeoJson: siteA, tablesGeoJson: tables });
    expect(r.take("data")).toHaveLength(0);
  });

  it("refits each time the extent changes, A to B and back", () => {
    view.setData({ boundariesGeoJson: siteB });
    view.setData({ boundariesGeoJson: siteA });
    expect(r.take("fit")).toEqual([
      ["fit", [-3, 40, -2.99, 40.01], 600],
      ["fit", [10, 50, 10.01, 50.01], 600],
    ]);
  });

  it("shows the scale bar only while there are boundary features", () => {
    view.setData({});
    view.setData({ boundariesGeoJson: { type: "FeatureCollection", features: [] } });
    view.setData({ boundariesGeoJson: siteB });
    expect(r.take("scaleBar")).toEqual([
      ["scaleBar", false],
      ["scaleBar", false],
      ["scaleBar", true],
    ]);
  });
});

describe("theme change", () => {
  beforeEach(() => {
    view.setData({ boundariesGeoJson: siteA, tablesGeoJson: tables });
    view.setVisibility({ showAcCables: false, showLas: true });
    load();
    r.take();
  });

  it("loads the other style, then pushes the newest data and visibility again without refitting", () => {
    view.setTheme("dark");
    expect(r.take()).toEqual([["style", "/map-styles/pv-dark.json"]]);
    view.setData({ boundariesGeoJson: siteA }); // arrives while the style loads
    r.take();
    r.fire("styledata");
    const calls = r.take();
    expect(calls.filter((c) => c[0] === "data")).toHaveLength(11);
    expect(calls.find((c) => c[1] === "kmz-tables")?.[2]).toBe(EMPTY_COLLECTION);
    expect(calls.filter((c) => c[0] === "visible").map((c) => c[2])).toEqual([false, true, true, true, true]);
    expect(calls.filter((c) => c[0] === "fit")).toEqual([]);
  });

  it("does nothing when the style would not change", () => {
    view.setTheme("light");
    expect(r.take()).toEqual([]);
  });
});

describe("reset view", () => {
  it("fits whatever the remembered extent, once per new token, only when ready with boundaries", () => {
    view.setData({ boundariesGeoJson: siteA });
    view.setResetViewToken(4); // before the style has loaded: seen, nothing to fit yet
    load();
    r.take();
    view.setResetViewToken(4);
    expect(r.take("fit")).toEqual([]);
    view.setResetViewToken(5);
    expect(r.take("fit")).toEqual([["fit", [10, 50, 10.01, 50.01], 600]]);
    view.setData({});
    view.setResetViewToken(6);
    expect(r.take("fit")).toEqual([]);
  });

  it("treats the token present at creation as seen", () => {
    view.setData({ boundariesGeoJson: siteA });
    load();
    r.take();
    view.setResetViewToken(3);
    expect(r.take("fit")).toEqual([]);
  });
});

describe("container resize", () => {
  beforeEach(() => {
    view.setData({ boundariesGeoJson: siteA });
    load();
    r.take();
  });

  it("ignores changes under 50 px in both dimensions", () => {
    view.containerResized(840, 640);
    view.containerResized(760, 560);
    expect(r.take()).toEqual([]);
  });

  it("resizes and refits at once when one dimension changes by 50 px or more", () => {
    view.containerResized(800, 330); // the outputs panel opened
    expect(r.take()).toEqual([["resize"], ["fit", [10, 50, 10.01, 50.01], 0]]);
  });

  it("measures from the last accepted size, not the last reported one", () => {
    view.containerResized(830, 600);
    view.containerResized(860, 600);
    view.containerSettled();
    expect(r.take()).toEqual([["resize"], ["fit", [10, 50, 10.01, 50.01], 0]]);
    view.containerResized(900, 600);
    expect(r.take()).toEqual([]);
  });

  it("follows an accepted change to its end, then applies the threshold again", () => {
    // An animated panel: the threshold is crossed part-way, the last steps are small.
    view.containerResized(800, 570);
    view.containerResized(800, 480);
    view.containerResized(800, 400);
    view.containerResized(800, 345);
    view.containerResized(800, 330);
    expect(r.take().filter((c) => c[0] === "resize")).toHaveLength(4);
    view.containerSettled();
    view.containerResized(800, 360);
    expect(r.take()).toEqual([]);
  });

  it.each([
    ["the size it was left at: nothing moves", { width: 800, height: 600 }, []],
    [
      "another size (the window was resized meanwhile): resize and fit",
      { width: 1000, height: 600 },
      [["resize"], ["fit", [10, 50, 10.01, 50.01], 0]],
    ],
  ])("follows no size change while covered by the home screen; shown again at %s", (_, shown, expected) => {
    view.setHidden(true);
    view.setData({});
    view.containerResized(1120, 684); // home: no layer bar, outputs panel or inspector
    view.setData({ boundariesGeoJson: siteA });
    view.setHidden(false);
    view.containerResized(shown.width, shown.height);
    expect(r.take().filter((c) => c[0] !== "data" && c[0] !== "scaleBar")).toEqual(expected);
  });

  it("resizes without fitting when there are no boundaries", () => {
    view.setData({});
    r.take();
    view.containerResized(400, 600);
    expect(r.take()).toEqual([["resize"]]);
  });
});

describe("visibility", () => {
  it("is applied on change once ready, and only then", () => {
    view.setVisibility({ showAcCables: true, showLas: false });
    expect(r.take("visible")).toEqual([]);
    load();
    r.take();
    view.setVisibility({ showAcCables: true, showLas: true });
    expect(r.take("visible").map((c) => c[2])).toEqual([true, true, true, true, true]);
    view.setVisibility({ showAcCables: true, showLas: true });
    expect(r.take("visible")).toEqual([]);
  });
});

it("pushes nothing after it has been destroyed", () => {
  view.setData({ boundariesGeoJson: siteA });
  view.destroy();
  r.take();
  load();
  expect(r.take()).toEqual([]);
});
