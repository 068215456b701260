#!/usr/bin/env bash
# Counts the instructions (callgrind) that reading streams costs through a whole
# `vorl --eval` call path: one rdc called from a Bel loop (a loop of rdc calls
# less the same loop taking the car of a list), and one (from F (read)) of a
# 600-byte file of symbols less (from F t), both with the compiled library (the
# host reader), and what (from F t) itself costs. Timings on a shared machine
# vary too much for a difference of two interpreted loops, which is why this
# counts instructions; bench_stream_reader times the same reads against the Bel
# definitions side by side (the definitions take seconds a character, too long
# to run under callgrind).
#
# usage: bench/stream_instructions.sh [VORL]   (default build/vorl; needs valgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
vorl=${1:-build/vorl}
[ -x "$vorl" ] || { echo "no vorl at $vorl (build it first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
head -c 1000 /dev/zero | tr '\0' 'x' >"$files/characters"
symbols() { # SIZE: one list of symbols padded with blanks to SIZE bytes
    local size=$1 text='(' word i
    local syllables=(ka lo mi nu re sa ti vo)
    for ((i = 0; ; i++)); do
        word=${syllables[i % 8]}${syllables[(i * 3 + 1) % 8]}
        ((i % 5 == 2)) && word=$word-${syllables[(i * 7) % 8]}
        ((i % 7 == 3)) && word=$word$((i % 10))
        ((${#text} + ${#word} + 2 > size)) && break
        text="$text$word "
    done
    text="${text% })"
    printf '%s%*s' "$text" $((size - ${#text})) ''
}
symbols 600 >"$files/symbols"

instructions() { # ENV... -- EXPRESSIONS...
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    env "${env[@]}" valgrind --tool=callgrind --callgrind-out-file="$files/out" "$vorl" --eval "$@" 2>&1 >/dev/null \
        | awk '/Collected/ { print $4 }'
}

loop='(def bench-loop (s n) (if n (do (rdc s) (bench-loop s (cdr n)))))'
walk='(def bench-loop (s n) (if n (do (car n) (bench-loop s (cdr n)))))'
open="(open \"$files/characters\" 'in)"

# per_rdc ENV... -- COUNT: instructions of one rdc.
per_rdc() {
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    local n=$2 counter
    counter=$(printf '%*s' "$n" '' | tr ' ' 'n')
    local with without
    with=$(instructions "${env[@]}" -- "$loop" "(bench-loop $open \"$counter\")")
    without=$(instructions "${env[@]}" -- "$walk" "(bench-loop $open \"$counter\")")
    echo $(((with - without) / n))
}

# per_read ENV... -- FILE BYTES: instructions of (from F (read)) for 600 bytes.
per_read() {
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    local file=$2 bytes=$3
    local with without
    with=$(instructions "${env[@]}" -- "(from \"$file\" t)" "(no (from \"$file\" (read)))")
    without=$(instructions "${env[@]}" -- "(from \"$file\" t)" "(no (from \"$file\" t))")
    echo $(((with - without) * 600 / bytes))
}

rdc_host=$(per_rdc -- 100)
read_host=$(per_read -- "$files/symbols" 600)
from=$(($(instructions -- "(from \"$files/symbols\" t)" t) - $(instructions -- t t)))
printf '%-36s %14s\n' 'instructions, compiled library' count
printf '%-36s %14d\n' 'one rdc' "$rdc_host"
printf '%-36s %14d\n' 'rdc of 1000 characters' $((rdc_host * 1000))
printf '%-36s %14d\n' '(read) of 600 bytes, from taken off' "$read_host"
printf '%-36s %14d\n' '(from F t) alone' "$from"
