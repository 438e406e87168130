#!/usr/bin/env node
// Writes the sample sites and the synthetic weather file in samples/ from the shapes and the
// formula below, so that they can be read, changed and made again:
//
//   node samples/source/make-samples.mjs           write samples/*.kmz and the weather CSV
//   node samples/source/make-samples.mjs --weather write the weather CSV only (the build does,
//                                                  so the 8,760-hour file is not kept in git)
//   node samples/source/make-samples.mjs --check   exit 1 when the KMZ files in samples/ differ
//                                                  from what this script makes
//
// The sites are drawn in metres east and north of an origin and turned into longitude and
// latitude here; the KMZ holds one doc.kml, zipped with a fixed date so the bytes do not change
// from one run to the next. The module (.PAN) and inverter (.OND) files are written by hand.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { inflateRawSync } from "node:zlib";
import { kmz, unzipFirst } from "./kmz.mjs";
import { kolayat, chitradurga } from "./sites.mjs";
import { syntheticTmy } from "./synthetic-weather.mjs";
import { siteKml } from "./kml.mjs";

const samples = dirname(import.meta.dirname);

const sites = [
  { file: "kolayat-three-plots.kmz", kml: siteKml(kolayat) },
  { file: "chitradurga-one-plot.kmz", kml: siteKml(chitradurga) },
];
const weather = { file: "kolayat-SYNTHETIC-weather-tmy.csv", text: () => syntheticTmy(kolayat.weather) };

if (process.argv.includes("--check")) {
  const stale = [];
  for (const o of sites) {
    const path = join(samples, o.file);
    let same = false;
    try {
      const bytes = readFileSync(path);
      // A KMZ is compared by its KML, since another zlib may pack the same text differently.
      same = unzipFirst(bytes, inflateRawSync) === o.kml;
    } catch {
      same = false;
    }
    if (!same) stale.push(o.file);
  }
  if (stale.length > 0) {
    console.error(`make-samples: out of date: ${stale.join(", ")} (run node samples/source/make-samples.mjs)`);
    process.exit(1);
  }
  console.log(`make-samples: ${sites.length} files up to date`);
} else {
  const onlyWeather = process.argv.includes("--weather");
  for (const o of onlyWeather ? [] : sites) {
    writeFileSync(join(samples, o.file), kmz("doc.kml", o.kml));
    console.log(join("samples", o.file));
  }
  writeFileSync(join(samples, weather.file), weather.text());
  console.log(join("samples", weather.file));
}
