#!/usr/bin/env bash
# Writes tools/startup_path.ld: the linker script that places the code a short
# run executes (`vorl -x`, then `vorl --eval t`) together at the front of the
# program text. A short run then maps that code with a few page
# faults instead of one fault for nearly every function, spread over two
# megabytes of text. The functions are those callgrind sees in these runs of a
# Release build; the C library's functions are placed by archive member (the
# library is not built with a section per function), with the processor
# variants of its string functions.
#
# A function missing from the list is only placed elsewhere, and a name that
# no longer exists matches nothing: rerun this script when the start-up path
# has changed much.
#
# usage: tools/startup_path.sh [BUILD]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
[ -x "$build/vorl" ] || { echo "build $build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

profile() {
    local out=$work/profile.$1
    shift
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$out" "$@" </dev/null >/dev/null 2>&1 || true
    # The functions with instructions of their own; a name is given once and
    # then referred to by its number.
    awk '
        match($0, /^c?fn=\([0-9]+\)/) {
            id = substr($0, RSTART, RLENGTH); sub(/^c?fn=/, "", id)
            rest = substr($0, RSTART + RLENGTH + 1)
            if (rest != "") names[id] = rest
            if ($0 ~ /^fn=/ && !(id in seen)) { seen[id] = 1; print names[id] }
        }' "$out"
}

# The archives built without a section per function: each defined function
# with its archive and member.
libc=$(cc -print-file-name=libc.a)
for archive in "$libc" "$(cc -print-file-name=libgcc_eh.a)" "$(cc -print-file-name=libgcc.a)"; do
    [ -f "$archive" ] || continue
    nm -A "$archive" 2>/dev/null | awk -v archive="${archive##*/}" \
        '$2 ~ /^[TtWi]$/ { n = split($1, parts, ":"); print $3, archive ":" parts[n - 1] }'
done >"$work/archive-symbols"
variants=$(ar t "$libc")

# sections FUNCTIONS: the input sections holding them. Ours and the C++
# runtime's functions have a section each; a complete-object constructor or
# destructor (C1, D1) is an alias in its base variant's section (C2, D2). The
# C library and the compiler's support library are placed by archive member;
# a string function's member selects a variant at start-up, so the variants
# this machine may pick come along.
sections() {
    awk 'NR == FNR { member[$1] = $2; next } ($1 in member) { print "member", member[$1]; next } { print "section", $1 }' \
        "$work/archive-symbols" "$1" | while read -r kind name; do
        if [ "$kind" = section ]; then
            echo "    *(.text.$name)"
            case $name in
            *C1E*) echo "    *(.text.${name/C1E/C2E})" ;;
            *D1E*) echo "    *(.text.${name/D1E/D2E})" ;;
            esac
            continue
        fi
        echo "    *$name(.text .text.*)"
        member=${name#*:}
        base=${member%.o}
        base=${base%%-*}
        case $name in
        libc.a:*)
            printf '%s\n' "$variants" | grep -E "^$base-(avx2|evex|evex512|avx512|avx)[-a-z0-9]*\.o$" | grep -v rtm |
                sed 's/.*/    *libc.a:&(.text .text.*)/' || true ;;
        esac
    done
}

# The routing run first, then what evaluating adds: the code of `vorl -x`
# lies in the first pages.
{
    echo "/* Written by tools/startup_path.sh: the code of short runs, placed together. */"
    echo "SECTIONS"
    echo "{"
    echo "  .text.startup_path : ALIGN(4096)"
    echo "  {"
    echo "    *crt1.o(.text .text.*)"
    echo "    *crtbeginT.o(.text .text.*)"
    echo "    *(.text.startup .text.startup.*)"
    # What valgrind does not show: the set-up of the vDSO, which it hides, and
    # madvise.
    for member in dl-object.o dl-setup_hash.o dl-lookup.o madvise.o; do
        echo "    *libc.a:$member(.text .text.*)"
    done
    for run in x eval; do
        case $run in
        x) profile x "$build/vorl" -x ;;
        eval) profile eval "$build/vorl" --eval t ;;
        esac | sed "s/'[0-9]*\$//" | grep -v -e '^0x' -e ' ' | awk '!seen[$0]++' >"$work/functions"
        sections "$work/functions"
    done | awk '!seen[$0]++'
    echo "  }"
    echo "}"
    echo "INSERT BEFORE .text;"
} >tools/startup_path.ld
echo "tools/startup_path.ld: $(grep -c '^    \*' tools/startup_path.ld) input section patterns"
