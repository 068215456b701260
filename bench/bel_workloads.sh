#!/usr/bin/env bash
# Times three interpreted Bel workloads through `vorl --eval`, with the compiled
# library and plans (default) and without them (VORL_AOT_DISABLE=1), and prints
# the seconds of each and their ratio. A workload's time is the best of several
# runs minus the best run of the same command line with the workload replaced
# by `t`, so start-up and image decoding are not counted.
#
# usage: bench/bel_workloads.sh [VORL] [RUNS]   (defaults: build/vorl, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
vorl=${1:-build/vorl}
runs=${2:-3}
[ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }

numbers=$(for i in $(seq 1 200); do printf '%d ' $(( (i * 37) % 101 )); done)
fib='(def fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))'

# best_seconds ENV... -- ARGS...: the shortest wall time of $runs runs.
best_seconds() {
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    local best=
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        env "${env[@]}" "$vorl" "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
        end=$(date +%s%N)
        local took=$((end - start))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    echo "$best"
}

# workload_seconds ENV... -- SETUP... WORKLOAD: nanoseconds of the workload alone.
workload_seconds() {
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    local args=("$@")
    local last=$((${#args[@]} - 1))
    local with without
    with=$(best_seconds "${env[@]}" -- --eval "${args[@]}")
    args[last]=t
    without=$(best_seconds "${env[@]}" -- --eval "${args[@]}")
    local d=$((with - without))
    [ "$d" -lt 0 ] && d=0
    echo "$d"
}

report() { # NAME SETUP... WORKLOAD
    local name=$1
    shift
    local fast slow
    fast=$(workload_seconds LC_ALL=C.UTF-8 -- "$@")
    slow=$(workload_seconds LC_ALL=C.UTF-8 VORL_AOT_DISABLE=1 -- "$@")
    awk -v n="$name" -v f="$fast" -v s="$slow" 'BEGIN {
        r = f > 0 ? sprintf("%.2f", s / f) : "n/a";
        printf "%-22s %12.6f %12.6f %8s\n", n, f / 1e9, s / 1e9, r }'
}

printf '%-22s %12s %12s %8s\n' workload compiled interpreted ratio
report 'dedup:sort abracadabra' '(dedup:sort < "abracadabra")'
report 'fib 15 (unary)' "$fib" '(fib 15)'
report 'sort 200 numbers' "(len (sort < '($numbers)))"
