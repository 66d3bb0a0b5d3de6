#!/usr/bin/env bash
# Builds the test build's application (automation on) and prints its path; the measuring and
# stress scripts run it when PLUMORA_BINARY names no other binary. Build output goes to stderr.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/test"
{
  "$root/scripts/setup.sh" test
  source "$root/scripts/compiler-cache.sh"
  cmake -S "$root" -B "$build" -G Ninja "${compiler_cache[@]}" -DCMAKE_BUILD_TYPE=Release -DPLUMORA_BUILD_TESTS=ON \
    -DPLUMORA_AUTOMATION=ON -DPLUMORA_WERROR=ON >/dev/null
  cmake --build "$build" --target plumora
} >&2
echo "$build/plumora"
