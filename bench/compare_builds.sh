#!/usr/bin/env bash
# Compares two builds of vorl on the number workloads of bel_workloads.sh, side
# by side in one run, with the compiled library on: the processor seconds
# (user + system) of the workload in each build and the ratio old / new. A
# workload's time is the best of RUNS runs less the best run of the same
# command line with the workload replaced by t; the runs of the two builds
# alternate, so a busy machine weighs on both alike. The figure against
# VORL_AOT_DISABLE=1 is bel_workloads.sh's; on a loaded machine, instruction
# counts (valgrind --tool=callgrind) are steadier than either.
#
# usage: bench/compare_builds.sh OLD-VORL [NEW-VORL] [RUNS]   (defaults: build/vorl, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
old=${1:?usage: bench/compare_builds.sh OLD-VORL [NEW-VORL] [RUNS]}
new=${2:-build/vorl}
runs=${3:-5}
for v in "$old" "$new"; do [ -x "$v" ] || { echo "no vorl at $v" >&2; exit 1; }; done

numbers=$(for i in $(seq 1 200); do printf '%d ' $(( (i * 37) % 101 )); done)
fib='(def fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))'
times=$(mktemp)
trap 'rm -f "$times"' EXIT

# seconds VORL ARGS...: processor seconds of one run.
seconds() {
    local vorl=$1
    shift
    env LC_ALL=C.UTF-8 /usr/bin/time -o "$times" -f '%U %S' "$vorl" "$@" >/dev/null 2>&1
    awk '{ print $1 + $2 }' "$times"
}

least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

report() { # NAME SETUP... WORKLOAD
    local name=$1
    shift
    local with=("$@") without=("$@")
    without[$((${#without[@]} - 1))]=t
    local ow= on= nw= nn=
    for _ in $(seq "$runs"); do
        ow=$(least "$(seconds "$old" --eval "${with[@]}")" "$ow")
        nw=$(least "$(seconds "$new" --eval "${with[@]}")" "$nw")
        on=$(least "$(seconds "$old" --eval "${without[@]}")" "$on")
        nn=$(least "$(seconds "$new" --eval "${without[@]}")" "$nn")
    done
    awk -v n="$name" -v ow="$ow" -v on="$on" -v nw="$nw" -v nn="$nn" 'BEGIN {
        b = ow - on; a = nw - nn; if (b < 0) b = 0; if (a < 0) a = 0
        r = (a > 0) ? sprintf("%.2f", b / a) : "n/a"
        printf "%-22s %10.3f %10.3f %8s\n", n, b, a, r }'
}

printf '%-22s %10s %10s %8s\n' workload old new ratio
report 'fib 15 (unary)' "$fib" '(fib 15)'
report 'sort 200 numbers' "(len (sort < '($numbers)))"
report 'print 600 ratios' "(map [/ _ 7] '($numbers $numbers $numbers))"
