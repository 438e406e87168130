#!/usr/bin/env bash
# User-interface benchmarks (Vitest bench in jsdom): the projects search with 2,000 projects, the
# layout parameter form on a keystroke, and parsing and deriving a 1 GWp layout result.
set -euo pipefail
cd "$(dirname "$0")/.."
exec npx vitest bench --run --config bench/ui/vitest.config.ts
