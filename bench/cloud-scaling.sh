#!/usr/bin/env bash
# Scaling benchmark of the run queue: PostgreSQL, an S3 store (Swift), the API and 1, 2 and 4
# worker processes computing a burst of sweep runs of a small plot; reports runs per minute and
# the rate of claims and heartbeats per round (see bench/cloud-scaling/scaling.mjs; --workers
# 1,2,4, --runs R, --variants V, --lease-ms MS, --fast-commits, --cloud PATH change that).
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/cloud-scaling/scaling.mjs "$@"
