#!/usr/bin/env bash
# Times interpreted Bel workloads through `vorl --eval`, with the compiled
# library and plans (default) and without them (VORL_AOT_DISABLE=1), and prints
# the seconds of each and their ratio. A workload's time is the best of several
# runs minus the best run of the same command line with the workload replaced
# by `t`, so start-up and image decoding are not counted. The rdc workload
# reads 1,000 characters in a Bel loop; the same loop taking the car of a list
# instead is timed too and taken off, so the figure is what the rdc calls cost. A run longer than
# LIMIT seconds is stopped and the workload reported as taking more than that
# (interpreted, fib 15 and the sort of 200 numbers take far longer than that).
# The prn workloads print a large number with the library's printer; the rows
# after each print the same number as the result, through the host's printer,
# for comparison. The backquote of a list holding a number is shown beside
# the quotation of the same list.
#
# usage: bench/bel_workloads.sh [VORL] [RUNS] [LIMIT] [PATTERN]
#   (defaults: build/vorl, 3, 300; PATTERN, a grep pattern, picks workloads by name)
set -euo pipefail
cd "$(dirname "$0")/.."
vorl=${1:-build/vorl}
runs=${2:-3}
limit=${3:-300}
only=${4:-}
[ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }

numbers=$(for i in $(seq 1 200); do printf '%d ' $(( (i * 37) % 101 )); done)

# A file of 600 bytes holding one list of symbols, and one of 1,000 characters.
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
syllables=(ka lo mi nu re sa ti vo)
text='('
for ((i = 0; ; i++)); do
    word=${syllables[i % 8]}${syllables[(i * 3 + 1) % 8]}
    ((i % 5 == 2)) && word=$word-${syllables[(i * 7) % 8]}
    ((i % 7 == 3)) && word=$word$((i % 10))
    ((${#text} + ${#word} + 2 > 600)) && break
    text="$text$word "
done
text="${text% })"
printf '%s%*s' "$text" $((600 - ${#text})) '' >"$files/symbols"
head -c 1000 /dev/zero | tr '\0' 'x' >"$files/characters"
counter=$(printf '%*s' 1000 '' | tr ' ' 'n')
loop='(def vorl-bench-read (s n) (if n (do (rdc s) (vorl-bench-read s (cdr n)))))'
base='(def vorl-bench-walk (s n) (if n (do (car n) (vorl-bench-walk s (cdr n)))))'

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

chosen() { [ -z "$only" ] || grep -q -- "$only" <<<"$1"; }

# print_row NAME FAST SLOW: one line of the table, nanoseconds (or "over") shown as seconds.
print_row() {
    awk -v n="$1" -v f="$2" -v s="$3" -v limit="$limit" '
        function shown(t) { return t == "over" ? sprintf(">%d", limit) : sprintf("%.6f", t / 1e9) }
        BEGIN {
            r = "n/a";
            if (f != "over" && f > 0) r = s == "over" ? sprintf(">%.0f", limit * 1e9 / f) : sprintf("%.2f", s / f);
            printf "%-22s %12s %12s %8s\n", n, shown(f), shown(s), r }'
}

report() { # NAME SETUP... WORKLOAD
    local name=$1
    chosen "$name" || return 0
    shift
    local fast slow
    fast=$(workload_seconds LC_ALL=C.UTF-8 -- "$@")
    slow=$(workload_seconds LC_ALL=C.UTF-8 VORL_AOT_DISABLE=1 -- "$@")
    print_row "$name" "$fast" "$slow"
}

# report_difference NAME SETUP... WORKLOAD BASELINE: WORKLOAD's time less BASELINE's.
report_difference() {
    local name=$1
    chosen "$name" || return 0
    shift
    local args=("$@")
    local last=$((${#args[@]} - 1))
    local baseline=${args[last]}
    unset "args[last]"
    local fast slow
    fast=$(difference_seconds LC_ALL=C.UTF-8 -- "$baseline" "${args[@]}")
    slow=$(difference_seconds LC_ALL=C.UTF-8 VORL_AOT_DISABLE=1 -- "$baseline" "${args[@]}")
    print_row "$name" "$fast" "$slow"
}

# difference_seconds ENV... -- BASELINE SETUP... WORKLOAD
difference_seconds() {
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    local baseline=$1
    shift
    local args=("$@")
    local last=$((${#args[@]} - 1))
    local with without
    with=$(best_seconds "${env[@]}" -- --eval "${args[@]}")
    [ "$with" = over ] && { echo over; return; }
    args[last]=$baseline
    without=$(best_seconds "${env[@]}" -- --eval "${args[@]}")
    local d=$((with - without))
    [ "$d" -lt 0 ] && d=0
    echo "$d"
}

printf '%-22s %12s %12s %8s\n' workload compiled interpreted ratio
report 'dedup:sort abracadabra' '(dedup:sort < "abracadabra")'
report 'fib 15 (unary)' "$fib" '(fib 15)'
report 'sort 200 numbers' "(len (sort < '($numbers)))"
report 'read 600-byte file' "(len (from \"$files/symbols\" (read)))"
report_difference 'rdc 1000 characters' \
    "$loop" "$base" "(vorl-bench-read (open \"$files/characters\" 'in) \"$counter\")" \
    "(vorl-bench-walk (open \"$files/characters\" 'in) \"$counter\")"
report '(prn 100000)' '(do (prn 100000) t)'
report '100000 as result' '100000'
report '(prn 1000000)' '(do (prn 1000000) t)'
report '1000000 as result' '1000000'
report '`(a 12345)' '`(a 12345)'
report "'(a 12345)" "'(a 12345)"
