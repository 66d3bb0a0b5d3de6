#!/usr/bin/env bash
# Configures the sanitized build (build/sanitize: clang 16 with libc++, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer's coverage, line tables) and builds the given targets:
# the host's unit tests (host_tests) and the libFuzzer harnesses (<name>_fuzzer) share its
# objects. A front end already built elsewhere is taken from $PLUMORA_FRONTEND_DIST_DIR.
#   scripts/sanitized-build.sh target...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/compiler-cache.sh"

build="$root/build/sanitize"
# Each target is compiled as one unit (a unity build): the JSON library's and Asio's templates
# are then instantiated, instrumented and optimised once a target rather than once a file. On two
# cores, 244 s of CPU instead of 660 s (155 s instead of 341 s from a cold cache), and the tests
# run as long. The unity sources name the files by their full paths, so a compiler cache serves
# this build's objects to the same clone only. Each file compiles on its own in the other builds
# (the host tests with -DPLUMORA_BUILD_TESTS=ON in any build folder).
options=(-DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -gline-tables-only" -DPLUMORA_SANITIZE=ON
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0
  -DPLUMORA_FUZZ_HARNESSES=ON -DPLUMORA_BUILD_TESTS=ON -DPLUMORA_WERROR=ON "${compiler_cache[@]}")
[ -z "${PLUMORA_FRONTEND_DIST_DIR:-}" ] ||
  options+=(-DPLUMORA_FRONTEND_DIST_DIR="$PLUMORA_FRONTEND_DIST_DIR")
# A folder configured with another compiler (g++, by earlier versions) starts afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-16$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build" --target "$@"
