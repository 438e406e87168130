import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { WorkspaceStore } from "../workspaceStore";
import { ImportProgressDialog } from "./ImportProgressDialog";
import type { CreateStage } from "./stages";

const showStage = (createStage: CreateStage) => act(() => WorkspaceStore.setState({ createStage }));

describe("import progress dialog", () => {
  afterEach(() => {
    cleanup();
    WorkspaceStore.getState().reset();
  });

  it("labels the steps by state and closes to idle on Cancel", () => {
    render(<ImportProgressDialog />);
    showStage({ kind: "creating" });
    screen.getByText("Uploaded boundary file");
    screen.getByText("Creating your project");
    screen.getByText("Reading boundaries…");
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(WorkspaceStore.getState().createStage).toEqual({ kind: "idle" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows the single message when a validation failure lists nothing", () => {
    render(<ImportProgressDialog />);
    showStage({ kind: "error", failedAt: "parsing", code: "KMZ_VALIDATION_FAILED", kmzValidationFailures: [] });
    screen.getByText("We can't use this KMZ as-is. Open it in Google Earth to check the boundaries.");
    screen.getByRole("button", { name: "Try again" });
  });

  it("lists findings in order, each tagged with its code", () => {
    render(<ImportProgressDialog />);
    showStage({
      kind: "error",
      failedAt: "parsing",
      code: "KMZ_VALIDATION_FAILED",
      kmzValidationFailures: [
        {
          code: "DEGENERATE_POLYGON",
          message: "",
          details: { degenerate_boundaries: [{ boundary: "C", distinct_vertex_count: 2 }] },
        },
        { code: "BRAND_NEW", message: "" },
      ],
    });
    const items = screen.getAllByRole("listitem").filter((li) => li.dataset.code);
    expect(items.map((li) => li.dataset.code)).toEqual(["DEGENERATE_POLYGON", "BRAND_NEW"]);
    screen.getByText("'C' — only 2 distinct corners");
    screen.getByText("This KMZ has an issue we don't recognise yet");
  });
});
