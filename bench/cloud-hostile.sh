#!/usr/bin/env bash
# Hostile-client benchmark of the local cloud: 64 honest keep-alive clients for 30 s on loopback
# while others send long targets, oversized and slow bodies, slow headers, slow uploads and
# malformed requests (see bench/cloud-hostile/hostile.mjs; --clients N, --seconds S, --cloud PATH).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/cloud-hostile/hostile.mjs "$@"
