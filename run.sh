#!/usr/bin/env bash
# Builds vorl (Release, in build/) when stale and runs it with the given
# arguments, in the directory it was called from. Only the program and what
# it embeds are built, quietly: a build with nothing to do prints nothing,
# and whatever a build prints (a failing compiler's errors) goes to standard
# error.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")"
source scripts/ensure-tools.sh
ensure_tools >&2
if [ ! -f build/build.ninja ]; then
    echo "run.sh: building vorl in build/ (a few minutes the first time)" >&2
fi
configure build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target vorl -j "$(nproc)" -- --quiet 2>&1 |
    sed -e '/^ninja: no work to do\.$/d' -e '/^-- /d' >&2
# Paths in the arguments (and the REPL's :w) are the caller's.
program=$PWD/build/vorl
cd "$caller"
exec "$program" "$@"
