#!/usr/bin/env bash
# Builds vorl (Release, in build/) when stale and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-tools.sh
ensure_tools
configure_and_build build -DCMAKE_BUILD_TYPE=Release >&2
exec build/vorl "$@"
