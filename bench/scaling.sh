#!/usr/bin/env bash
# Times four workloads that once took time quadratic in their size, at a size
# N and at 2N, side by side, and prints the seconds of each and their ratio (a
# linear workload shows a ratio near 2). A time is CPU seconds (user and
# system), which a busy machine disturbs far less than wall time. A
# workload's time is the best of several runs minus the best run of the same
# command line with the workload replaced by `t`, so start-up and building the
# input are not counted. A run longer than LIMIT seconds of wall time is
# stopped and reported as taking more than that.
#
# The input lists are the unary digits of a number: N is read as a number
# whose list of N t's (cadr (car (cddr N))) is built by the reader in linear
# time.
#
# usage: bench/scaling.sh [VORL] [RUNS] [LIMIT]   (defaults: build/vorl, 3, 300)
set -euo pipefail
cd "$(dirname "$0")/.."
vorl=${1:-build/vorl}
runs=${2:-3}
limit=${3:-300}
[ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }

# best_nanoseconds ARGS...: the least CPU time of $runs runs, or "over" once
# a run passes the limit.
best_nanoseconds() {
    local best= times
    times=$(mktemp)
    for _ in $(seq "$runs"); do
        local status=0
        /usr/bin/time -o "$times" -f '%U %S' timeout "$limit" "$vorl" "$@" >/dev/null 2>&1 || status=$?
        [ "$status" = 124 ] && { rm -f "$times"; echo over; return; }
        [ "$status" = 0 ] || { rm -f "$times"; echo "failed: $*" >&2; exit 1; }
        local took
        took=$(awk 'END { printf "%.0f", ($1 + $2) * 1e9 }' "$times")
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    rm -f "$times"
    echo "$best"
}

# workload_nanoseconds SIZE SETUP INPUT WORKLOAD: the workload alone, with L
# bound to a list of SIZE elements and X to the value of INPUT.
workload_nanoseconds() {
    local size=$1 setup=$2 input=$3 workload=$4
    local with without
    with=$(best_nanoseconds --eval "$setup" "(let L (cadr (car (cddr $size))) (let X $input $workload))")
    [ "$with" = over ] && { echo over; return; }
    without=$(best_nanoseconds --eval "$setup" "(let L (cadr (car (cddr $size))) (let X $input t))")
    local d=$((with - without))
    [ "$d" -lt 0 ] && d=0
    echo "$d"
}

report() { # NAME SIZE SETUP INPUT WORKLOAD
    local name=$1 size=$2
    shift 2
    local single double
    single=$(workload_nanoseconds "$size" "$@")
    double=$(workload_nanoseconds $((size * 2)) "$@")
    awk -v n="$name" -v a="$single" -v b="$double" -v limit="$limit" '
        function shown(t) { return t == "over" ? sprintf(">%d", limit) : sprintf("%.3f", t / 1e9) }
        BEGIN {
            r = "n/a";
            if (a != "over" && a > 0) r = b == "over" ? "over" : sprintf("%.2f", b / a);
            printf "%-34s %10s %10s %8s\n", n, shown(a), shown(b), r }'
}

copy='(def copy (xs) (if xs (join (car xs) (copy (cdr xs)))))'
nest='(def nest (xs acc) (if xs (nest (cdr xs) (list acc)) acc))'

printf '%-34s %10s %10s %8s\n' workload N 2N ratio
report 'non-tail copy, N=100000' 100000 "$copy" L '(id (copy X) nil)'
report 'print a nest N=100000 deep' 100000 "$nest" '(nest L nil)' X
report 'len of a string, N=100000' 100000 t '(map (fn (x) \a) L)' '(len X)'
report 'map [id _ _], N=1000000' 1000000 t L '(id (map [id _ _] X) nil)'
