#!/usr/bin/env bash
# Terminal scenarios of the document REPL, run in tmux panes (80 columns
# unless a scenario resizes its pane): keys are sent with send-keys, pastes with paste-buffer -p (bracketed), and
# each screen is captured and compared with expected/NAME.screen. Files the
# REPL writes are compared with expected/, and every pane checks that the
# terminal settings after the REPL equal those before it, on every way out:
# commands, Ctrl-D, a failure, running out of memory and SIGTERM.
#
#   run_repl_tests.sh VORL
#
# VORL_AOT_DISABLE is passed on to the REPL; the screens and files expected
# are the same with and without it. With VORL_REPL_RECORD=1 the screens and
# files are written into expected/ instead of compared (review the diff).
set -euo pipefail

# The sanitizer suite runs the compiled library only, as it does for the
# end-to-end cases; 77 tells CTest the test was skipped.
if [[ -n ${VORL_CASES_COMPILED_ONLY:-} && -n ${VORL_AOT_DISABLE+set} ]]; then
    echo "skipped: VORL_CASES_COMPILED_ONLY is set"
    exit 77
fi

vorl=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
expected=$here/expected
work=$(mktemp -d)
socket=vorl-repl-$$
limit=${VORL_REPL_TIMEOUT:-180}
failures=0

# Panes run their commands with this bash, whatever the user's shell: shells
# differ in where they report a signal that ended a command.
tm() { SHELL=$BASH tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
    tm kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL [$scenario]: $*" >&2
    failures=$((failures + 1))
}

# start NAME [COLUMNS [KILOBYTES]]: a pane running the REPL in its own folder
# $work/NAME, with at most KILOBYTES of virtual memory if given.
start() {
    scenario=$1
    local dir=$work/$1
    mkdir -p "$dir"
    local environment=()
    if [[ -n ${VORL_AOT_DISABLE+set} ]]; then
        environment=(-e "VORL_AOT_DISABLE=$VORL_AOT_DISABLE")
    fi
    tm new-session -d -s "$1" -x "${2:-80}" -y 60 -c "$dir" "${environment[@]}" \
        "stty -g > stty.before; ${3:+ulimit -v $3;} '$vorl' 2> stderr.txt; echo \$? > status.txt; stty -g > stty.after; sleep 1000"
}

# The pane's rows, without trailing blank rows; capture-pane options such as
# -S - (from the start of the history) may be given.
screen() {
    tm capture-pane -p "$@" -t "$scenario" | awk '{ rows[NR] = $0 } END { n = NR; while (n > 0 && rows[n] == "") n--; for (i = 1; i <= n; i++) print rows[i] }'
}

# wait_for LINE: until the pane shows a row that is exactly LINE, then until
# it stops changing.
wait_for() {
    local deadline=$((SECONDS + limit))
    until screen | grep -qxF -- "$1"; do
        if ((SECONDS > deadline)); then
            fail "timed out waiting for: $1"
            screen >&2
            return 1
        fi
        sleep 0.1
    done
    settle
}

settle() {
    local before after
    before=$(screen)
    while :; do
        sleep 0.3
        after=$(screen)
        [[ $after == "$before" ]] && return 0
        before=$after
    done
}

type_text() { tm send-keys -t "$scenario" -l -- "$1"; }
press() { tm send-keys -t "$scenario" "$@"; }
submit() {
    type_text "$1"
    press Enter
}
command() {
    press Escape
    type_text "$1"
    press Enter
}

# resize COLUMNS: the pane takes that width; returns once the REPL's
# terminal has it.
resize() {
    tm set-option -w -t "$scenario" window-size manual
    tm resize-window -t "$scenario" -x "$1"
    local tty deadline=$((SECONDS + limit))
    tty=$(tm display-message -p -t "$scenario" '#{pane_tty}')
    until [[ $(stty size < "$tty") == *" $1" ]]; do
        if ((SECONDS > deadline)); then
            fail "the pane did not take $1 columns"
            return 1
        fi
        sleep 0.1
    done
    settle
}

# check_screen NAME [CAPTURE OPTIONS]: the pane as expected/NAME.screen
# holds it.
check_screen() {
    local name=$1
    shift
    if [[ -n ${VORL_REPL_RECORD:-} ]]; then
        screen "$@" > "$expected/$name.screen"
        return
    fi
    if ! diff -u "$expected/$name.screen" <(screen "$@") >&2; then
        fail "screen $name differs"
    fi
}

# finish STATUS: waits for the REPL to end and checks its status and the
# terminal settings.
finish() {
    local dir=$work/$scenario
    local deadline=$((SECONDS + limit))
    until [[ -s $dir/stty.after ]]; do
        if ((SECONDS > deadline)); then
            fail "the REPL did not end"
            return 1
        fi
        sleep 0.1
    done
    [[ $(cat "$dir/status.txt") == "$1" ]] || fail "exit status $(cat "$dir/status.txt"), expected $1"
    cmp -s "$dir/stty.before" "$dir/stty.after" || fail "terminal settings not restored"
}

check_file() {
    if [[ -n ${VORL_REPL_RECORD:-} ]]; then
        cp "$work/$scenario/$1" "$expected/$2"
        return
    fi
    cmp -s "$expected/$2" "$work/$scenario/$1" || { fail "$1 differs from expected/$2"; diff -u "$expected/$2" "$work/$scenario/$1" >&2 || true; }
}

scenario_session() {
    start session
    wait_for 'vorl example>'
    check_screen start
    submit '(+ 1 2)'
    wait_for '=> 3'
    submit '(+ 1 2) => 4'
    wait_for 'Actual   3'
    submit '(list 1'
    wait_for 'Incomplete Bel form'
    press C-j
    submit '2)'
    wait_for '=> (1 2)'
    type_text "'é"
    settle
    press BSpace
    press BSpace
    submit "'ok"
    wait_for '=> ok'
    submit '```'
    submit '```vorl code'
    submit '(def sq (x) (* x x))'
    submit '(sq 12)'
    wait_for '144'
    submit '```'
    command ':w out.vorl.md'
    wait_for 'Wrote out.vorl.md'
    command ':w out.vorl.md'
    wait_for 'err> out.vorl.md: File exists (os error 17)'
    submit '```vorl example'
    submit '(+ 2 2)'
    wait_for '=> 4'
    check_screen session
    command ':q'
    finish 0
    check_file out.vorl.md session.vorl.md
    (cd "$work/$scenario" && "$vorl" out.vorl.md > run.stdout 2>&1) || fail "vorl out.vorl.md failed"
    check_file run.stdout session.stdout
}

scenario_long_line() {
    start long-line
    wait_for 'vorl example>'
    type_text "(list 'aaaaaaaaaa 'bbbbbbbbbb 'cccccccccc 'dddddddddd 'eeeeeeeeee 'ffffffffff 'gggggggggg"
    type_text " 'hhh"
    settle
    check_screen long-line
    press BSpace BSpace BSpace BSpace
    type_text " 'iiiiiiiiii 'jjjjjjjjjj 'kkkkkkkkkk 'llllllllll 'mmmmmmmmmm 'nnnnnnnnnn 'oooooooooo)"
    settle
    press Enter
    wait_for '=> (aaaaaaaaaa'
    check_screen long-line-result
    press C-d
    finish 0
}

# Editing text that wrapped at one width is redrawn at another: the redraw
# starts on the prompt's row, keeping the rows above and leaving no stale row.
scenario_resize() {
    start resize 100
    wait_for 'vorl example>'
    submit "'marker"
    wait_for '=> marker'
    resize 40
    type_text "'$(printf 'b%.0s' {1..85})"
    wait_for "$(printf 'b%.0s' {1..20})"
    resize 100
    type_text z
    wait_for z
    check_screen resize-wider
    press Enter
    wait_for "=> $(printf 'b%.0s' {1..85})z"
    type_text "'$(printf 'a%.0s' {1..85})cd"
    wait_for cd
    resize 40
    type_text f
    wait_for "$(printf 'a%.0s' {1..20})cdf"
    # Narrowing pushed the top rows into the history.
    check_screen resize-narrower -S -
    press C-d
    finish 0
}

scenario_paste() {
    start paste
    wait_for 'vorl example>'
    submit '```'
    tm set-buffer -b document -- "$(cat "$here/paste-input.vorl.md")"
    tm paste-buffer -p -r -d -b document -t "$scenario"
    press Enter
    wait_for '=> 16'
    check_screen paste
    command ':w pasted.vorl.md'
    wait_for 'Wrote pasted.vorl.md'
    command ':q'
    finish 0
    check_file pasted.vorl.md paste.vorl.md
}

scenario_failure() {
    start failure
    wait_for 'vorl example>'
    submit "(vorl-bind 'vorl/repl-view nil)"
    finish 1
    check_file stderr.txt failure.stderr
}

# Small enough to run out quickly, with room for the REPL to start.
memory_limit=200000

# The number read is a list of that many t: it cannot fit.
scenario_out_of_memory() {
    start out-of-memory 80 $memory_limit
    wait_for 'vorl example>'
    submit '9999999999'
    finish 1
    check_file stderr.txt out-of-memory.stderr
}

# The REPL ends as SIGTERM ends a process: the shell reports the signal, which
# it does not for a status of 143 given by exit.
scenario_terminate() {
    start terminate
    wait_for 'vorl example>'
    local shell
    shell=$(tm display-message -p -t "$scenario" '#{pane_pid}')
    kill -TERM "$(pgrep -P "$shell")"
    finish 143
    screen | grep -q Terminated || fail "the shell did not report the signal"
}

# A memory limit cannot work beside a sanitizer's shadow memory: such a build
# does not even start under one, and skips the scenario that needs it.
scenarios=(session long_line resize paste failure terminate)
if probe=$( (ulimit -v $memory_limit && "$vorl" --eval t) 2>&1 ) || [[ $probe != *Sanitizer* ]]; then
    scenarios+=(out_of_memory)
else
    echo "out_of_memory: skipped, a sanitizer build cannot run under a memory limit"
fi

# The scenarios run side by side, each in its own pane and folder.
pids=()
for name in "${scenarios[@]}"; do
    ( "scenario_$name"; exit $((failures > 0)) ) &
    pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || failed=$((failed + 1))
done
if ((failed > 0)); then
    echo "$failed REPL terminal scenario(s) failed" >&2
    exit 1
fi
echo "REPL terminal scenarios passed"
