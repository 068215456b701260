#!/usr/bin/env bash
# Builds the Release tree and runs every benchmark program, printing its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/ensure-tools.sh
ensure_tools
configure_and_build build -DCMAKE_BUILD_TYPE=Release >/dev/null
for program in build/bench/bench_*; do
    [ -x "$program" ] || continue
    echo "== ${program##*/bench_}"
    "$program"
done
