// The map canvas in headless Chromium: a page that mounts the map view alone (ui/map/preview) is
// built with Vite into a temporary folder, served on loopback, and looked at through screenshots.
import react from "@vitejs/plugin-react";
import { createReadStream, existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { mapStylesPlugin } from "../ui/map-styles/vitePlugin";
import { freshContext, startChromium } from "./support/chromium";
import { STEP_MS, within } from "./support/deadline";

const UI_ROOT = resolve(import.meta.dirname, "../ui");
const SHOTS = process.env.MAP_E2E_SHOTS ?? join(tmpdir(), "map-e2e-shots");
const PADDING = 60;

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".svg": "image/svg+xml",
};

async function buildPreview(outDir: string) {
  // The test runner sets NODE_ENV to "test", which would give React's development build.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  await build({
    mode: "production",
    configFile: false,
    root: UI_ROOT,
    base: "/",
    publicDir: false,
    logLevel: "warn",
    plugins: [react(), mapStylesPlugin()],
    build: {
      outDir,
      emptyOutDir: true,
      assetsInlineLimit: 0,
      reportCompressedSize: false,
      rolldownOptions: { input: resolve(UI_ROOT, "map/preview/index.html") },
    },
  }).finally(() => {
    process.env.NODE_ENV = nodeEnv;
  });
}

function serve(dir: string): Promise<Server> {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname));
    const file = join(dir, path === "/" ? "map/preview/index.html" : path);
    if (!file.startsWith(dir) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

interface Analysis {
  width: number;
  height: number;
  /** Colour of the top-left pixel: the canvas ground. */
  ground: number[];
  /** Bounding box [left, top, right, bottom] of everything drawn over the ground. */
  box: [number, number, number, number] | null;
  /** Pixels with the blue of the water layers. */
  water: number;
  /** Pixels with the strong red of the arrester footprints. */
  arresters: number;
}

/** Decodes a screenshot in the page and measures what is drawn on it. */
function analyse(page: Page, png: Buffer): Promise<Analysis> {
  return page.evaluate(async (b64) => {
    const blob = await (await fetch(`data:image/png;base64,${b64}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const { width, height } = bitmap;
    const ctx = new OffscreenCanvas(width, height).getContext("2d")!;
    ctx.drawImage(bitmap, 0, 0);
    const px = ctx.getImageData(0, 0, width, height).data;
    const ground = [px[0], px[1], px[2]];
    let box: [number, number, number, number] | null = null;
    let water = 0;
    let arresters = 0;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const i = (y * width + x) * 4;
        const [r, g, b] = [px[i], px[i + 1], px[i + 2]];
        if (Math.max(Math.abs(r - ground[0]), Math.abs(g - ground[1]), Math.abs(b - ground[2])) > 12) {
          box = box
            ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)]
            : [x, y, x, y];
        }
        if (b - r > 40) water++;
        if (r - g > 100 && r - b > 100) arresters++;
      }
    }
    return { width, height, ground, box, water, arresters };
  }, png.toString("base64"));
}

/** The fit rule: the limiting dimension has the 60 px margin on both sides, the other is centred. */
function expectFitted({ width, height, box }: Analysis) {
  expect(box).not.toBeNull();
  const [l, t, r, b] = box!;
  const margins = { left: l, right: width - 1 - r, top: t, bottom: height - 1 - b };
  const tol = 3;
  expect(Math.abs(margins.left - margins.right), JSON.stringify(margins)).toBeLessThanOrEqual(tol);
  expect(Math.abs(margins.top - margins.bottom), JSON.stringify(margins)).toBeLessThanOrEqual(tol);
  const limiting = Math.min(margins.left, margins.top);
  expect(Math.abs(limiting - PADDING), JSON.stringify(margins)).toBeLessThanOrEqual(tol);
}

/** Two drawings cover the same screen box, give or take an antialiased pixel. */
function expectSameBox(a: Analysis["box"], b: Analysis["box"]) {
  expect(a).not.toBeNull();
  expect(b).not.toBeNull();
  a!.forEach((v, i) => expect(Math.abs(v - b![i]), `${a} vs ${b}`).toBeLessThanOrEqual(1));
}

describe("map view in Chromium", () => {
  let dist: string;
  let server: Server;
  let browser: Browser | undefined;
  let context: BrowserContext;
  let page: Page;
  const errors: string[] = [];

  const canvas = () => page.locator("canvas.maplibregl-canvas");

  /** Screenshots the map canvas (overlays hidden) until two shots in a row agree. */
  async function settled(): Promise<Analysis> {
    await page.evaluate(() => document.body.classList.add("measuring"));
    let previous: Buffer | null = null;
    for (let i = 0; i < 100; i++) {
      const shot = await canvas().screenshot({ animations: "disabled" });
      if (previous && shot.equals(previous)) {
        await page.evaluate(() => document.body.classList.remove("measuring"));
        return analyse(page, shot);
      }
      previous = shot;
      await page.waitForTimeout(100);
    }
    throw new Error("the map never settled");
  }

  async function keep(name: string) {
    mkdirSync(SHOTS, { recursive: true });
    writeFileSync(join(SHOTS, `${name}.png`), await page.screenshot());
  }

  beforeAll(async () => {
    dist = mkdtempSync(join(tmpdir(), "map-dist-"));
    await buildPreview(dist);
    server = await serve(dist);
    browser = await startChromium();
    context = await freshContext(browser, { viewport: { width: 1000, height: 760 } });
    // Nothing leaves the machine: the styles must need no remote resource.
    await context.route("**/*", (route) =>
      new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
    );
    page = await context.newPage();
    page.on("pageerror", (e) => errors.push(String(e)));
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    const { port } = server.address() as AddressInfo;
    await page.goto(`http://127.0.0.1:${port}/map/preview/index.html`);
    await page.addStyleTag({
      content: ".measuring .maplibregl-control-container, .measuring .tx-map-labels { visibility: hidden }",
    });
    await page.locator("body[data-map-ready=true]").waitFor();
  });

  afterAll(async () => {
    if (browser) await within("closing Chromium", STEP_MS, browser.close());
    server?.close();
    if (dist) rmSync(dist, { recursive: true, force: true });
  });

  it("serves both styles at their fixed paths from the build", async () => {
    const names = await page.evaluate(async () =>
      Promise.all(
        ["/map-styles/pv-light.json", "/map-styles/pv-dark.json"].map(
          async (u) => (await (await fetch(u)).json()).name,
        ),
      ),
    );
    expect(names).toEqual(["Tessaray Light", "Tessaray Dark (preview)"]);
  });

  it("draws the three plots on the light ground, fitted with a 60 px margin", async () => {
    expect(await page.getByTestId("counts").textContent()).toBe("3 boundaries, 3 obstacles, 2 waters, 1 lines");
    const a = await settled();
    await keep("three-plots-light");
    expect(a.ground).toEqual([247, 246, 243]);
    expectFitted(a);
    expect(a.water).toBeGreaterThan(50);
    // Arresters are hidden until switched on; the ICR label is always shown, LA labels are not.
    expect(a.arresters).toBe(0);
    await expect(page.getByTestId("map-labels-icr").textContent()).resolves.toBe("ICR-1");
    expect(await page.getByTestId("map-labels-la").count()).toBe(0);
    expect(await page.locator(".maplibregl-ctrl-scale").count()).toBe(1);
    expect(await page.locator(".maplibregl-ctrl-attrib").count()).toBe(0);
  });

  it("switches the arrester group and its labels on from the layer bar", async () => {
    await page.getByRole("button", { name: "Lightning arresters" }).click();
    const a = await settled();
    expect(a.arresters).toBeGreaterThan(20);
    expect(await page.getByTestId("map-labels-la").locator(".tx-map-label").allTextContents()).toEqual([
      "LA-1",
      "LA-2",
    ]);
  });

  it("changes to the dark style keeping every feature, the visibility and the view", async () => {
    const before = await settled();
    await page.getByRole("button", { name: "Theme: light" }).click();
    let after = await settled();
    for (let i = 0; i < 50 && after.ground[0] !== 23; i++) after = await settled();
    await keep("three-plots-dark");
    expect(after.ground).toEqual([23, 23, 26]);
    expectSameBox(after.box, before.box);
    expect(after.water).toBeGreaterThan(50);
    expect(after.arresters).toBeGreaterThan(20);
  });

  it("returns to the boundaries' extent with Reset view after the user has panned", async () => {
    const fitted = await settled();
    const c = (await canvas().boundingBox())!;
    await page.mouse.move(c.x + c.width / 2, c.y + c.height / 2);
    await page.mouse.down();
    await page.mouse.move(c.x + c.width / 2 + 150, c.y + c.height / 2 + 80, { steps: 10 });
    await page.mouse.up();
    const panned = await settled();
    expect(panned.box).not.toEqual(fitted.box);
    await page.getByRole("button", { name: "Reset view" }).click();
    const reset = await settled();
    expectSameBox(reset.box, fitted.box);
  });

  it("refits at once when the outputs panel opens and takes 270 px of the canvas", async () => {
    const before = await settled();
    await page.getByRole("button", { name: "Expand outputs panel" }).click();
    let after = await settled();
    for (let i = 0; i < 20 && after.height !== before.height - 270; i++) after = await settled();
    await keep("outputs-panel-open");
    expect(after.height).toBe(before.height - 270);
    expectFitted(after);
    await page.getByRole("button", { name: "Collapse outputs panel" }).click();
    let collapsed = await settled();
    for (let i = 0; i < 20 && collapsed.height !== before.height; i++) collapsed = await settled();
    expectFitted(collapsed);
  });

  it("fits a site with another extent when it replaces the first", async () => {
    await page.getByRole("button", { name: "Site: other" }).click();
    const a = await settled();
    await keep("other-site");
    expectFitted(a);
    expect(a.water).toBe(0);
  });

  it("shows only the ground, without a scale bar, when no site is open", async () => {
    await page.getByRole("button", { name: "Site: none" }).click();
    const a = await settled();
    expect(a.box).toBeNull();
    expect(await page.locator(".maplibregl-ctrl-scale").count()).toBe(0);
  });

  it("reports no page errors along the way", () => {
    expect(errors).toEqual([]);
  });
});
