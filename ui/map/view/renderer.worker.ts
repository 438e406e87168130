// The map renderer's worker: MapLibre's own, with its "load data" message taught to unpack the
// stand-in collections of rendererWorkerData.ts before the source indexes them.
import MapLibreWorker from "maplibre-gl/dist/maplibre-gl-worker.mjs";
import { collectionOfRendererData } from "./rendererWorkerData";

type Handler = (mapId: string | number, params: { data?: unknown }) => Promise<unknown>;
interface WorkerActor {
  messageHandlers: Record<string, Handler>;
  registerMessageHandler(type: string, handler: Handler): void;
}

// MapLibre's script starts its worker on the global scope when it is evaluated; the package is
// marked free of side effects, so a bundler may leave that out, and then it is started here.
const scope = self as unknown as { worker?: { actor?: WorkerActor } };
scope.worker ??= new MapLibreWorker(self) as unknown as { actor?: WorkerActor };
const actor = scope.worker.actor;
const loadData = actor?.messageHandlers["LD"];
if (actor && loadData) {
  actor.registerMessageHandler("LD", (mapId, params) => loadData(mapId, { ...params, data: collectionOfRendererData(params.data) }));
} else {
  console.error("[map] the renderer's worker has no data loader to extend; packed layout collections will not be drawn");
}
