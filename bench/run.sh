#!/usr/bin/env bash
# Builds the Release tree and runs every benchmark program, printing its figures,
# then start-up as a multiple of an empty program, then the Bel workloads, a sort
# before and after a program redefines the names of Bel's evaluator, and REPL
# submissions with and without the compiled library.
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
echo "== startup_ratios"
bench/startup_ratios.sh build
echo "== bel_workloads"
bench/bel_workloads.sh build/vorl
echo "== scaling"
bench/scaling.sh build/vorl
echo "== plans"
bench/plans.sh build/vorl
echo "== redefinitions"
bench/redefinitions.sh build/vorl
echo "== repl"
bench/repl.sh build/vorl 100
