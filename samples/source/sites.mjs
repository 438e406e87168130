// The two sample sites, drawn in metres east (x) and north (y) of each site's origin. Both are
// made up: the places are real districts, the plots, obstacles and lines are not surveyed.

/** A regular polygon of `n` corners around (x, y): trees and small structures. */
function around(x, y, r, n = 8) {
  return Array.from({ length: n }, (_, i) => {
    const a = (2 * Math.PI * i) / n;
    return [x + r * Math.cos(a), y + r * Math.sin(a)];
  });
}

/** An axis-parallel rectangle with its south-west corner at (x, y). */
function rect(x, y, w, h) {
  return [[x, y], [x + w, y], [x + w, y + h], [x, y + h]];
}

/** A strip `width` wide east of a line of points: a stream bed. */
function strip(points, width) {
  return [...points, ...points.map(([x, y]) => [x + width, y]).reverse()];
}

// Three plots of desert scrubland near Kolayat, Bikaner district, Rajasthan, India (about 22,
// 13 and 27 ha), as a land survey would hand them over: the boundaries in one folder, obstacles
// in named folders, a village pond and a seasonal stream, and a 33 kV line crossing two plots.
export const kolayat = {
  name: "Kolayat solar site - three plots",
  description:
    "Made-up sample site for trying Tessaray: three plots near Kolayat, Bikaner district, Rajasthan, " +
    "with trees, a farm house, a pump house, a temple, a rock outcrop, a village pond, a seasonal stream " +
    "and a 33 kV power line. Not a surveyed site.",
  origin: { lon: 73.03, lat: 27.87 },
  weather: { lat: 27.873, lon: 73.035, elevation: 215 },
  folders: [
    {
      name: "Plot boundaries",
      style: "plot",
      placemarks: [
        {
          name: "Plot A (Khasra 112)",
          description: "West parcel, bought 2024.",
          polygon: [[0, 0], [516, -15], [543, 366], [258, 420], [-21, 351]],
        },
        {
          name: "Plot B (Khasra 118)",
          description: "East parcel, leased for 30 years.",
          polygon: [[576, -6], [960, 9], [984, 300], [744, 354], [567, 327]],
        },
        {
          name: "Plot C (Khasra 97)",
          description: "North parcel, across the village road.",
          polygon: [[-30, 474], [270, 498], [588, 441], [780, 432], [972, 384], [948, 708], [492, 756], [-12, 690]],
        },
      ],
    },
    {
      name: "Obstacles",
      style: "obstacle",
      folders: [
        {
          name: "Trees",
          placemarks: [
            { name: "Khejri tree 1", polygon: around(312, 90, 6) },
            { name: "Khejri tree 2", polygon: around(366, 156, 7) },
            { name: "Khejri tree 3", polygon: around(90, 198, 6) },
            { name: "Khejri tree 4", polygon: around(660, 60, 8) },
          ],
        },
        {
          name: "Structures",
          placemarks: [
            { name: "Farm house", polygon: rect(180, 252, 22, 14) },
            { name: "Pump house", polygon: rect(720, 150, 8, 6) },
            // Named without a keyword: the "Obstacles" folder says what it is.
            { name: "Temple", polygon: rect(870, 243, 15, 15) },
          ],
        },
        {
          name: "Rock outcrop",
          placemarks: [
            { name: "Rock outcrop", polygon: [[162, 588], [198, 582], [219, 600], [204, 615], [171, 612]] },
          ],
        },
      ],
    },
    {
      name: "Water",
      style: "water",
      placemarks: [
        {
          name: "Village pond (nadi)",
          polygon: [[360, 240], [396, 231], [429, 249], [432, 282], [402, 300], [366, 291], [354, 267]],
        },
        {
          name: "Seasonal nala",
          description: "Dry most of the year; floods in August.",
          polygon: strip([[600, 762], [618, 690], [606, 624], [636, 558], [648, 498], [660, 447]], 14),
        },
      ],
    },
    {
      name: "Power lines",
      style: "line",
      placemarks: [
        {
          name: "33 kV power line",
          description: "Overhead line to the Kolayat feeder; keep 10 m clear on each side.",
          line: [[-120, 90], [180, 402], [600, 840]],
        },
      ],
    },
  ],
};

// One small plot of about 6 ha near Chitradurga, Karnataka, India, with nothing on it.
export const chitradurga = {
  name: "Chitradurga - one plot",
  description: "Made-up sample site for trying Tessaray: one plot of about 6 ha near Chitradurga, Karnataka. Not a surveyed site.",
  origin: { lon: 76.41, lat: 14.23 },
  folders: [
    {
      name: "Plot boundaries",
      style: "plot",
      placemarks: [{ name: "Plot 1 (Survey No. 45)", polygon: [[0, 0], [310, -8], [322, 190], [140, 215], [-6, 176]] }],
    },
  ],
};
