#!/usr/bin/env bash
# Checks the example blocks of every document under library/ and examples/,
# each by an example-mode load (a load inside an example), so every `=>` and
# `~=>` is judged as the loader judges it and the first failed expectation
# fails the load, and with it this check.
#
# A document whose definitions the library image already holds (the documents
# the image builder runs) is not loaded again: a document of the same name
# that holds only its example blocks, on their own lines, is loaded instead,
# so the examples run against the built-in library and a failure names the
# document's own line. Any other document is loaded whole, from a copy of its
# folder, so that its own loads resolve as they do in place. A fence left open
# at the end (the REPL's start document leaves one for the first submission)
# is closed in the copy. With VORL_CASES_COMPILED_ONLY set (the sanitizer run)
# the documents run as they are only, as the end-to-end cases do.
#
# usage: check_documents.sh VORL SOURCE_DIR
set -u
vorl=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The runner: a piped document, so the document root is the folder it runs in.
runner() {
    printf '```vorl code\n(vorl/repl-host (quote evaluate) (quote example) (quote (load "%s")))\n```\n' "$1"
}

# Prints the document with a fence left open at its end closed.
close_open_fence() {
    awk '
        { print; line = $0; sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line) }
        !open && match(line, /^```+/) { open = 1; fence = substr(line, 1, RLENGTH); next }
        open && line ~ /^```+$/ && length(line) >= length(fence) { open = 0 }
        END { if (open) print fence }
    ' "$1"
}

check() {
    local relative=$1 slot=$2 directory name blocks output
    directory=$work/$slot
    mkdir -p "$directory"
    case $relative in
    library/boot/*.vorl.md | library/bel.vorl.md | library/repl-reader.vorl.md | library/vorl.vorl.md)
        name=$(basename "$relative")
        awk '/^```vorl example/ { on = 1 } { print on ? $0 : "" } on && /^```$/ { on = 0 }' \
            "$source_dir/$relative" >"$directory/$name" ;;
    *)
        cp -R "$(dirname "$source_dir/$relative")/." "$directory/"
        name=$(basename "$relative")
        close_open_fence "$source_dir/$relative" >"$directory/$name" ;;
    esac
    blocks=$(grep -c '^```vorl example' "$source_dir/$relative")
    # The image-only number and text definitions of library/boot/ are mostly
    # replaced by compiled translations, so their examples also run without
    # them, against the definitions themselves. (The other documents would
    # take many minutes so.)
    # The examples of Bel's evaluator in bel.vorl.md (blocks named
    # evaluator-...) run that way too, from a document of those blocks alone.
    local runs=("")
    case $relative in
    library/boot/*) [ -n "${VORL_CASES_COMPILED_ONLY:-}" ] || runs+=(VORL_AOT_DISABLE=1) ;;
    library/bel.vorl.md)
        if [ -z "${VORL_CASES_COMPILED_ONLY:-}" ]; then
            mkdir -p "$directory/evaluator"
            awk '/^```vorl example=evaluator-/ { on = 1 } { print on ? $0 : "" } on && /^```$/ { on = 0 }' \
                "$source_dir/$relative" >"$directory/evaluator/$name"
            runs+=(VORL_AOT_DISABLE=1)
        fi ;;
    esac
    for extra in "${runs[@]}"; do
        local from=$directory
        [ -n "$extra" ] && [ -d "$directory/evaluator" ] && from=$directory/evaluator
        # shellcheck disable=SC2086 # one word per variable
        output=$(cd "$from" && runner "$name" | env -u VORL_AOT_DISABLE LC_ALL=C.UTF-8 $extra "$vorl" 2>&1)
        case $(printf '%s\n' "$output" | tail -n 1) in
        "(ok "*) ;;
        *)
            echo "FAILED: $relative${extra:+ ($extra)}"
            printf '%s\n' "$output" | tail -n 20
            return 1 ;;
        esac
    done
    echo "passed: $relative ($blocks example blocks)"
}

documents=$(cd "$source_dir" && find library examples -name '*.vorl.md' | sort)
slot=0
pids=()
for relative in $documents; do
    slot=$((slot + 1))
    check "$relative" "$slot" >"$work/$slot.log" 2>&1 &
    pids+=($!)
done
status=0
slot=0
for pid in "${pids[@]}"; do
    slot=$((slot + 1))
    wait "$pid" || status=1
    cat "$work/$slot.log"
done
exit $status
