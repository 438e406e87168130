// The layout parameter form on a keystroke. Goal: validating the whole form (both tabs) takes
// under 2 ms. "validation" is what every keystroke pays for checking: the form's resolver and the
// status store's check, over the whole object. "keystroke" adds React: the typed field's update,
// its error text and the status store, committed in jsdom.
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterAll, bench, describe } from "vitest";
import { defaultLayoutParams } from "../../ui/workspace/params/layoutParams";
import { isValidLayoutParams, layoutParamsResolver } from "../../ui/workspace/params/resolver";
import { renderInspector } from "../../ui/workspace/params/testing";

globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

const resolverOptions = { fields: {}, shouldUseNativeValidation: false } as Parameters<typeof layoutParamsResolver>[2];

describe("layout parameter form, one keystroke", () => {
  const valid = defaultLayoutParams();
  const invalid = {
    ...defaultLayoutParams(),
    perimeter_road_width: 700,
    table: { ...valid.table, rows_per_table: 2.5 },
  };

  bench("validation of the whole form, valid values (goal < 2 ms)", async () => {
    await layoutParamsResolver(valid, undefined, resolverOptions);
    isValidLayoutParams(valid);
  });

  bench("validation of the whole form, two invalid members (goal < 2 ms)", async () => {
    await layoutParamsResolver(invalid, undefined, resolverOptions);
    isValidLayoutParams(invalid);
  });

  renderInspector("bench");
  fireEvent.click(screen.getByRole("button", { name: "Expand Site" }));
  const input = screen.getByLabelText("Perimeter road width") as HTMLInputElement;
  const typed = ["6", "60", "6"];
  let k = 0;
  afterAll(() => cleanup());

  bench(
    "keystroke in a field → validated and rendered",
    async () => {
      k = (k + 1) % typed.length;
      await act(async () => {
        fireEvent.change(input, { target: { value: typed[k] } });
      });
    },
    { time: 3000, warmupIterations: 20 },
  );
});
