#!/usr/bin/env bash
# Builds and runs every test: first a Release build (build/), then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
# where the end-to-end cases run with the compiled library only.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-tools.sh
ensure_tools test

jobs=$(nproc)

echo "== Release build"
configure_and_build build -DCMAKE_BUILD_TYPE=Release -DVORL_UNIT_TESTS=ON
(cd build && ctest --output-on-failure -j "$jobs")

echo "== ASan+UBSan build"
# Line tables (-g1) are all that the sanitizers' reports use of the debug
# information, and compile in a fifth less time than full -g.
configure_and_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORL_SANITIZE=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DVORL_UNIT_TESTS=ON
(cd build-asan && VORL_CASES_COMPILED_ONLY=1 ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
