#!/usr/bin/env bash
# User-interface benchmarks: in jsdom (Vitest bench) the projects search with 2,000 projects, the
# layout parameter form on a keystroke, and parsing and deriving a 1 GWp layout result; in headless
# Chromium the 1 GWp site's layout result from the download's answer to the map's first idle frame,
# with the longest main-thread task meanwhile; and the same in the desktop window (WebKitGTK). In both
# engines a bare MapLibre page draws the same collections beside it, and the report gives our page's
# figures as ratios to that floor.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vitest bench --run --config bench/ui/vitest.config.ts
exec npx vitest run --config bench/ui/browser.config.ts
