// A SYNTHETIC typical year of hourly weather, laid out as a PVGIS typical-year CSV so that the
// program reads it like a downloaded one. Nothing in it is measured: the sun follows the usual
// textbook geometry, the clear sky is Haurwitz's formula, clouds are a seeded random factor around
// a monthly mean (a desert climate with a July-August monsoon), beam and diffuse are split by
// Erbs' correlation, temperature and wind are smooth seasonal and daily curves with some noise.
// It gives a yield of the right order for north-west India and nothing more.

const YEAR = 2023; // 365 days
const DEG = Math.PI / 180;

// mulberry32: a small seeded generator, so the file is the same at every run.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Mean share of the clear-sky irradiance that gets through, and how much it varies from day to
// day, January to December; how humid each month is (0 dry, 1 monsoon).
const clearness = [0.9, 0.9, 0.88, 0.87, 0.85, 0.8, 0.66, 0.68, 0.8, 0.9, 0.9, 0.9];
const spread = [0.15, 0.15, 0.15, 0.15, 0.2, 0.3, 0.55, 0.5, 0.35, 0.1, 0.1, 0.15];
const humidity = [0.2, 0.15, 0.1, 0.05, 0.1, 0.35, 0.85, 0.9, 0.6, 0.2, 0.15, 0.2];

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

/** Erbs, Klein and Duffie: the diffuse share of the global irradiance at clearness index kt. */
function diffuseFraction(kt) {
  if (kt <= 0.22) return 1 - 0.09 * kt;
  if (kt <= 0.8) return 0.9511 - 0.1604 * kt + 4.388 * kt ** 2 - 16.638 * kt ** 3 + 12.336 * kt ** 4;
  return 0.165;
}

/** The CSV text for a place { lat, lon, elevation }. */
export function syntheticTmy({ lat, lon, elevation }) {
  const rand = random(19);
  const lines = [
    "SYNTHETIC WEATHER - NOT MEASURED. Made up by a formula (samples/source/synthetic-weather.mjs) for trying Tessaray offline.",
    "Its energy yield says nothing about a real site. Laid out like a PVGIS typical-year CSV; not from PVGIS.",
    `Latitude (decimal degrees):\t${lat.toFixed(3)}`,
    `Longitude (decimal degrees):\t${lon.toFixed(3)}`,
    `Elevation (m):\t${elevation}`,
    "month,year",
    ...Array.from({ length: 12 }, (_, m) => `${m + 1},${YEAR}`),
    "time(UTC),T2m,RH,G(h),Gb(n),Gd(h),IR(h),WS10m,WD10m,SP",
  ];

  let day = 0;
  for (let hourOfYear = 0; hourOfYear < 8760; hourOfYear++) {
    const at = new Date(Date.UTC(YEAR, 0, 1) + hourOfYear * 3_600_000);
    const month = at.getUTCMonth();
    const n = Math.floor(hourOfYear / 24) + 1;
    const hourUtc = at.getUTCHours();
    if (hourUtc === 0) day = clamp(clearness[month] + (rand() - 0.5) * spread[month], 0.15, 1);

    // Sun: Cooper's declination, the equation of time, the hour angle at the stamp.
    const declination = 23.45 * Math.sin((2 * Math.PI * (284 + n)) / 365);
    const b = (2 * Math.PI * (n - 81)) / 364;
    const eotMinutes = 9.87 * Math.sin(2 * b) - 7.53 * Math.cos(b) - 1.5 * Math.sin(b);
    const solarHour = hourUtc + lon / 15 + eotMinutes / 60;
    const hourAngle = 15 * (solarHour - 12);
    const cosZ =
      Math.sin(lat * DEG) * Math.sin(declination * DEG) +
      Math.cos(lat * DEG) * Math.cos(declination * DEG) * Math.cos(hourAngle * DEG);

    let ghi = 0, dni = 0, dhi = 0;
    if (cosZ > 0.01) {
      const clearSky = 1098 * cosZ * Math.exp(-0.057 / cosZ);
      const share = clamp(day * (1 + (rand() - 0.5) * 0.6 * (1 - day)), 0.05, 1.02);
      ghi = clearSky * share;
      const extraterrestrial = 1367 * (1 + 0.033 * Math.cos((2 * Math.PI * n) / 365)) * cosZ;
      dhi = cosZ > 0.0872 ? ghi * diffuseFraction(ghi / extraterrestrial) : ghi;
      dni = cosZ > 0.0872 ? (ghi - dhi) / cosZ : 0;
    }

    const wet = humidity[month];
    const season = Math.cos((2 * Math.PI * (n - 150)) / 365);
    const daily = Math.cos((2 * Math.PI * (solarHour - 15)) / 24);
    const temp = 26.5 + 8.5 * season - 4 * (1 - day) + (7 - 3 * wet) * daily + (rand() - 0.5);
    const rh = clamp(20 + 55 * wet - 12 * daily + (rand() - 0.5) * 6, 5, 100);
    const ir = 290 + 4.2 * temp + 60 * wet;
    const wind = clamp(2.6 + 1.4 * season + 0.9 * daily + (rand() - 0.5) * 1.6, 0.2, 20);
    const direction = (230 + rand() * 80) % 360;
    const pressure = 98_700 - 500 * season;

    const stamp = `${YEAR}${String(month + 1).padStart(2, "0")}${String(at.getUTCDate()).padStart(2, "0")}:${String(hourUtc).padStart(2, "0")}00`;
    lines.push(
      [stamp, temp.toFixed(2), rh.toFixed(2), ghi.toFixed(2), dni.toFixed(2), dhi.toFixed(2), ir.toFixed(2),
        wind.toFixed(2), direction.toFixed(0), pressure.toFixed(0)].join(","),
    );
  }

  lines.push(
    "",
    "T2m: 2-m air temperature (degree Celsius)",
    "RH: relative humidity (%)",
    "G(h): global irradiance on the horizontal plane (W/m2)",
    "Gb(n): beam/direct irradiance on a plane always normal to sun rays (W/m2)",
    "Gd(h): diffuse irradiance on the horizontal plane (W/m2)",
    "IR(h): surface infrared (thermal) irradiance on a horizontal plane (W/m2)",
    "WS10m: 10-m total wind speed (m/s)",
    "WD10m: 10-m wind direction (0 = N, 90 = E) (degree)",
    "SP: surface (air) pressure (Pa)",
    "",
    "SYNTHETIC WEATHER - NOT MEASURED: every value above comes from a formula.",
    "",
  );
  return lines.join("\n");
}
