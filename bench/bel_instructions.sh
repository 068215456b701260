#!/usr/bin/env bash
# Counts the instructions (callgrind) of the interpreted Bel workloads through
# `vorl --eval`, with the compiled library (default) or, with
# VORL_AOT_DISABLE=1 in the environment, without it. Each figure is the
# workload's run minus the same command line with the workload replaced by
# `t`, so start-up and image decoding are not counted. Several vorl programs
# may be given: their figures are printed side by side, with the ratio of
# the first to each other.
#
# usage: bench/bel_instructions.sh [VORL...]   (default: build/vorl)
#        WORKLOADS="dedup fib" bench/bel_instructions.sh ...   (a subset)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(build/vorl)
for vorl in "${programs[@]}"; do
    [ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }
done

numbers=$(for i in $(seq 1 200); do printf '%d ' $(( (i * 37) % 101 )); done)
fib='(def fib (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2)))))'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# instructions VORL ARGS...: the instructions callgrind counts for one run.
instructions() {
    local vorl=$1
    shift
    local out="$work/callgrind.out"
    LC_ALL=C.UTF-8 valgrind --tool=callgrind --callgrind-out-file="$out" "$vorl" "$@" >/dev/null 2>"$work/log" \
        || { echo "failed: $vorl $*" >&2; cat "$work/log" >&2; exit 1; }
    awk '/^summary:/ { print $2 }' "$out"
}

# workload VORL SETUP... WORKLOAD: instructions of the workload alone.
workload() {
    local vorl=$1
    shift
    local args=("$@")
    local last=$((${#args[@]} - 1))
    local with without
    with=$(instructions "$vorl" --eval "${args[@]}")
    args[last]=t
    without=$(instructions "$vorl" --eval "${args[@]}")
    echo $((with - without))
}

report() { # NAME KEY SETUP... WORKLOAD
    local name=$1 key=$2
    shift 2
    case " ${WORKLOADS:-dedup fib sort nof} " in *" $key "*) ;; *) return ;; esac
    local line first=
    line=$(printf '%-22s' "$name")
    for vorl in "${programs[@]}"; do
        local n
        n=$(workload "$vorl" "$@")
        line+=$(printf ' %16s' "$n")
        if [ -z "$first" ]; then first=$n; else line+=$(awk -v a="$first" -v b="$n" 'BEGIN { printf " (%.2fx)", a / b }'); fi
    done
    echo "$line"
}

printf '%-22s' workload
for vorl in "${programs[@]}"; do printf ' %16s' "${vorl: -16}"; done
echo
report 'dedup:sort abracadabra' dedup '(dedup:sort < "abracadabra")'
report 'fib 15 (unary)' fib "$fib" '(fib 15)'
report 'sort 200 numbers' sort "(len (sort < '($numbers)))"
report 'len nof 1000' nof '(len (nof 1000 t))'
