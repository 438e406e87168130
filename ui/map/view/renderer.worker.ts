// The map renderer's worker: MapLibre's own, with its "load data" message taught to unpack the
// stand-in collections of rendererWorkerData.ts before the source indexes them, and to tile with a
// narrow band beyond the tile edges (tileMargin.ts).
import MapLibreWorker from "maplibre-gl/dist/maplibre-gl-worker.mjs";
import { collectionOfRendererData } from "./rendererWorkerData";
import { withTileMargin, type TilerOptions } from "./tileMargin";

type Handler = (
  mapId: string | number,
  params: { data?: unknown; geojsonVtOptions?: TilerOptions },
) => Promise<unknown>;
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
  actor.registerMessageHandler("LD", (mapId, params) =>
    loadData(mapId, {
      ...params,
      data: collectionOfRendererData(params.data),
      ...(params.geojsonVtOptions && { geojsonVtOptions: withTileMargin(params.geojsonVtOptions) }),
    }),
  );
} else {
  console.error(
    "[map] the renderer's worker has no data loader to extend; packed layout collections will not be drawn",
  );
}
