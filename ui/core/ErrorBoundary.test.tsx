import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

afterEach(cleanup);

it("replaces the window with the recovery panel, and Try again renders the tree again", () => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => {});
  let fail = true;
  function Flaky() {
    if (fail) throw new Error("layer id clash");
    return <p>recovered</p>;
  }
  render(
    <ErrorBoundary>
      <Flaky />
    </ErrorBoundary>,
  );
  const panel = screen.getByRole("alertdialog");
  expect(panel.textContent).toContain("Something went wrong");
  expect(panel.textContent).toContain("layer id clash");
  expect(logged).toHaveBeenCalledWith("[ErrorBoundary] caught:", expect.any(Error));
  fail = false;
  fireEvent.click(screen.getByRole("button", { name: "Try again" }));
  expect(screen.getByText("recovered")).toBeTruthy();
  logged.mockRestore();
});

it("shows Unknown error for a thrown value without a message", () => {
  const logged = vi.spyOn(console, "error").mockImplementation(() => {});
  function Bad(): never {
    throw "text";
  }
  render(
    <ErrorBoundary>
      <Bad />
    </ErrorBoundary>,
  );
  expect(screen.getByText("Unknown error")).toBeTruthy();
  logged.mockRestore();
});
