// Updating the program end to end, in both engines (Chromium on the browser host, and the real
// WebKitGTK window, whose relaunch replaces the GTK program under the driver). A release of the
// next patch version is published on the local cloud's release host, its package signed by the real
// `minisign` with a key made for this run; tessaray runs from a copy of the built executable, so
// the install may replace it, with the public key pointed at that release. At sign-in it finds the
// release, shows the download's progress and offers "Relaunch to update"; choosing it puts the
// published program in place of the copy and restarts as it, still signed in. Then, against a
// release host whose newest release is the running version, the Help menu's check reports "You’re
// up to date" (Chromium only: the same card the window has already shown, brought up by the same
// menu event). Screenshots land in .e2e-tmp/update/.
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { gzipSync } from "node:zlib";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { freshContext } from "./support/chromium";
import { type Cloud, cloudBin, startCloud } from "./support/cloud";
import { PROCESS_MS } from "./support/deadline";
import { type Engine, startSignedInUi, type UiSession } from "./support/engines";
import { startTessarayWithScriptedBrowser } from "./support/session";
import { type Tessaray, tessarayBin, tessarayNextVersionBin } from "./support/tessaray";
import type { Ui } from "./support/ui";

const repo = resolve(import.meta.dirname, "..");
const shots = join(repo, ".e2e-tmp", "update");
const settings = JSON.parse(readFileSync(join(repo, "settings/tessaray.json"), "utf8"));
const running: string = settings.version;
// The published release: the program built to report the next patch version, since an install
// checks that the new program reports the version it was offered as.
const OFFERED = running.replace(/(\d+)$/, (patch) => String(Number(patch) + 1));
const TARGET = "linux-x86_64";
const MENU_CHECK = "menu:help/check_for_updates";
const engines: Engine[] = ["chromium", "webkitgtk"];

/** Packs `program` as a release package (gzip) with `key.sec` in `work`; returns the paths. */
function pack(work: string, program: Buffer, name: string) {
  const pkg = join(work, `${name}.gz`);
  writeFileSync(pkg, gzipSync(program, { level: 9 }));
  execFileSync("minisign", ["-S", "-s", join(work, "key.sec"), "-m", pkg, "-t", `tessaray ${name}`], {
    timeout: PROCESS_MS,
  });
  return { pkg, sig: `${pkg}.minisig` };
}

function publish(work: string, dataDir: string, version: string, program: Buffer) {
  const { pkg, sig } = pack(work, program, `tessaray-${version}`);
  execFileSync(
    cloudBin(),
    [
      "release",
      "publish",
      "--data",
      dataDir,
      "--version",
      version,
      "--notes",
      `Tessaray ${version}`,
      "--target",
      TARGET,
      "--package",
      pkg,
      "--signature",
      sig,
    ],
    { timeout: PROCESS_MS },
  );
}

/** The children of process `pid` that have ended and that nobody has waited for (zombies). */
function zombieChildren(pid: number): string[] {
  const zombies: string[] = [];
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const children = readFileSync(`/proc/${pid}/task/${task}/children`, "utf8").split(" ").filter(Boolean);
    for (const child of children) {
      let stat = "";
      try {
        stat = readFileSync(`/proc/${child}/stat`, "utf8");
      } catch {
        continue; // gone meanwhile
      }
      const end = stat.lastIndexOf(")");
      if (stat[end + 2] === "Z") zombies.push(`${child} ${stat.slice(stat.indexOf("(") + 1, end)}`);
    }
  }
  return zombies;
}

// Runs in the page: notes every update card's title and second line as they appear, so that a card
// shown only briefly (a quick download) is still seen. Set up on the sign-in screen, before the
// check that signing in starts.
const recordCards = `() => {
  window.__cards = [];
  new MutationObserver(() => {
    for (const card of document.querySelectorAll(".update-card:not(.update-card--leaving)")) {
      const text = [...card.querySelectorAll(".update-card__title, .update-card__detail")]
        .map((e) => e.textContent)
        .join(" | ");
      if (window.__cards[window.__cards.length - 1] !== text) window.__cards.push(text);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}`;

const seenCards = (ui: Ui) => ui.evaluate<string[]>("() => window.__cards");
const emitMenu = (p: Page, event: string) =>
  p.evaluate(
    (e) =>
      (
        window as unknown as {
          __TESSARAY__: { __dispatch(n: string, v: unknown): void };
        }
      ).__TESSARAY__.__dispatch(e, null),
    event,
  );

describe.each(engines)("updating the program from the release host (%s)", (engine) => {
  let work: string;
  let bin: string;
  let published: Buffer;
  let publicKey: string;
  let session: UiSession | undefined;
  let ui: Ui;
  let quietCloud: Cloud | undefined;
  let second: Tessaray | undefined;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    work = mkdtempSync(join(tmpdir(), "tessaray-update-"));
    bin = join(work, "bin", "tessaray");
    mkdirSync(join(work, "bin"));
    copyFileSync(tessarayBin, bin);
    chmodSync(bin, 0o755);
    // The published program: the build that reports the offered version, with a few bytes after
    // its end (which the loader ignores), so that the file the install leaves can be told from the
    // copy it replaces.
    published = Buffer.concat([readFileSync(tessarayNextVersionBin), Buffer.from(`\ntessaray ${OFFERED} release\n`)]);
    execFileSync("minisign", ["-G", "-W", "-p", join(work, "key.pub"), "-s", join(work, "key.sec")], {
      timeout: PROCESS_MS,
    });
    publicKey = readFileSync(join(work, "key.pub")).toString("base64");

    session = await startSignedInUi(engine, {
      bin,
      // No endpoint given: the updater's default moves with the cloud the program is pointed at.
      env: { TESSARAY_UPDATE_PUBKEY: publicKey },
      prepareCloud: (data) => publish(work, data, OFFERED, published),
      beforeSignIn: (u) => u.evaluate(recordCards),
    });
    ui = session.ui;
  });

  afterAll(async () => {
    await second?.stop();
    await quietCloud?.stop();
    await session?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it("finds the published release at sign-in and downloads it with its progress", async () => {
    const relaunch = ui.role("button", /Relaunch to update/);
    await relaunch.waitFor({ timeout: 60_000 });
    expect(await relaunch.textContent()).toContain(`v${OFFERED}`);
    const cards = await seenCards(ui);
    const titles = cards.map((c) => c.split(" | ")[0]);
    expect(titles[0]).toBe("Checking for updates…");
    expect(titles).toContain("Downloading update…");
    expect(titles.indexOf("Downloading update…")).toBeLessThan(titles.indexOf("Relaunch to update"));
    for (const card of cards.filter((c) => c.startsWith("Downloading update…"))) {
      expect(card).toMatch(/^Downloading update… \| (\d+ B|\d+ KB|\d+\.\d MB) \/ \d+\.\d MB · \d{1,3}%$/);
    }

    // Bottom-left, 20 px from the edges, 280 to 420 px wide, once its entrance has ended.
    const bottomOf = "(el) => el.getBoundingClientRect().bottom";
    const place = await relaunch.evaluateElement<{
      x: number;
      bottom: number;
      width: number;
      viewport: number;
    }>(
      `async (el) => {
        await Promise.all(el.getAnimations().map((a) => a.finished));
        const box = el.getBoundingClientRect();
        return { x: box.x, bottom: box.bottom, width: box.width, viewport: window.innerHeight };
      }`,
    );
    expect(place.x).toBeCloseTo(20, 0);
    expect(place.viewport - place.bottom).toBeCloseTo(20, 0);
    expect(place.width).toBeGreaterThanOrEqual(280);
    expect(place.width).toBeLessThanOrEqual(420);
    const top = await relaunch.evaluateElement<number>("(el) => el.getBoundingClientRect().top");
    // The home navigation lifts its last entry, "Support", above the card.
    const support = ui.role("navigation", "Home").role("button", "Support");
    await expect
      .poll(() => support.evaluateElement<number>(bottomOf), {
        timeout: 5_000,
      })
      .toBeLessThanOrEqual(top);
    await ui.screenshot(join(shots, `relaunch-${engine}.png`));
  });

  it("relaunching installs the published program and restarts as it, still signed in", async () => {
    const shellVersion = () =>
      ui.evaluate<string>("async () => (await window.__TESSARAY__.invoke('get_client_info')).version");
    expect(await shellVersion()).toBe(running);
    const pid = session!.pid();
    const restarted = session!.restarted(60_000);
    await ui.role("button", /Relaunch to update/).click();
    ui = await restarted;

    expect(readFileSync(bin).equals(published)).toBe(true);
    // The same process, now running the file at the copy's path.
    expect(session!.pid()).toBe(pid);
    expect(readlinkSync(`/proc/${pid}/exe`)).toBe(bin);

    // The restarted program shows the window again, still signed in, and reports its own version.
    await ui.role("button", "Account menu").waitFor({ timeout: 60_000 });
    expect(await shellVersion()).toBe(OFFERED);
    // The helper processes the replaced program started (the window's web and network processes)
    // end with it and are reaped, not left as zombies.
    await expect.poll(() => zombieChildren(pid), { timeout: 10_000 }).toEqual([]);
  });

  it.runIf(engine === "chromium")("a manual check with nothing newer reports the running version", async () => {
    // A release host whose newest release is the version the program now runs (the installed one).
    quietCloud = await startCloud({ dataDir: join(work, "quiet-cloud") });
    publish(work, join(work, "quiet-cloud"), OFFERED, published);
    second = await startTessarayWithScriptedBrowser(
      work,
      session!.cloudUrl,
      session!.account,
      {
        TESSARAY_UPDATE_ENDPOINT: `${quietCloud.baseUrl}/releases/latest.json`,
        TESSARAY_UPDATE_PUBKEY: publicKey,
      },
      bin,
    );
    const context = await freshContext(session!.page!.context().browser()!, { viewport: { width: 1280, height: 800 } });
    const quiet = await context.newPage();
    await quiet.addInitScript(`(${recordCards})()`);
    await quiet.goto(second.pageUrl);
    await quiet.getByRole("button", { name: "Sign in" }).click();
    await quiet.getByRole("button", { name: "Account menu" }).waitFor({ timeout: 60_000 });

    // The automatic check at sign-in finds nothing newer and leaves no card.
    await quiet.waitForFunction(() => (window as unknown as { __cards: string[] }).__cards.length > 0, null, {
      timeout: 30_000,
    });
    await quiet.locator(".update-card").waitFor({ state: "detached", timeout: 30_000 });
    expect(await quiet.evaluate(() => (window as unknown as { __cards: string[] }).__cards)).toEqual([
      "Checking for updates…",
    ]);

    await emitMenu(quiet, MENU_CHECK);
    const card = quiet.getByText("You’re up to date");
    await card.waitFor({ timeout: 30_000 });
    // The card names the page's own build version; the next-version program embeds the same page.
    await quiet.getByText(`v${running}`, { exact: true }).waitFor();
    await quiet.screenshot({ path: join(shots, "up-to-date.png") });
    // It closes by itself after 4 s.
    await card.waitFor({ state: "detached", timeout: 10_000 });
  });
});
