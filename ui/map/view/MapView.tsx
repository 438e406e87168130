import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { MapViewController } from "./controller";
import { styleUrlFor, type ResolvedTheme } from "./ids";
import { MapLabels } from "./MapLabels";
import type { MapLibreMap } from "./maplibreRenderer";
import { useResetViewStore } from "./resetViewStore";
import type { MapLabel, MapViewData } from "./types";
import "../map.css";

export interface MapViewProps extends MapViewData {
  /** The resolved theme; picks the light or dark canvas style. */
  theme: ResolvedTheme;
  showAcCables?: boolean;
  showLas?: boolean;
  icrLabels?: readonly MapLabel[];
  laLabels?: readonly MapLabel[];
  /** Defaults to the app-wide token of the reset-view button. */
  resetViewToken?: number;
  /** True while the view is covered (the home screen): its container's size changes are not followed. */
  hidden?: boolean;
  /** Called with the renderer's zoom level whenever it changes. */
  onZoomChange?: (zoom: number) => void;
  /** Called once the first style has loaded and the data have been pushed. */
  onReady?: () => void;
  /** Called each time the renderer has drawn everything it was given and stopped drawing. */
  onIdle?: () => void;
  /** Canvas overlays, drawn above the map and its labels in the order given. */
  children?: ReactNode;
}

const NO_LABELS: readonly MapLabel[] = [];

function dataOf(p: MapViewProps): MapViewData {
  return {
    boundariesGeoJson: p.boundariesGeoJson,
    obstaclesGeoJson: p.obstaclesGeoJson,
    watersGeoJson: p.watersGeoJson,
    lineObstructionsGeoJson: p.lineObstructionsGeoJson,
    tablesGeoJson: p.tablesGeoJson,
    icrsGeoJson: p.icrsGeoJson,
    stringInvertersGeoJson: p.stringInvertersGeoJson,
    dcCablesGeoJson: p.dcCablesGeoJson,
    acCablesGeoJson: p.acCablesGeoJson,
    lasGeoJson: p.lasGeoJson,
    laCirclesGeoJson: p.laCirclesGeoJson,
  };
}

/**
 * The canvas: one map for the whole signed-in window. Mount it once and keep it mounted while
 * projects open, switch and close; it is torn down only when it unmounts.
 */
export function MapView(props: MapViewProps) {
  const storeToken = useResetViewStore((s) => s.resetViewToken);
  const resetViewToken = props.resetViewToken ?? storeToken;
  const showAcCables = props.showAcCables ?? false;
  const showLas = props.showLas ?? false;

  const containerRef = useRef<HTMLDivElement>(null);
  const controllerRef = useRef<MapViewController | null>(null);
  const [map, setMap] = useState<MapLibreMap | null>(null);

  // Callbacks of the renderer fire later than the render that registered them: they read the
  // newest props from here.
  const latest = useRef({ props, resetViewToken });
  latest.current = { props, resetViewToken };
  const tokenAtCreation = useRef(resetViewToken);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    let cancelled = false;
    let teardown = () => {};
    import("./maplibreRenderer")
      .then(({ createMap }) => {
        if (cancelled) return;
        const { props: p } = latest.current;
        const { map, renderer } = createMap(container, styleUrlFor(p.theme));
        const controller = new MapViewController(renderer, {
          theme: p.theme,
          resetViewToken: tokenAtCreation.current,
          size: { width: container.clientWidth, height: container.clientHeight },
        });
        renderer.once("load", () => latest.current.props.onReady?.());
        map.on("idle", () => latest.current.props.onIdle?.());
        // Size changes arrive at most once a frame; a frame without one means the container is at rest.
        let settleFrame = 0;
        const waitForRest = () => {
          cancelAnimationFrame(settleFrame);
          settleFrame = requestAnimationFrame(() => {
            settleFrame = requestAnimationFrame(() => controller.containerSettled());
          });
        };
        const observer = new ResizeObserver(([entry]) => {
          const { width, height } = entry.contentRect;
          controller.containerResized(width, height);
          waitForRest();
        });
        observer.observe(container);
        map.on("zoom", () => latest.current.props.onZoomChange?.(map.getZoom()));
        latest.current.props.onZoomChange?.(map.getZoom());

        controllerRef.current = controller;
        syncController(controller, latest.current.props, latest.current.resetViewToken);
        setMap(map);
        teardown = () => {
          cancelAnimationFrame(settleFrame);
          observer.disconnect();
          controller.destroy();
          map.remove();
        };
      })
      .catch((err) => console.error("[map] could not start the renderer:", err));
    return () => {
      cancelled = true;
      teardown();
      controllerRef.current = null;
      setMap(null);
    };
  }, []);

  // Data and the covered state reach the view in the commit that changes them, before the size
  // watcher reports the container's new size.
  const d = dataOf(props);
  useLayoutEffect(() => {
    controllerRef.current?.setData(d);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the eleven collections, always in the same order
  }, Object.values(d));
  const hidden = props.hidden ?? false;
  useLayoutEffect(() => {
    const controller = controllerRef.current;
    const container = containerRef.current;
    if (!controller || !container) return;
    controller.setHidden(hidden);
    if (!hidden) controller.containerResized(container.clientWidth, container.clientHeight);
  }, [hidden]);
  useEffect(() => controllerRef.current?.setVisibility({ showAcCables, showLas }), [showAcCables, showLas]);
  useEffect(() => controllerRef.current?.setTheme(props.theme), [props.theme]);
  useEffect(() => controllerRef.current?.setResetViewToken(resetViewToken), [resetViewToken]);

  return (
    <div className="tx-map-view" data-testid="map-view">
      <div ref={containerRef} className="tx-map-canvas" />
      <MapLabels map={map} labels={props.icrLabels ?? NO_LABELS} kind="icr" />
      <MapLabels map={map} labels={showLas ? (props.laLabels ?? NO_LABELS) : NO_LABELS} kind="la" />
      {props.children}
    </div>
  );
}

function syncController(controller: MapViewController, p: MapViewProps, token: number) {
  controller.setHidden(p.hidden ?? false);
  controller.setTheme(p.theme);
  controller.setData(dataOf(p));
  controller.setVisibility({ showAcCables: p.showAcCables ?? false, showLas: p.showLas ?? false });
  controller.setResetViewToken(token);
}
