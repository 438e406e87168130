import { describe, expect, it } from "vitest";
import { inNextTask } from "../../core/nextTask";
import { SourceDataQueue } from "./sourceDataQueue";

/** A queue whose tasks run only when the test says so. */
function setup(apply: (id: string, data: number) => void = () => {}) {
  const applied: [string, number][] = [];
  const tasks: (() => void)[] = [];
  const queue = new SourceDataQueue<number>(
    (id, data) => {
      applied.push([id, data]);
      apply(id, data);
    },
    (run) => tasks.push(run),
  );
  const runTask = () => tasks.shift()!();
  return { queue, applied, tasks, runTask };
}

describe("SourceDataQueue", () => {
  it("hands one source per task, in the order first asked, with the newest data of each", () => {
    const { queue, applied, tasks, runTask } = setup();
    queue.set("tables", 1);
    queue.set("cables", 2);
    queue.set("tables", 3);
    expect(applied).toEqual([]);
    expect(tasks).toHaveLength(1);
    runTask();
    expect(applied).toEqual([["tables", 3]]);
    queue.set("boundaries", 4);
    runTask();
    runTask();
    expect(applied).toEqual([
      ["tables", 3],
      ["cables", 2],
      ["boundaries", 4],
    ]);
    expect(tasks).toHaveLength(0);
  });

  it("goes on with the next source when handing one over throws", () => {
    const { queue, applied, runTask } = setup((id) => {
      if (id === "bad") throw new Error("renderer refused");
    });
    queue.set("bad", 1);
    queue.set("good", 2);
    expect(runTask).toThrow("renderer refused");
    runTask();
    expect(applied).toEqual([
      ["bad", 1],
      ["good", 2],
    ]);
  });

  it("drops what waits, and ignores later data, once stopped", () => {
    const { queue, applied, tasks } = setup();
    queue.set("tables", 1);
    queue.stop();
    queue.set("cables", 2);
    tasks.forEach((run) => run());
    expect(applied).toEqual([]);
  });

  it("runs the real next-task scheduler after the current task", async () => {
    const order: string[] = [];
    const done = new Promise<void>((resolve) => inNextTask(() => (order.push("next task"), resolve())));
    order.push("this task");
    await done;
    expect(order).toEqual(["this task", "next task"]);
  });
});
