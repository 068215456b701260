#!/usr/bin/env bash
# Times REPL submissions of LINES example lines with the compiled library and
# without it (VORL_AOT_DISABLE=1) and prints the seconds per call of each and
# their ratio: a whole submission through vorl/repl-submit of "(+ 1 2) => 3"
# and of the quoted constant "'a => a" (answered without an evaluation when
# compiled), and the reading of the same lines into examples by vorl/repl-read,
# as a document's examples are read.
# Interpreted, each (+ 1 2) takes most of a second: at 500 lines the script
# runs for several minutes.
#
# usage: bench/repl.sh [VORL] [LINES]   (defaults: build/vorl, 500)
set -euo pipefail
cd "$(dirname "$0")/.."
vorl=${1:-build/vorl}
lines=${2:-500}
[ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }

document=$(mktemp --suffix=.vorl.md)
trap 'rm -f "$document"' EXIT
cat >"$document" <<DOCUMENT
# REPL submissions

\`\`\`vorl example name=repl-submit timing=repl-submit lines=$lines
"(+ 1 2) => 3" => t
\`\`\`

\`\`\`vorl example name=repl-constant timing=repl-submit lines=$lines calls=5
"'a => a" => t
\`\`\`

\`\`\`vorl example name=repl-reader timing=repl-reader lines=$lines calls=200
"(+ 1 2) => 3" => (+ 1 2)
\`\`\`
DOCUMENT

compiled=$("$vorl" --benchmark "$document")
interpreted=$(VORL_AOT_DISABLE=1 "$vorl" --benchmark "$document")
printf '%-14s %14s %14s %10s\n' "lines=$lines" compiled interpreted ratio
paste <(echo "$compiled") <(echo "$interpreted") | while read -r name with _ without; do
    awk -v n="$name" -v a="$with" -v b="$without" \
        'BEGIN { printf "%-14s %14.9f %14.9f %10.1f\n", n, a, b, (a > 0 ? b / a : 0) }'
done
