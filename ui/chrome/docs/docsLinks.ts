// The documentation site's pages the Docs page links to, as paths under the site's base address.
export interface DocLink {
  label: string;
  path: string;
}

export const START_HERE: (DocLink & { subtitle: string })[] = [
  { label: "KMZ requirements", subtitle: "3 min read", path: "/kmz-requirements" },
  { label: "Your first layout", subtitle: "10 min walkthrough", path: "/first-layout" },
  { label: "Watch: 5-min intro", subtitle: "Video", path: "/intro" },
];

export const TOPICS: { category: string; links: DocLink[] }[] = [
  {
    category: "Projects & data",
    links: [
      { label: "Creating a project", path: "/projects/create" },
      { label: "KMZ format requirements", path: "/kmz-requirements" },
      { label: "Recent projects & runs", path: "/projects/runs" },
      { label: "Deleting projects", path: "/projects/delete" },
    ],
  },
  {
    category: "Working with layouts",
    links: [
      { label: "How layout generation works", path: "/generate/overview" },
      { label: "Multi-plot projects", path: "/generate/fan-out" },
      { label: "Cable routing options", path: "/generate/cables" },
      { label: "Cancelling a run", path: "/generate/cancel" },
    ],
  },
  {
    category: "Energy yield",
    links: [
      { label: "How yield is computed", path: "/energy/overview" },
      { label: "PVGIS vs custom CSV", path: "/energy/weather" },
      { label: "Bifacial modules", path: "/energy/bifacial" },
      { label: "Losses & soiling", path: "/energy/losses" },
    ],
  },
  {
    category: "Resource library",
    links: [
      { label: "System vs User libraries", path: "/hardware/libraries" },
      { label: "PAN files (modules)", path: "/hardware/pan" },
      { label: "OND files (inverters)", path: "/hardware/ond" },
      { label: "Uploading your own", path: "/hardware/upload" },
    ],
  },
  {
    category: "Exports",
    links: [
      { label: "PDF report walkthrough", path: "/exports/pdf" },
      { label: "KMZ export", path: "/exports/kmz" },
      { label: "DXF export", path: "/exports/dxf" },
      { label: "15-min hourly CSV", path: "/exports/csv" },
    ],
  },
  {
    category: "Account",
    links: [
      { label: "How sign-in works", path: "/account/how-sign-in-works" },
      { label: "Signing in", path: "/account/signing-in" },
      { label: "Where credentials live", path: "/account/credentials" },
    ],
  },
  {
    category: "Install",
    links: [
      { label: "Overview", path: "/install" },
      { label: "macOS", path: "/install/macos" },
      { label: "Windows", path: "/install/windows" },
      { label: "Linux", path: "/install/linux" },
    ],
  },
  { category: "Support", links: [{ label: "How support works", path: "/support" }] },
];

/** The base address without a trailing slash, followed by the path. */
export function docsUrl(path: string, base: string = __TESSARAY_SETTINGS__.docsUrl): string {
  return base.replace(/\/+$/, "") + path;
}

export function docsHost(base: string = __TESSARAY_SETTINGS__.docsUrl): string {
  try {
    return new URL(base).host;
  } catch {
    return base;
  }
}
