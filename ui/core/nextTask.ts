// Work split over several tasks lets the window paint and take input between the pieces.

/** Runs `run` in a task of its own, after the tasks already waiting (no timer clamping). */
export function inNextTask(run: () => void): void {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    run();
  };
  channel.port2.postMessage(null);
}

/** Resolves in a task of its own (see inNextTask). */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => inNextTask(resolve));
}
