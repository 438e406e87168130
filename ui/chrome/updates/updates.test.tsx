import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeBridge, removeFakeBridge, type FakeBridge } from "../../core/testing/fakeBridge";
import { CARD_EXIT_MS } from "./UpdateCards";
import { Updates } from "./Updates";
import { checkForUpdates, useUpdateStore } from "./updateStore";
import { AUTO_CHECK_INTERVAL_MS, runningVersion } from "./updateState";

const HOUR = 3_600_000;
const OFFER = { rid: 7, version: "0.3.5", current_version: "0.3.4", date: "2026-12-15T00:00:00Z", body: "Fixes" };
const MENU_CHECK = "menu:help/check_for_updates";

const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

/** A shell whose check answers `checks` in turn (a value, or an Error to reject) and whose downloads wait. */
function shell(checks: unknown[]) {
  const downloads: { channel: string; answer: ReturnType<typeof deferred<unknown>> }[] = [];
  const bridge: FakeBridge = installFakeBridge({
    "updater.check": () => {
      const next = checks.length > 1 ? checks.shift() : checks[0];
      if (next instanceof Error) throw next.message;
      return next;
    },
    "updater.download": (args) => {
      const answer = deferred<unknown>();
      downloads.push({ channel: String(args?.event), answer });
      return answer.promise;
    },
    "updater.install": () => null,
    "process.restart": () => new Promise(() => {}),
  });
  const last = () => downloads[downloads.length - 1];
  const emit = (payload: unknown) => act(() => bridge.emit(last().channel, payload));
  return {
    bridge,
    downloads,
    started: (length: number | null) => emit({ event: "Started", data: { content_length: length } }),
    progress: (chunk: number) => emit({ event: "Progress", data: { chunk_length: chunk } }),
    finished: () => emit({ event: "Finished" }),
    verified: () =>
      act(async () => {
        last().answer.resolve({ package_rid: 11 });
        await vi.advanceTimersByTimeAsync(0);
      }),
    menuCheck: () =>
      act(async () => {
        bridge.emit(MENU_CHECK, null);
        await vi.advanceTimersByTimeAsync(0);
      }),
  };
}

function show() {
  return render(
    <Tooltip.Provider>
      <Updates />
    </Tooltip.Provider>,
  );
}

/** Lets pending answers arrive and a replaced card finish leaving (CARD_EXIT_MS pass). */
async function settle() {
  await advance(0);
  await advance(CARD_EXIT_MS);
}

async function showAndSettle() {
  const view = show();
  await settle();
  return view;
}

const card = () => document.querySelector(".update-card");
let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2026, 11, 15, 8) });
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  error = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  useUpdateStore.setState({ state: { kind: "idle" }, staged: null, applying: false });
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("update found at start", () => {
  it("checks, downloads with progress, then relaunch installs the package and restarts", async () => {
    const s = shell([OFFER]);
    show();
    expect(screen.getByText("Checking for updates…")).toBeTruthy();
    await settle();
    expect(s.downloads).toHaveLength(1);
    // Each state's card shows the moment it is reached, in place of the one before.
    await s.started(52_428_800);
    expect(screen.getByText("Downloading update…")).toBeTruthy();
    await s.progress(700_000);
    await s.progress(34_003);
    expect(screen.getByText("717 KB / 50.0 MB · 1%")).toBeTruthy();
    await s.finished();
    expect(screen.getByText("v0.3.5")).toBeTruthy();
    await s.verified();
    await settle();
    expect(document.querySelectorAll(".update-card")).toHaveLength(1);

    fireEvent.click(screen.getByRole("button", { name: /Relaunch to update/ }));
    fireEvent.click(screen.getByRole("button", { name: /Relaunch to update/ }));
    await advance(0);
    expect(s.bridge.calls.slice(-2)).toEqual([
      { cmd: "updater.install", args: { rid: 7, packageRid: 11 } },
      { cmd: "process.restart", args: undefined },
    ]);
    expect(s.bridge.callCount("updater.install")).toBe(1);
  });

  it("a manual check while downloading or staged does nothing", async () => {
    const s = shell([OFFER]);
    await showAndSettle();
    await s.started(1000);
    await s.menuCheck();
    await s.finished();
    await s.menuCheck();
    await advance(AUTO_CHECK_INTERVAL_MS);
    expect(s.bridge.callCount("updater.check")).toBe(1);
    expect(s.bridge.callCount("updater.download")).toBe(1);
    expect(useUpdateStore.getState().state).toEqual({ kind: "ready", version: "0.3.5" });
  });

  it("a start event without a total shows the bytes alone", async () => {
    const s = shell([OFFER]);
    await showAndSettle();
    await s.started(null);
    await s.progress(2048);
    await settle();
    expect(card()?.textContent).toBe("Downloading update…2 KB");
  });

  it("an answer that overtakes the channel's events makes the update ready; late events are ignored", async () => {
    const s = shell([OFFER]);
    await showAndSettle();
    await s.started(1000);
    await s.verified();
    await s.progress(500);
    expect(useUpdateStore.getState().state).toEqual({ kind: "ready", version: "0.3.5" });
  });
});

describe("nothing newer", () => {
  it("an automatic check shows nothing after checking; a manual one shows the running version for 4 s", async () => {
    const s = shell([null]);
    await showAndSettle();
    expect(card()).toBeNull();
    expect(useUpdateStore.getState().state.kind).toBe("idle");

    await s.menuCheck();
    await settle();
    expect(screen.getByText("You’re up to date")).toBeTruthy();
    expect(screen.getByText(`v${runningVersion()}`)).toBeTruthy();
    await advance(4000 - CARD_EXIT_MS - 1);
    expect(useUpdateStore.getState().state.kind).toBe("up-to-date");
    await advance(1);
    expect(useUpdateStore.getState().state.kind).toBe("idle");
    await settle();
    expect(card()).toBeNull();
  });

  it("the up-to-date card can be dismissed; a later card is not closed by the old timer", async () => {
    const s = shell([null]);
    await showAndSettle();
    await s.menuCheck();
    await advance(CARD_EXIT_MS);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(useUpdateStore.getState().state.kind).toBe("idle");
    await advance(1000);
    await s.menuCheck();
    await advance(3000);
    expect(useUpdateStore.getState().state.kind).toBe("up-to-date");
  });
});

describe("failures", () => {
  it("a failed install shows the error and drops the offer until a later check downloads it again", async () => {
    const s = shell([OFFER]);
    s.bridge.handlers["updater.install"] = () => {
      throw "install: replace /opt/tessaray: Permission denied";
    };
    await showAndSettle();
    await s.finished();
    await s.verified();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: /Relaunch to update/ }));
    await settle();
    expect(screen.getByText("Update check failed")).toBeTruthy();
    expect(screen.getByText("install: replace /opt/tessaray: Permission denied")).toBeTruthy();
    expect(screen.queryByText("Relaunch to update")).toBeNull();
    expect(useUpdateStore.getState().staged).toBeNull();
    expect(s.bridge.callCount("process.restart")).toBe(0);
    expect(error).toHaveBeenCalledWith(
      "[updater] install/relaunch failed:",
      "install: replace /opt/tessaray: Permission denied",
    );

    await s.menuCheck();
    expect(s.bridge.callCount("updater.download")).toBe(2);
  });

  it("a package that does not verify ends in the error card and drops the offer", async () => {
    const s = shell([OFFER]);
    await showAndSettle();
    await s.started(10);
    await act(async () => {
      s.downloads[0].answer.reject("verify package: signature does not match");
    });
    await settle();
    expect(screen.getByText("verify package: signature does not match")).toBeTruthy();
    expect(useUpdateStore.getState().staged).toBeNull();
    expect(warn).toHaveBeenCalledWith("[updater] download failed:", "verify package: signature does not match");
  });

  it("with the network down at start the error stays and 24 h stay quiet; a manual check always runs", async () => {
    const s = shell([new Error("check: fetch manifest: Connection refused")]);
    await showAndSettle();
    expect(screen.getByText("check: fetch manifest: Connection refused")).toBeTruthy();
    expect(warn).toHaveBeenCalledWith("[updater] check failed:", "check: fetch manifest: Connection refused");

    await advance(24 * HOUR - CARD_EXIT_MS - 1);
    expect(s.bridge.callCount("updater.check")).toBe(1);
    expect(screen.getByText("Update check failed")).toBeTruthy();
    await advance(1);
    expect(s.bridge.callCount("updater.check")).toBe(2);

    await s.menuCheck();
    expect(s.bridge.callCount("updater.check")).toBe(3);
    // That failure starts its own quiet period: the next automatic check is skipped.
    await advance(4 * HOUR);
    expect(s.bridge.callCount("updater.check")).toBe(3);
  });

  it("dismissing the error ends the quiet period: the next four-hourly check runs", async () => {
    const s = shell([new Error("check: offline"), null]);
    await showAndSettle();
    await advance(4 * HOUR);
    expect(s.bridge.callCount("updater.check")).toBe(1);

    fireEvent.click(screen.getByRole("button", { name: "Dismiss update error" }));
    await settle();
    expect(card()).toBeNull();
    expect(s.bridge.callCount("updater.check")).toBe(1);
    await advance(4 * HOUR - 2 * CARD_EXIT_MS);
    expect(s.bridge.callCount("updater.check")).toBe(2);
    expect(useUpdateStore.getState().state.kind).toBe("idle");
  });
});

describe("schedule", () => {
  it("checks once per showing of the window, every 4 hours, and stops when it goes away", async () => {
    const s = shell([null]);
    const view = await showAndSettle();
    view.rerender(
      <Tooltip.Provider>
        <Updates />
      </Tooltip.Provider>,
    );
    await advance(4 * HOUR - CARD_EXIT_MS - 1);
    expect(s.bridge.callCount("updater.check")).toBe(1);
    await advance(1);
    expect(s.bridge.callCount("updater.check")).toBe(2);

    view.unmount();
    await advance(8 * HOUR);
    await s.menuCheck();
    expect(s.bridge.callCount("updater.check")).toBe(2);

    await showAndSettle();
    expect(s.bridge.callCount("updater.check")).toBe(3);
  });

  it("does nothing outside the shell", async () => {
    const view = show();
    await advance(8 * HOUR);
    await act(() => checkForUpdates(true));
    expect(view.container.innerHTML).toBe("");
    expect(useUpdateStore.getState().state.kind).toBe("idle");
  });
});
