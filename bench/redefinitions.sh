#!/usr/bin/env bash
# Times the sort of bench/redefinitions.vorl.md before and after the program
# redefines names of Bel's evaluator, in one run with the accelerations, and
# prints both with their ratio (after / before). Not run interpreted: there one
# sort takes seconds.
#
# usage: bench/redefinitions.sh [VORL]   (default: build/vorl)
set -euo pipefail
cd "$(dirname "$0")/.."
vorl=${1:-build/vorl}
[ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }

"$vorl" --benchmark bench/redefinitions.vorl.md | awk '
    { print; seconds[$1] = $2 }
    END { printf "ratio %.2f\n", (seconds["sort"] > 0 ? seconds["sort-after"] / seconds["sort"] : 0) }'
