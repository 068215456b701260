#!/usr/bin/env bash
# Counts the instructions (callgrind) of one turn of the host-closure loop of
# bench_machine: the program runs one round and two rounds of a million
# turns, and the difference over a million is the figure, so set-up and
# start-up are not counted. Several build trees may be given: their figures
# are printed side by side.
#
# usage: bench/machine_instructions.sh [BUILD...]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# rounds PROGRAM N: the instructions of a run of N rounds.
rounds() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" "$1" "$2" >/dev/null 2>"$work/log" \
        || { echo "failed: $1 $2" >&2; cat "$work/log" >&2; exit 1; }
    awk '/^summary:/ { print $2 }' "$work/out"
}

for build in "${builds[@]}"; do
    program=$build/bench/bench_machine
    [ -x "$program" ] || { echo "no bench_machine in $build (build it first)" >&2; exit 1; }
    one=$(rounds "$program" 1)
    two=$(rounds "$program" 2)
    printf '%-40s %8d instructions per loop turn\n' "$build" $(((two - one) / 1000000))
done
