declare const __TESSARAY_SETTINGS__: {
  productName: string;
  version: string;
  apiBaseUrl: string;
  idpBaseUrl: string;
  oauthClientId: string;
  httpAllowList: string[];
  updateEndpoint: string;
  updatePublicKey: string;
  docsUrl: string;
  siteUrl: string;
  /** Where the public pages of shared runs live ("{publicSiteUrl}/r/{runId}"). */
  publicSiteUrl: string;
};

// MapLibre's worker script, which the map renderer's worker extends (ui/map/view/renderer.worker.ts).
declare module "maplibre-gl/dist/maplibre-gl-worker.mjs" {
  export default class MapLibreWorker {
    constructor(scope: typeof globalThis);
  }
}
