// The engine's 1 GWp benchmark site as a site file: ten plots of about 100 MWp of fixed tables at
// 25° N, side by side 1400 m apart, each with a building, a pond and a power line; and the layout
// parameters the layout benchmark uses, with cables on. Plain JavaScript, so that the benchmark
// runner can call it without a build.

const LON = 72.0;
const LAT = 25.0;
const K = Math.cos((LAT * Math.PI) / 180);

/** Metres east and north of the site's origin, as longitude and latitude. */
function lonlat(points) {
  return points.map(([x, y]) => [LON + x / (111320.0 * K), LAT + y / 110574.0]);
}

function plot(dx, n) {
  const at = ([x, y]) => [0.84 * x + dx, 0.84 * y];
  return {
    name: `Plot ${n}`,
    coords: lonlat(
      [
        [0, 0],
        [1150, -40],
        [1220, 620],
        [900, 980],
        [80, 900],
        [-60, 450],
      ].map(at),
    ),
    obstacle: lonlat(
      [
        [300, 300],
        [380, 300],
        [380, 360],
        [300, 360],
      ].map(at),
    ),
    water: lonlat(
      [
        [700, 500],
        [820, 480],
        [860, 600],
        [760, 660],
        [690, 600],
      ].map(at),
    ),
    line: lonlat(
      [
        [-100, 200],
        [1300, 700],
      ].map(at),
    ),
  };
}

/** The ten plots: name, outer ring, one obstacle ring, one water ring, one power line. */
export function gigawattPlots() {
  return Array.from({ length: 10 }, (_, i) => plot(i * 1400.0, i + 1));
}

const text = (positions) => positions.map(([lon, lat]) => `${lon},${lat}`).join(" ");
const closed = (ring) => [...ring, ring[0]];
const polygon = (name, ring) =>
  `<Placemark><name>${name}</name><Polygon><outerBoundaryIs><LinearRing><coordinates>${text(closed(ring))}</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>`;
const line = (name, positions) =>
  `<Placemark><name>${name}</name><LineString><coordinates>${text(positions)}</coordinates></LineString></Placemark>`;

/** The site as a KML document. */
export function gigawattKml() {
  const placemarks = gigawattPlots().flatMap((p) => [
    polygon(p.name, p.coords),
    polygon(`Building ${p.name.slice(5)}`, p.obstacle),
    polygon(`${p.name} pond`, p.water),
    line(`Power line ${p.name.slice(5)}`, p.line),
  ]);
  return `<?xml version="1.0" encoding="UTF-8"?>\n<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>1 GWp benchmark site</name>${placemarks.join("")}</Document></kml>\n`;
}

/** The site's plot outlines as the map's boundary collection. */
export function gigawattBoundaries() {
  return {
    type: "FeatureCollection",
    features: gigawattPlots().map((p) => ({
      type: "Feature",
      properties: { boundary: p.name },
      geometry: { type: "Polygon", coordinates: [closed(p.coords)] },
    })),
  };
}

/** The layout parameters of the engine's benchmarks, cables on. */
export const GIGAWATT_PARAMS = {
  design_type: "fixed_tilt",
  tilt_angle: null,
  row_spacing: null,
  gcr: null,
  perimeter_road_width: 6,
  module: { length: 2.38, width: 1.13, wattage: 580 },
  table: { modules_in_row: 28, rows_per_table: 2, orientation: "portrait" },
  table_gap_ew: 1,
  table_gap_ns: 0,
  max_strings_per_inverter: 20,
  design_mode: "string_inverter",
  max_smb_per_central_inv: 10,
  enable_cable_calc: true,
  ac_termination_allowance_m: 4,
  dc_per_string_allowance_m: 10,
  optimize_placement: true,
};
