// The keyboard and the clipboard, in both engines (Chromium on the browser host and the real
// WebKitGTK window): engines differ in which elements Tab reaches, in when a focus ring shows
// (:focus-visible) and in whether a page may write the clipboard. The About dialog (Help ▸ About)
// has a close button, its facts and "Copy debug info": Tab must stay inside the open dialog and go
// round its stops in order, each stop showing the focus ring, Shift+Tab must go back, Escape must
// close it; "Copy debug info" must put the line on the system clipboard, where another program
// (xclip, in the window's display) reads it back.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type Engine, startSignedInUi, type UiSession } from "./support/engines";
import type { Ui } from "./support/ui";

const engines: Engine[] = ["chromium", "webkitgtk"];
const ABOUT = "menu:help/about";

interface Stop {
  name: string;
  insideDialog: boolean;
  focusVisible: boolean;
  ring: boolean;
}

/** What has the focus now: its name, whether it is inside the open dialog and shows the ring. */
const focused = `() => {
  const el = document.activeElement;
  const dialog = document.querySelector('[role="dialog"]');
  const style = getComputedStyle(el);
  return {
    name: el.getAttribute("aria-label") || el.textContent.trim(),
    insideDialog: !!dialog && dialog.contains(el),
    focusVisible: el.matches(":focus-visible"),
    ring: (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none",
  };
}`;

describe.each(engines)("keyboard focus and the clipboard (%s)", (engine) => {
  let session: UiSession | undefined;
  let ui: Ui;

  beforeAll(async () => {
    session = await startSignedInUi(engine);
    ui = session.ui;
  });

  afterAll(async () => {
    await session?.stop();
  });

  const openAbout = async () => {
    // The Help menu's item sends this event to the page (WebDriver cannot reach the GTK menu bar).
    await ui.evaluate(`() => window.__TESSARAY__.__dispatch(${JSON.stringify(ABOUT)}, null)`);
    await ui.role("dialog", "Tessaray").waitFor();
  };

  /** Presses `key` until the focus comes back to where the first press took it; returns the stops. */
  async function round(key: "Tab" | "Shift+Tab"): Promise<Stop[]> {
    const stops: Stop[] = [];
    for (let i = 0; i < 8; i++) {
      await ui.press(key);
      const stop = await ui.evaluate<Stop>(focused);
      if (stops.length && stop.name === stops[0]!.name) return stops;
      stops.push(stop);
    }
    throw new Error(`${key} did not come round within 8 presses: ${stops.map((s) => s.name).join(", ")}`);
  }

  it("Tab goes round the About dialog's stops inside it, each with the focus ring; Shift+Tab goes back", async () => {
    await openAbout();
    const forward = await round("Tab");
    const names = forward.map((s) => s.name);
    expect(names).toEqual(expect.arrayContaining(["Close", "Copy debug info to clipboard"]));
    expect(new Set(names).size).toBe(names.length);
    for (const stop of forward)
      expect(stop, stop.name).toMatchObject({ insideDialog: true, focusVisible: true, ring: true });

    // From the first stop again, Shift+Tab visits the same stops the other way round.
    const backward = await round("Shift+Tab");
    expect(backward.map((s) => s.name)).toEqual([...names].reverse());

    await ui.press("Escape");
    await ui.role("dialog", "Tessaray").waitFor({ state: "gone" });
  });

  it("“Copy debug info” puts the debug line on the system clipboard", async () => {
    await openAbout();
    const copy = ui.role("button", "Copy debug info to clipboard");
    await copy.click();
    await copy.withText("Copied").waitFor({ timeout: 5_000 });
    const line = await session!.readClipboard();
    const version = (await ui.css(".about__version").textContent()).replace(/^Version /, "");
    expect(line).toMatch(/^Tessaray v/);
    expect(line).toContain(version);
    // The build and the platform, as the dialog shows them.
    const facts = await ui.css(".about__facts .mono").texts();
    expect(facts).toHaveLength(2);
    for (const fact of facts) expect(line).toContain(fact);
    await ui.press("Escape");
    await ui.role("dialog", "Tessaray").waitFor({ state: "gone" });
  });
});
