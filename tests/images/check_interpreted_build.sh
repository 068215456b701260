#!/usr/bin/env bash
# Builds the startup images again with VORL_AOT_DISABLE=1, so that the builder
# attaches no native entries while the library loads, and fails unless every
# file it writes is byte for byte the one the build made: attaching them must
# change nothing that is built, library-cell flags included.
#
# usage: check_interpreted_build.sh BUILD_IMAGES LIBRARY_DIR IMAGES_DIR
set -euo pipefail
builder=$1
library=$2
images=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

VORL_AOT_DISABLE=1 "$builder" "$library" "$work"
status=0
for file in router.image cli.image library.image repl.image row_texts.inc; do
    cmp "$images/$file" "$work/$file" || status=1
done
exit $status
