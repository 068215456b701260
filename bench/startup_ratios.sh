#!/usr/bin/env bash
# Start-up of vorl as a multiple of the smallest process there is: builds an
# empty statically linked C program and times it interleaved with
# `vorl --eval t` and `vorl -x` (bench_cli_startup), reporting medians and
# ratios.
#
# usage: bench/startup_ratios.sh [BUILD]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -x "$build/vorl" ] && [ -x "$build/bench/bench_cli_startup" ] || { echo "build $build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc -O2 -static -o "$work/empty" "$work/empty.c"
"$build/bench/bench_cli_startup" "$build/vorl" "$work/empty"
