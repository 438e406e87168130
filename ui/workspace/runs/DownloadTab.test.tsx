import { cleanup, render, screen } from "@testing-library/react";
import { Tooltip } from "radix-ui";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { QuantityExport, RunExport } from "../../core/schemas/projects";
import { installFakeBridge, removeFakeBridge } from "../../core/testing/fakeBridge";
import { DownloadTab } from "./DownloadTab";
import { runDetail } from "./testing";

beforeEach(() => void installFakeBridge());
afterEach(() => {
  cleanup();
  removeFakeBridge();
});

const offer = (kind: RunExport["kind"], sizeBytes = 2048): RunExport => ({
  kind,
  url: `http://127.0.0.1/${kind}`,
  contentType: "x",
  sizeBytes,
});
const quantities = (kind: QuantityExport["kind"], sizeBytes: number): QuantityExport => ({
  kind,
  url: `http://127.0.0.1/${kind}`,
  contentType: "x",
  sizeBytes,
});

function rows(exports: RunExport[], quantityExports?: QuantityExport[]): string[] {
  render(
    <Tooltip.Provider>
      <DownloadTab
        run={runDetail("r1", "DONE", { exportsBlobUrls: exports, quantityExportsBlobUrls: quantityExports })}
        projectName="Site A"
        generating={false}
      />
    </Tooltip.Provider>,
  );
  return screen.getAllByRole("button", { name: /^Download / }).map((b) => b.getAttribute("aria-label") ?? "");
}

describe("the Download tab's rows", () => {
  it.each([
    ["a service that sends no bill of quantities", undefined],
    ["an empty bill of quantities list", []],
  ])("lists the bill of quantities rows only when the run offers them: %s", (_, quantityExports) => {
    expect(rows([offer("kmz"), offer("pdf"), offer("dxf")], quantityExports)).toEqual([
      "Download KMZ",
      "Download PDF",
      "Download DXF",
    ]);
  });

  it("gives the workbook and the CSV a row each from the run's bill of quantities list, with their sizes", () => {
    expect(
      rows(
        [offer("kmz"), offer("pdf"), offer("dxf")],
        [quantities("quantities_xlsx", 9216), quantities("quantities_csv", 700)],
      ),
    ).toEqual([
      "Download KMZ",
      "Download PDF",
      "Download DXF",
      "Download Bill of quantities (XLSX)",
      "Download Bill of quantities (CSV)",
    ]);
    expect(screen.getByText("9.0 kB")).toBeTruthy();
    expect(screen.getByText("700 B")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Download Bill of quantities (XLSX)" })).toHaveProperty(
      "disabled",
      false,
    );
  });
});
