#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a higher layer. The
# layers, bottom to top; a file may include its own layer and lower ones.
#   check-layers.sh SRC_DIR [STAMP_FILE]
set -euo pipefail
layers=(support os value bootstrap_reader evaluator machine compiled document repl cli)
src=${1:?usage: check-layers.sh SRC_DIR [STAMP_FILE]}

declare -A rank
for index in "${!layers[@]}"; do
    rank[${layers[$index]}]=$index
done

status=0
while IFS= read -r file; do
    relative=${file#"$src"/}
    own=${relative%%/*}
    if [ -z "${rank[$own]+set}" ]; then
        echo "$relative: not in a layer folder (${layers[*]})" >&2
        status=1
        continue
    fi
    while IFS=: read -r line target; do
        layer=${target%%/*}
        [ -n "${rank[$layer]+set}" ] || continue
        if [ "${rank[$layer]}" -gt "${rank[$own]}" ]; then
            echo "$relative:$line: includes $target from the higher layer $layer" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p;t;s/.*//p' "$file" | awk 'NF { print NR ":" $0 }')
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$status" -ne 0 ]; then
    echo "layer check failed: lower layers never include higher ones (${layers[*]})" >&2
    exit 1
fi
[ -z "${2:-}" ] || touch "$2"
