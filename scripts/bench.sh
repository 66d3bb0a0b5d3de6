#!/usr/bin/env bash
# Frame-time benchmark: runs the real application's flock in the real engine (1024 × 768 main
# window, private virtual display) for a fixed number of frames and prints frame time (median,
# 95th and 99th percentile), frame rate, read-back frames against the others and the CPU time
# of one role pass.
#   scripts/bench.sh [frames]       (default 300; PLUMORA_BINARY picks the binary to run)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-300}"
case "$frames" in
  '' | *[!0-9]*) echo "usage: scripts/bench.sh [frames]" >&2; exit 2 ;;
esac

if [ -z "${PLUMORA_BINARY:-}" ]; then
  "$root/scripts/setup.sh" test
  build="$root/build/test"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLUMORA_BUILD_TESTS=ON \
    -DPLUMORA_AUTOMATION=ON -DPLUMORA_WERROR=ON >/dev/null
  cmake --build "$build" --target plumora
  export PLUMORA_BINARY="$build/plumora"
fi

cd "$root/tests/e2e"
PLUMORA_OWN_DISPLAY=1 "$root/scripts/with-display.sh" npx vite-node bench/flock_bench.ts "$frames"
