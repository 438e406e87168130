// A stand-in for the shell's `window.__TESSARAY__`, for unit tests.
import type { TessarayBridge } from "../bridge";

export type Handler = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeBridge extends TessarayBridge {
  calls: { cmd: string; args?: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  emit(event: string, payload: unknown): void;
  callCount(cmd: string): number;
}

/** Installs a fake bridge; a handler may return a value or a promise, or throw a string to reject. */
export function installFakeBridge(handlers: Record<string, Handler> = {}): FakeBridge {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge: FakeBridge = {
    label: "main",
    calls: [],
    handlers,
    async invoke(cmd, args) {
      bridge.calls.push({ cmd, args: args as Record<string, unknown> | undefined });
      const handler = bridge.handlers[cmd];
      if (!handler) throw `unknown command ${cmd}`;
      return handler(args as Record<string, unknown> | undefined);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    emit(event, payload) {
      for (const h of listeners.get(event) ?? []) h(payload);
    },
    callCount(cmd) {
      return bridge.calls.filter((c) => c.cmd === cmd).length;
    },
  };
  window.__TESSARAY__ = bridge;
  return bridge;
}

export function removeFakeBridge(): void {
  delete window.__TESSARAY__;
}

/** A promise with its resolve and reject exposed. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
