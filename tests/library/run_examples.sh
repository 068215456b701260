#!/usr/bin/env bash
# Checks the example blocks of a library document against the built-in
# library: the blocks are copied, in order, into a document of their own, which
# is loaded in example mode (a load inside an example), so every `=>` is judged
# as the loader judges it and the first failed expectation fails the load.
# The definitions are not loaded again, so the library stays the built-in one.
#
# usage: run_examples.sh VORL DOCUMENT
set -u
vorl=$1
document=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk '/^```vorl example/ { on = 1 } on { print } on && /^```$/ { on = 0; print "" }' "$document" >"$work/examples.vorl.md"
blocks=$(grep -c '^```vorl example' "$work/examples.vorl.md")
printf '```vorl code\n(vorl/repl-host (quote evaluate) (quote example) (quote (load "examples.vorl.md")))\n```\n' >"$work/run.vorl.md"
output=$(cd "$work" && LC_ALL=C.UTF-8 "$vorl" run.vorl.md 2>&1)
case $(printf '%s\n' "$output" | tail -n 1) in
"(ok "*) echo "$blocks example blocks of $document passed"; exit 0 ;;
esac
printf '%s\n' "$output" | tail -n 20
exit 1
