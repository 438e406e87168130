#!/usr/bin/env bash
# Load benchmark of the local cloud: 256 keep-alive clients for 30 s on loopback (see
# bench/cloud-load/load.mjs; --clients N, --seconds S, --cloud PATH change that).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/cloud-load/load.mjs "$@"
