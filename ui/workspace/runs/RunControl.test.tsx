import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import "../../core/testing/setupWire";
import { DEFAULT_INSPECTOR_RUN_BINDING, registerInspectorRunBinding } from "../params/inspectorBinding";
import { INITIAL_LAYOUT_FORM_STATUS, useLayoutFormStatus } from "../params/layoutFormStatus";
import { defaultLayoutParams } from "../params/layoutParams";
import { setWorkspaceContext } from "../context";
import { ProjectTabsStore } from "../projectTabsStore";
import { useGenerationStore } from "./generate";
import { useSelectedRunsStore } from "./selectedRun";
import { at, cloudFetch, fakeCloud, renderRunControl, runDetail } from "./testing";

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollIntoView ??= () => {};
});

afterEach(() => {
  cleanup();
  registerInspectorRunBinding(DEFAULT_INSPECTOR_RUN_BINDING);
  useLayoutFormStatus.setState(INITIAL_LAYOUT_FORM_STATUS);
  useGenerationStore.setState({ pending: {}, failures: {} });
  useSelectedRunsStore.setState({ byProject: {} });
  ProjectTabsStore.getState().reset();
  setWorkspaceContext(null);
  localStorage.clear();
});

const button = (name: string | RegExp) => screen.getByRole("button", { name });
const creates = (cloud: ReturnType<typeof fakeCloud>) =>
  cloud.requests.filter((r) => r.method === "POST" && r.path.endsWith("/runs"));

describe("Generate and the run control", () => {
  it("creates a run with the validated params, retrying a 503 with the same key, then selects and follows it", async () => {
    const cloud = fakeCloud();
    const queued = runDetail("r1", "RUNNING", {
      slices: [
        { id: "s0", plotIndex: 0, status: "RUNNING", thumbnailBlobUrl: null, startedAt: at(0), completedAt: null },
      ],
    });
    cloud.createAnswers.push(503, queued);
    renderRunControl(cloud);
    fireEvent.click(await screen.findByRole("button", { name: "Generate layout" }));
    await screen.findByText("Generating layout — 0 of 1 boundary done", {}, { timeout: 3000 });
    const bodies = creates(cloud).map((r) => r.body as Record<string, unknown>);
    expect(bodies).toHaveLength(2);
    expect(bodies[0].idempotencyKey).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(bodies[1].idempotencyKey).toBe(bodies[0].idempotencyKey);
    expect(bodies[0].name).toMatch(/^Layout @ \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(bodies[0].params).toEqual(defaultLayoutParams());
    expect(bodies[0].inputsSnapshot).toEqual(bodies[0].params);
    expect(localStorage.getItem("tessaray.project.p1.selected-run-id")).toBe('"r1"');
    expect(screen.getByText("Plot 1")).toBeTruthy();
    expect(button("Cancel")).toHaveProperty("disabled", false);
    // The form is disabled while the run is in progress.
    expect(screen.getByRole("group")).toHaveProperty("disabled", true);
  });

  it("a 422 fails at once and keeps the failure for the canvas panel", async () => {
    const cloud = fakeCloud();
    cloud.createAnswers.push(422);
    renderRunControl(cloud);
    fireEvent.click(await screen.findByRole("button", { name: "Generate layout" }));
    await waitFor(() => expect(useGenerationStore.getState().failures.p1?.message).toBe("failed 422"));
    expect(creates(cloud)).toHaveLength(1);
    expect(button("Generate layout")).toHaveProperty("disabled", false);
  });

  it("does not select the new run when another project's tab became active meanwhile", async () => {
    const cloud = fakeCloud([runDetail("r0", "DONE")]);
    cloud.createAnswers.push(runDetail("r1", "QUEUED", { createdAt: at(100) }));
    renderRunControl(cloud);
    const generate = await screen.findByRole("button", { name: "Generate layout again" });
    act(() => void ProjectTabsStore.getState().openTab("p2", "Other"));
    fireEvent.click(generate);
    await waitFor(() => expect(creates(cloud)).toHaveLength(1));
    await waitFor(() => expect(useGenerationStore.getState().pending.p1).toBe(false));
    expect(useSelectedRunsStore.getState().byProject.p1).toBe("r0");
  });

  it("while stitching, Cancel is disabled; otherwise it asks and then cancels the run", async () => {
    const slice = (status: string, i: number) => ({
      id: `s${i}`,
      plotIndex: i,
      status,
      thumbnailBlobUrl: null,
      startedAt: at(0),
      completedAt: status === "DONE" ? at(5) : null,
    });
    const stitching = fakeCloud([runDetail("r1", "RUNNING", { slices: [slice("DONE", 0)] })]);
    renderRunControl(stitching);
    await screen.findAllByText("Stitching results…");
    expect(button("Cancel")).toHaveProperty("disabled", true);
    cleanup();

    const cloud = fakeCloud([runDetail("r2", "RUNNING", { slices: [slice("DONE", 0), slice("RUNNING", 1)] })]);
    renderRunControl(cloud);
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    expect(screen.getByText("You'll lose work in progress.")).toBeTruthy();
    fireEvent.click(button("Keep running"));
    expect(cloud.requests.some((r) => r.path.endsWith("/cancel"))).toBe(false);
    fireEvent.click(button("Cancel"));
    fireEvent.click(button("Cancel generation"));
    await screen.findByText("Cancelled — 1 of 2 done before stop");
    fireEvent.click(button("Expand run details"));
    expect(screen.getByText("interrupted")).toBeTruthy();
    expect(button("Generate layout again")).toBeTruthy();
  });

  it.each([
    [
      "a finished run",
      [
        runDetail("r1", "DONE", {
          slices: [
            { id: "s", plotIndex: 0, status: "DONE", thumbnailBlobUrl: null, startedAt: at(0), completedAt: at(5) },
          ],
        }),
      ],
      1,
      false,
      ["All 1 boundary done in 5s", "Generate layout again"],
    ],
    [
      "no run, cable calc over three boundaries",
      [],
      3,
      true,
      ["Multi-plot cable calc — 3 boundaries. Estimated 2–4 min.", "Generate layout"],
    ],
  ] as const)("idle with %s", async (_, runs, boundaries, cableCalc, texts) => {
    renderRunControl(fakeCloud([...runs], boundaries));
    if (cableCalc) act(() => useLayoutFormStatus.setState({ enableCableCalc: true }));
    for (const text of texts) await screen.findByText(text);
    expect(button("Reset all inputs")).toBeTruthy();
  });

  it("a run whose polling stopped on a failure does not hold Generate, and can be checked again", async () => {
    const running = runDetail("r1", "RUNNING", {
      slices: [
        { id: "s0", plotIndex: 0, status: "RUNNING", thumbnailBlobUrl: null, startedAt: at(0), completedAt: null },
      ],
    });
    const cloud = fakeCloud([running]);
    const answer = cloudFetch(cloud);
    let reachable = false;
    renderRunControl(cloud, async (input, init) => {
      if (!reachable && String(input).endsWith("/runs/r1"))
        return new Response(JSON.stringify({ success: false, error: { code: "GONE", message: "no such run here" } }), {
          status: 404,
        });
      return answer(input, init);
    });
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain("Couldn’t follow this run: no such run here");
    expect(button("Generate layout")).toHaveProperty("disabled", false);
    expect(screen.getByRole("group")).toHaveProperty("disabled", false);

    reachable = true;
    cloud.runs.set("r1", {
      ...running,
      status: "DONE",
      allSlicesCompletedAt: at(5),
      slices: [{ ...running.slices[0]!, status: "DONE", completedAt: at(5) }],
    });
    fireEvent.click(button("Check again"));
    await screen.findByText("All 1 boundary done in 5s");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("form errors disable Generate with the hint", async () => {
    renderRunControl(fakeCloud());
    await screen.findByRole("button", { name: "Generate layout" });
    act(() => useLayoutFormStatus.setState({ hasErrors: true }));
    expect(button("Generate layout")).toHaveProperty("disabled", true);
    expect(screen.getByText("Fix the validation errors above before generating.")).toBeTruthy();
  });
});
