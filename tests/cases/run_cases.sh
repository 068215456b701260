#!/usr/bin/env bash
# Runs the end-to-end cases of one folder against a built vorl and compares
# standard output, standard error and exit status byte for byte.
#
# A case is NAME.args (one argument per line), NAME.vorl.md or NAME.bel (run as
# `vorl FILE`), with optional NAME.stdin (a file, or a link to a folder for an
# input that cannot be read), and the expected NAME.stdout, NAME.stderr
# (missing means empty) and NAME.status (missing means 0). Cases run in their
# own folder, or, with NAME.nowhere, in a working directory that is removed
# before vorl starts; the folder's absolute path is written <dir> in the
# expectations, and the folder holding all case folders <cases>. Every case
# runs twice: as it is and with VORL_AOT_DISABLE=1, since the accelerations
# must never change an answer. A case with NAME.env runs once instead, with
# the variables that file lists (one NAME=VALUE a line; empty for none): for
# the few answers that report whether the accelerations are on, and for cases
# whose interpreted run would take many minutes. Cases run side by side
# (VORL_CASES_JOBS at a time, default the number of processors); the runs of
# one case run one after the other, as they may share files.
set -u
vorl=$1
folder=$(cd "$2" && pwd -P)
reports=$(mktemp -d)
trap 'rm -rf "$reports"' EXIT

# Runs one case once and appends what differs to its report; answers whether
# the run matched.
run_case() { # base kind report env...
    local base=$1 kind=$2 report=$3
    shift 3
    local name=${base##*/} input=/dev/null args=() where=$folder
    [ -e "$base.stdin" ] && input="$base.stdin"
    [ -f "$base.nowhere" ] && where=$(mktemp -d)
    case $kind in
    args) mapfile -t args <"$base.args" ;;
    file) args=("$name$1"); shift ;;
    esac
    local out err status
    out=$(mktemp) err=$(mktemp)
    (cd "$where" && { [ "$where" = "$folder" ] || rmdir "$where"; } &&
        env -u VORL_AOT_DISABLE "$@" "$vorl" "${args[@]}" <"$input" >"$out" 2>"$err")
    status=$?
    sed -i "s|$folder|<dir>|g; s|${folder%/*}|<cases>|g" "$out" "$err"
    local want_status=0
    [ -f "$base.status" ] && want_status=$(cat "$base.status")
    local differs=0
    {
        cmp -s "$out" <(cat "$base.stdout" 2>/dev/null) || { differs=1; echo "--- $name ($*): stdout differs"; diff <(cat "$base.stdout" 2>/dev/null) "$out" | head -20; }
        cmp -s "$err" <(cat "$base.stderr" 2>/dev/null) || { differs=1; echo "--- $name ($*): stderr differs"; diff <(cat "$base.stderr" 2>/dev/null) "$err" | head -20; }
        [ "$status" = "$want_status" ] || { differs=1; echo "--- $name ($*): exit status $status, expected $want_status"; }
    } >>"$report"
    rm -f "$out" "$err"
    return $differs
}

# Runs every run of one case; writes NAME.passed and NAME.failed counts.
run_all() { # base kind suffix report
    local base=$1 kind=$2 suffix=$3 report=$4 passed=0 failed=0
    local runs=("" VORL_AOT_DISABLE=1)
    # The sanitizer build runs the compiled mode only: interpreted runs there
    # cost tens of minutes and check nothing the Release run does not.
    [ -n "${VORL_CASES_COMPILED_ONLY:-}" ] && runs=("")
    if [ -f "$base.env" ]; then
        mapfile -t given <"$base.env"
        runs=("${given[*]}")
    fi
    for extra in "${runs[@]}"; do
        # shellcheck disable=SC2086 # one word per variable
        if [ $kind = args ]; then
            run_case "$base" args "$report" LC_ALL=C.UTF-8 $extra
        else
            run_case "$base" file "$report" "$suffix" LC_ALL=C.UTF-8 $extra
        fi && passed=$((passed + 1)) || failed=$((failed + 1))
    done
    echo "$passed $failed" >"$report.count"
}

jobs=${VORL_CASES_JOBS:-$(nproc)}
shopt -s nullglob
reports_in_order=()
for spec in "$folder"/*.args "$folder"/*.vorl.md "$folder"/*.bel; do
    case $spec in
    *.args) base=${spec%.args}; kind=args; suffix= ;;
    *.vorl.md) base=${spec%.vorl.md}; kind=file; suffix=.vorl.md ;;
    *.bel) base=${spec%.bel}; kind=file; suffix=.bel ;;
    esac
    # Documents that only serve other cases (loaded helpers) have no expectations.
    [ -f "$base.stdout" ] || [ -f "$base.stderr" ] || [ -f "$base.status" ] || continue
    report="$reports/${#reports_in_order[@]}"
    reports_in_order+=("$report")
    : >"$report"
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_all "$base" "$kind" "$suffix" "$report" &
done
wait

passed=0
failed=0
for report in "${reports_in_order[@]}"; do
    cat "$report"
    read -r p f <"$report.count"
    passed=$((passed + p))
    failed=$((failed + f))
done
echo "$passed passed, $failed failed"
[ $failed = 0 ]
