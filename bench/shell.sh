#!/usr/bin/env bash
# Window host start-up: time to the page's load event and the shell's resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${TESSARAY_BUILD_DIR:-build}/bin/shell_startup_probe
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$bin" "${1:-5}"
