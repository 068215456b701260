#!/usr/bin/env bash
# Times the forms of bench/plans.vorl.md with plans and without them
# (VORL_AOT_DISABLE=1) and prints the seconds per call of each and their ratio.
#
# usage: bench/plans.sh [VORL]   (default: build/vorl)
set -euo pipefail
cd "$(dirname "$0")/.."
vorl=${1:-build/vorl}
[ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }

planned=$("$vorl" --benchmark bench/plans.vorl.md)
interpreted=$(VORL_AOT_DISABLE=1 "$vorl" --benchmark bench/plans.vorl.md)
printf '%-10s %14s %14s %10s\n' form planned interpreted ratio
paste <(echo "$planned") <(echo "$interpreted") | while read -r name with _ without; do
    awk -v n="$name" -v a="$with" -v b="$without" \
        'BEGIN { printf "%-10s %14.9f %14.9f %10.0f\n", n, a, b, (a > 0 ? b / a : 0) }'
done
