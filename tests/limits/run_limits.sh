#!/usr/bin/env bash
# Runs the built vorl where the case runner cannot: with standard descriptors
# closed, under a memory limit, and within a time bound. A case is a shell
# command run in this folder with $VORL set; its standard output, standard
# error and exit status are compared byte for byte with NAME.stdout,
# NAME.stderr (missing means empty) and NAME.status (missing means 0). A run
# past its bound is stopped and fails. A case marked all or release runs as it
# is and with VORL_AOT_DISABLE=1, one run after the other; one marked compiled
# runs as it is only (what it checks does not depend on the compiled library,
# and interpreted it would take minutes). With --sanitized (the sanitizer
# build) only the cases marked all run: a memory limit cannot work beside the
# sanitizer's shadow memory, and the timed work is too slow there.
#
# usage: tests/limits/run_limits.sh VORL [--sanitized]
set -u
VORL=$1
sanitized=${2:-}
export VORL
cd "$(dirname "$0")"

failed=0
passed=0

# check NAME SECONDS WHERE COMMAND: WHERE is all, release or compiled.
check() {
    local name=$1 seconds=$2 where=$3 command=$4
    if [ "$where" != all ] && [ "$sanitized" = --sanitized ]; then
        echo "--- $name: skipped in the sanitizer build"
        return
    fi
    # The sanitizer build runs several times slower: its bounds are wider.
    [ "$sanitized" = --sanitized ] && seconds=$((seconds * 4))
    local modes=("" VORL_AOT_DISABLE=1)
    [ "$where" = compiled ] && modes=("")
    local mode
    for mode in "${modes[@]}"; do
        local out err status
        out=$(mktemp) err=$(mktemp)
        # shellcheck disable=SC2086 # the mode is one word or none
        env -u VORL_AOT_DISABLE LC_ALL=C.UTF-8 $mode timeout -s KILL "$seconds" bash -c "$command" </dev/null >"$out" 2>"$err"
        status=$?
        local want_status=0 differs=0
        [ -f "$name.status" ] && want_status=$(cat "$name.status")
        if [ $status = 137 ]; then
            echo "--- $name ($mode): stopped after $seconds s"
            differs=1
        else
            cmp -s "$out" <(cat "$name.stdout" 2>/dev/null) || { differs=1; echo "--- $name ($mode): stdout differs"; diff <(cat "$name.stdout" 2>/dev/null) "$out" | head -20; }
            cmp -s "$err" <(cat "$name.stderr" 2>/dev/null) || { differs=1; echo "--- $name ($mode): stderr differs"; diff <(cat "$name.stderr" 2>/dev/null) "$err" | head -20; }
            [ "$status" = "$want_status" ] || { differs=1; echo "--- $name ($mode): exit status $status, expected $want_status"; }
        fi
        rm -f "$out" "$err"
        if [ $differs = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    done
}

# A closed standard descriptor is never handed to a file the program opens:
# the result meant for standard output does not land in written.tmp, and
# standard input does not read input.txt; both fail as the closed descriptor did.
check closed-streams 60 all '
    "$VORL" closed-output.vorl.md >&-; echo "output closed: status $?"; cat written.tmp; rm -f written.tmp
    "$VORL" closed-input.vorl.md <&-; echo "input closed: status $?"'

# Memory that runs out ends the run with a message, not a signal.
check out-of-memory 60 compiled 'ulimit -v 200000; exec "$VORL" --eval "(* 100000 100000)"'

# A 3 MB string literal in a document is read front to back by the compiled
# reader, and the block's lines are let go before it runs: it fits where
# holding the text three or four times over did not.
check big-literal 120 compiled '
    { printf "\`\`\`vorl code\n(set s \""; head -c 3000000 /dev/zero | tr "\0" a; printf "\")\n(car s)\n\`\`\`\n"; } >big.tmp.vorl.md
    (ulimit -v 450000; "$VORL" big.tmp.vorl.md); echo "status $?"; rm -f big.tmp.vorl.md'

echo "$passed passed, $failed failed"
[ $failed = 0 ]
