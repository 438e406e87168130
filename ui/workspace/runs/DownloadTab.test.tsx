import { cleanup, render, screen } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { RunExport } from "../../core/schemas/projects";
import { installFakeBridge, removeFakeBridge } from "../../core/testing/fakeBridge";
import { DownloadTab } from "./DownloadTab";
import { runDetail } from "./testing";

beforeEach(() => void installFakeBridge());
afterEach(() => {
  cleanup();
  removeFakeBridge();
});

const offer = (kind: RunExport["kind"], sizeBytes = 2048): RunExport => ({ kind, url: `http://127.0.0.1/${kind}`, contentType: "x", sizeBytes });

function rows(exports: RunExport[]): string[] {
  render(
    <Tooltip.Provider>
      <DownloadTab run={runDetail("r1", "DONE", { exportsBlobUrls: exports })} projectName="Site A" generating={false} />
    </Tooltip.Provider>,
  );
  return screen.getAllByRole("button", { name: /^Download / }).map((b) => b.getAttribute("aria-label") ?? "");
}

describe("the Download tab's rows", () => {
  it("lists the bill of quantities rows only when the run offers them", () => {
    expect(rows([offer("kmz"), offer("pdf"), offer("dxf")])).toEqual(["Download KMZ", "Download PDF", "Download DXF"]);
  });

  it("gives the workbook and the CSV a row each, in the same form, with their sizes", () => {
    expect(rows([offer("kmz"), offer("pdf"), offer("dxf"), offer("quantities_xlsx", 9216), offer("quantities_csv", 700)])).toEqual([
      "Download KMZ",
      "Download PDF",
      "Download DXF",
      "Download Bill of quantities (XLSX)",
      "Download Bill of quantities (CSV)",
    ]);
    expect(screen.getByText("9.0 kB")).toBeTruthy();
    expect(screen.getByText("700 B")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Download Bill of quantities (XLSX)" })).toHaveProperty("disabled", false);
  });
});
