// Updating the program end to end. A release of the next patch version is published on the local cloud's release host,
// its package signed by the real `minisign` with a key made for this run; tessaray (browser host)
// runs from a copy of the built executable, so the install may replace it, with the update endpoint
// and public key pointed at that release. At sign-in it finds the release, shows the download's
// progress and offers "Relaunch to update"; choosing it puts the published program in place of the
// copy and restarts as it. Then, against a release host whose newest release is the running version,
// the Help menu's check reports "You’re up to date". Screenshots land in .e2e-tmp/update/.
import { execFileSync } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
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
import { startSignedInSession, startTessarayWithScriptedBrowser, type SignedInSession } from "./support/session";
import { type Tessaray, tessarayBin, tessarayNextVersionBin } from "./support/tessaray";

const repo = resolve(import.meta.dirname, "..");
const shots = join(repo, ".e2e-tmp", "update");
const settings = JSON.parse(readFileSync(join(repo, "settings/tessaray.json"), "utf8"));
const running: string = settings.version;
// The published release: the program built to report the next patch version, since an install
// checks that the new program reports the version it was offered as.
const OFFERED = running.replace(/(\d+)$/, (patch) => String(Number(patch) + 1));
const TARGET = "linux-x86_64";
const MENU_CHECK = "menu:help/check_for_updates";

let work: string;
let bin: string;
let published: Buffer;
let publicKey: string;
let session: SignedInSession | undefined;
let page: Page;
let quietCloud: Cloud | undefined;
let second: Tessaray | undefined;

/** Packs `program` as a release package (gzip) and signs it with the test key; returns the paths. */
function pack(program: Buffer, name: string) {
  const pkg = join(work, `${name}.gz`);
  writeFileSync(pkg, gzipSync(program, { level: 9 }));
  execFileSync("minisign", ["-S", "-s", join(work, "key.sec"), "-m", pkg, "-t", `tessaray ${name}`], {
    timeout: PROCESS_MS,
  });
  return { pkg, sig: `${pkg}.minisig` };
}

function publish(dataDir: string, version: string, program: Buffer) {
  const { pkg, sig } = pack(program, `tessaray-${version}`);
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

// Runs before the page's scripts: notes every update card's title and second line as they appear,
// so that a card shown only briefly (a quick download) is still seen.
function recordCards() {
  const w = window as unknown as { __cards: string[] };
  w.__cards = [];
  new MutationObserver(() => {
    for (const card of document.querySelectorAll(".update-card:not(.update-card--leaving)")) {
      const text = [...card.querySelectorAll(".update-card__title, .update-card__detail")]
        .map((e) => e.textContent)
        .join(" | ");
      if (w.__cards[w.__cards.length - 1] !== text) w.__cards.push(text);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

const seenCards = (p: Page) => p.evaluate(() => (window as unknown as { __cards: string[] }).__cards);
const emitMenu = (p: Page, event: string) =>
  p.evaluate(
    (e) =>
      (window as unknown as { __TESSARAY__: { __dispatch(n: string, v: unknown): void } }).__TESSARAY__.__dispatch(
        e,
        null,
      ),
    event,
  );

beforeAll(async () => {
  mkdirSync(shots, { recursive: true });
  work = mkdtempSync(join(tmpdir(), "tessaray-update-"));
  bin = join(work, "bin", "tessaray");
  mkdirSync(join(work, "bin"));
  copyFileSync(tessarayBin, bin);
  chmodSync(bin, 0o755);
  // The published program: the build that reports the offered version, with a few bytes after its
  // end (which the loader ignores), so that the file the install leaves can be told from the copy
  // it replaces.
  published = Buffer.concat([readFileSync(tessarayNextVersionBin), Buffer.from(`\ntessaray ${OFFERED} release\n`)]);
  execFileSync("minisign", ["-G", "-W", "-p", join(work, "key.pub"), "-s", join(work, "key.sec")], {
    timeout: PROCESS_MS,
  });
  publicKey = readFileSync(join(work, "key.pub")).toString("base64");

  session = await startSignedInSession({
    bin,
    // No endpoint given: the updater's default moves with the cloud the program is pointed at.
    env: { TESSARAY_UPDATE_PUBKEY: publicKey },
    prepareCloud: (data) => publish(data, OFFERED, published),
    beforeOpen: async (p) => void (await p.addInitScript(recordCards)),
  });
  page = session.page;
});

afterAll(async () => {
  await second?.stop();
  await quietCloud?.stop();
  await session?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

describe("updating the program from the release host", () => {
  it("finds the published release at sign-in and downloads it with its progress", async () => {
    const relaunch = page.getByRole("button", { name: /Relaunch to update/ });
    await relaunch.waitFor({ timeout: 60_000 });
    expect(await relaunch.textContent()).toContain(`v${OFFERED}`);
    const cards = await seenCards(page);
    const titles = cards.map((c) => c.split(" | ")[0]);
    expect(titles[0]).toBe("Checking for updates…");
    expect(titles).toContain("Downloading update…");
    expect(titles.indexOf("Downloading update…")).toBeLessThan(titles.indexOf("Relaunch to update"));
    for (const card of cards.filter((c) => c.startsWith("Downloading update…"))) {
      expect(card).toMatch(/^Downloading update… \| (\d+ B|\d+ KB|\d+\.\d MB) \/ \d+\.\d MB · \d{1,3}%$/);
    }

    // Bottom-left, 20 px from the edges, 280 to 420 px wide, once its entrance has ended.
    await relaunch.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
    const box = (await relaunch.boundingBox())!;
    const viewport = page.viewportSize()!;
    expect(box.x).toBeCloseTo(20, 0);
    expect(viewport.height - (box.y + box.height)).toBeCloseTo(20, 0);
    expect(box.width).toBeGreaterThanOrEqual(280);
    expect(box.width).toBeLessThanOrEqual(420);
    // The home navigation lifts its last entry, "Support", above the card.
    const support = page.getByRole("navigation", { name: "Home" }).getByRole("button", { name: "Support" });
    await expect
      .poll(
        async () => {
          const entry = (await support.boundingBox())!;
          return entry.y + entry.height;
        },
        { timeout: 5_000 },
      )
      .toBeLessThanOrEqual(box.y);
    await page.screenshot({ path: join(shots, "relaunch.png") });
  });

  it("relaunching installs the published program and restarts as it", async () => {
    const shell = session!.shell;
    const restarted = shell.nextPageAddress(60_000);
    await page.getByRole("button", { name: /Relaunch to update/ }).click();
    const address = await restarted;

    expect(readFileSync(bin).equals(published)).toBe(true);
    // The same process, now running the file at the copy's path.
    expect(readlinkSync(`/proc/${shell.process.pid}/exe`)).toBe(bin);

    // The restarted program serves the window again, still signed in.
    await page.goto(address.pageUrl);
    await page.getByRole("button", { name: "Account menu" }).waitFor({ timeout: 60_000 });
  });

  it("a manual check with nothing newer reports the running version", async () => {
    // A release host whose newest release is the version the program now runs (the installed one).
    quietCloud = await startCloud({ dataDir: join(work, "quiet-cloud") });
    publish(join(work, "quiet-cloud"), OFFERED, published);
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
    const context = await freshContext(session!.browser.browser, { viewport: { width: 1280, height: 800 } });
    const quiet = await context.newPage();
    await quiet.addInitScript(recordCards);
    await quiet.goto(second.pageUrl);
    await quiet.getByRole("button", { name: "Sign in" }).click();
    await quiet.getByRole("button", { name: "Account menu" }).waitFor({ timeout: 60_000 });

    // The automatic check at sign-in finds nothing newer and leaves no card.
    await quiet.waitForFunction(() => (window as unknown as { __cards: string[] }).__cards.length > 0, null, {
      timeout: 30_000,
    });
    await quiet.locator(".update-card").waitFor({ state: "detached", timeout: 30_000 });
    expect(await seenCards(quiet)).toEqual(["Checking for updates…"]);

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
