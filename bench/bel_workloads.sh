#!/usr/bin/env bash
# Times three interpreted Bel workloads through `vorl --eval`, with the compiled
# library and plans (default) and without them (VORL_AOT_DISABLE=1), and prints
# the seconds of each and their ratio. A workload's time is the best of several
# runs minus the best run of the same command line with the workload replaced
# by `t`, so start-up and image decoding are not counted. A run longer than
# LIMIT seconds is stopped and the workload reported as taking more than that
# (interpreted, fib 15 and the sort of 200 numbers take far longer than that).
#
# usage: bench/bel_workloads.sh [VORL] [RUNS] [LIMIT]   (defaults: build/vorl, 3, 300)
set -euo pipefail
cd "$(dirname "$0")/.."
vorl=${1:-build/vorl}
runs=${2:-3}
limit=${3:-300}
[ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }

numbers=$(for i in $(seq 1 200); do printf '%d ' $(( (i * 37) % 101 )); done)
fib='(def fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))'

# best_seconds ENV... -- ARGS...: the shortest wall time of $runs runs, or
# "over" once a run passes the limit.
best_seconds() {
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    local best=
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        local status=0
        env "${env[@]}" timeout "$limit" "$vorl" "$@" >/dev/null || status=$?
        [ "$status" = 124 ] && { echo over; return; }
        [ "$status" = 0 ] || { echo "failed: $*" >&2; exit 1; }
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
    [ "$with" = over ] && { echo over; return; }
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
    awk -v n="$name" -v f="$fast" -v s="$slow" -v limit="$limit" '
        function shown(t) { return t == "over" ? sprintf(">%d", limit) : sprintf("%.6f", t / 1e9) }
        BEGIN {
            r = "n/a";
            if (f != "over" && f > 0) r = s == "over" ? sprintf(">%.0f", limit * 1e9 / f) : sprintf("%.2f", s / f);
            printf "%-22s %12s %12s %8s\n", n, shown(f), shown(s), r }'
}

printf '%-22s %12s %12s %8s\n' workload compiled interpreted ratio
report 'dedup:sort abracadabra' '(dedup:sort < "abracadabra")'
report 'fib 15 (unary)' "$fib" '(fib 15)'
report 'sort 200 numbers' "(len (sort < '($numbers)))"
