// Turns a site drawn in metres (see sites.mjs) into a KML 2.2 document in WGS 84 degrees.

// Metres per degree of latitude and of longitude at a latitude (the usual series on WGS 84).
function metresPerDegree(latDeg) {
  const p = (latDeg * Math.PI) / 180;
  return {
    lat: 111132.92 - 559.82 * Math.cos(2 * p) + 1.175 * Math.cos(4 * p),
    lon: 111412.84 * Math.cos(p) - 93.5 * Math.cos(3 * p),
  };
}

function coordinates(points, origin, closed) {
  const m = metresPerDegree(origin.lat);
  const ring = closed ? [...points, points[0]] : points;
  return ring
    .map(([x, y]) => `${(origin.lon + x / m.lon).toFixed(7)},${(origin.lat + y / m.lat).toFixed(7)},0`)
    .join(" ");
}

const escape = (s) => s.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;");

function placemark(p, origin, style, indent) {
  const pad = " ".repeat(indent);
  const lines = [`${pad}<Placemark>`, `${pad}  <name>${escape(p.name)}</name>`];
  if (p.description) lines.push(`${pad}  <description>${escape(p.description)}</description>`);
  if (style) lines.push(`${pad}  <styleUrl>#${style}</styleUrl>`);
  if (p.polygon) {
    lines.push(
      `${pad}  <Polygon><outerBoundaryIs><LinearRing><coordinates>`,
      `${pad}    ${coordinates(p.polygon, origin, true)}`,
      `${pad}  </coordinates></LinearRing></outerBoundaryIs></Polygon>`,
    );
  } else {
    lines.push(
      `${pad}  <LineString><tessellate>1</tessellate><coordinates>`,
      `${pad}    ${coordinates(p.line, origin, false)}`,
      `${pad}  </coordinates></LineString>`,
    );
  }
  lines.push(`${pad}</Placemark>`);
  return lines.join("\n");
}

function folder(f, origin, style, indent) {
  const pad = " ".repeat(indent);
  const s = f.style ?? style;
  return [
    `${pad}<Folder>`,
    `${pad}  <name>${escape(f.name)}</name>`,
    ...(f.folders ?? []).map((sub) => folder(sub, origin, s, indent + 2)),
    ...(f.placemarks ?? []).map((p) => placemark(p, origin, s, indent + 2)),
    `${pad}</Folder>`,
  ].join("\n");
}

// Line colours are aabbggrr: yellow plots, red obstacles, blue water, orange lines.
const styles = {
  plot: "<LineStyle><color>ff00ffff</color><width>2</width></LineStyle><PolyStyle><fill>0</fill></PolyStyle>",
  obstacle: "<LineStyle><color>ff0000ff</color><width>1.5</width></LineStyle><PolyStyle><color>550000ff</color></PolyStyle>",
  water: "<LineStyle><color>ffff8800</color><width>1.5</width></LineStyle><PolyStyle><color>88ff8800</color></PolyStyle>",
  line: "<LineStyle><color>ff0088ff</color><width>3</width></LineStyle>",
};

/** The KML document of a site. */
export function siteKml(site) {
  return [
    `<?xml version="1.0" encoding="UTF-8"?>`,
    `<!-- Written by samples/source/make-samples.mjs from samples/source/sites.mjs: edit those, not this. -->`,
    `<kml xmlns="http://www.opengis.net/kml/2.2">`,
    `  <Document>`,
    `    <name>${escape(site.name)}</name>`,
    `    <description>${escape(site.description)}</description>`,
    ...Object.entries(styles).map(([id, body]) => `    <Style id="${id}">${body}</Style>`),
    ...site.folders.map((f) => folder(f, site.origin, undefined, 4)),
    `  </Document>`,
    `</kml>`,
    ``,
  ].join("\n");
}
