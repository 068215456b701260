#!/usr/bin/env bash
# Times four workloads that once took time quadratic in their size, at a size
# N and at 2N, side by side, and prints the seconds of each and their ratio (a
# linear workload shows a ratio near 2). A time is CPU seconds (user and
# system), which a busy machine disturbs far less than wall time. A
# workload's time is the best of several runs minus the best run of the same
# command line with the workload replaced by `t`, so start-up and building the
# input are not counted. The runs at N and at 2N alternate. A run longer than
# LIMIT seconds of wall time is stopped and reported as taking more than that.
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

# cpu_nanoseconds ARGS...: the CPU time of one run, or "over" once it passes
# the limit.
cpu_nanoseconds() {
    local times status=0
    times=$(mktemp)
    /usr/bin/time -o "$times" -f '%U %S' timeout "$limit" "$vorl" "$@" >/dev/null 2>&1 || status=$?
    [ "$status" = 124 ] && { rm -f "$times"; echo over; return; }
    [ "$status" = 0 ] || { rm -f "$times"; echo "failed: $*" >&2; exit 1; }
    awk 'END { printf "%.0f", ($1 + $2) * 1e9 }' "$times"
    rm -f "$times"
}

# least A B: the smaller of two times, "over" counting as the larger.
least() {
    if [ -z "$1" ] || [ "$1" = over ]; then echo "$2"
    elif [ "$2" = over ] || [ "$2" -ge "$1" ]; then echo "$1"
    else echo "$2"; fi
}

report() { # NAME SIZE SETUP INPUT WORKLOAD
    local name=$1 size=$2 setup=$3 input=$4 workload=$5
    # The workload at SIZE and at twice SIZE, each with L bound to a list of
    # that many elements and X to the value of INPUT, and the same command
    # lines with the workload replaced by t. The four run in turn in every
    # round, so a change in the machine's load falls on all of them alike.
    local -a lines=(
        "(let L (cadr (car (cddr $size))) (let X $input $workload))"
        "(let L (cadr (car (cddr $size))) (let X $input t))"
        "(let L (cadr (car (cddr $((size * 2))))) (let X $input $workload))"
        "(let L (cadr (car (cddr $((size * 2))))) (let X $input t))"
    )
    local -a best=("" "" "" "")
    for _ in $(seq "$runs"); do
        for i in 0 1 2 3; do
            [ "${best[$i]}" = over ] && continue
            local took
            took=$(cpu_nanoseconds --eval "$setup" "${lines[$i]}")
            best[$i]=$(least "${best[$i]}" "$took")
        done
    done
    awk -v n="$name" -v w1="${best[0]}" -v t1="${best[1]}" -v w2="${best[2]}" -v t2="${best[3]}" -v limit="$limit" '
        function alone(w, t) { if (w == "over") return "over"; return w > t ? w - t : 0 }
        function shown(t) { return t == "over" ? sprintf(">%d", limit) : sprintf("%.3f", t / 1e9) }
        BEGIN {
            a = alone(w1, t1); b = alone(w2, t2);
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
