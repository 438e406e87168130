// Replacing a GeoJSON source's data copies every feature to the renderer's worker in the calling
// task: for a large layout result that is hundreds of milliseconds per collection. Handing the
// sources over one per task lets the window paint and take input between them, instead of holding
// it for the sum of all of them.
import { inNextTask } from "../../core/nextTask";

/**
 * Hands data to the renderer one source per task, in the order the sources were first asked for.
 * Newer data for a source that is still waiting replace the waiting data.
 */
export class SourceDataQueue<T> {
  private readonly waiting = new Map<string, T>();
  private scheduled = false;
  private stopped = false;

  constructor(
    private readonly apply: (sourceId: string, data: T) => void,
    private readonly nextTask: (run: () => void) => void = inNextTask,
  ) {}

  set(sourceId: string, data: T): void {
    if (this.stopped) return;
    this.waiting.set(sourceId, data);
    this.schedule();
  }

  /** Drops whatever waits; later data are ignored (the renderer is gone). */
  stop(): void {
    this.stopped = true;
    this.waiting.clear();
  }

  private schedule(): void {
    if (this.scheduled || this.waiting.size === 0) return;
    this.scheduled = true;
    this.nextTask(() => this.applyNext());
  }

  private applyNext(): void {
    this.scheduled = false;
    if (this.stopped) return;
    const next = this.waiting.entries().next();
    if (next.done) return;
    const [sourceId, data] = next.value;
    this.waiting.delete(sourceId);
    try {
      this.apply(sourceId, data);
    } finally {
      this.schedule();
    }
  }
}
