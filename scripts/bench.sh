#!/usr/bin/env bash
# Frame-time benchmark of the real application's flock in the real engine (1024 × 768 main
# window, private virtual display). In one run it prints the engine's own floor (the same window
# showing only a WebGL 2 canvas cleared every frame), the flock's frame times and frame rate as a
# fraction of that floor, and each compute pass and the bird draw timed alone on recorded flight
# states (tests/e2e/fixtures). See the README's "Benchmark" section for how to read it.
#   scripts/bench.sh [frames]       (default 300; PLUMORA_BINARY picks the binary to run)
#   scripts/bench.sh --record       records the flight states anew (after 5 s and 60 s of flight)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-300}"
if [ "$frames" = "--record" ]; then
  command=(bench/record_flights.ts)
else
  case "$frames" in
    '' | *[!0-9]*) echo "usage: scripts/bench.sh [frames | --record]" >&2; exit 2 ;;
  esac
  command=(bench/flock_bench.ts "$frames")
fi

PLUMORA_BINARY="${PLUMORA_BINARY:-$("$root/scripts/test-binary.sh")}"
export PLUMORA_BINARY

cd "$root/tests/e2e"
PLUMORA_OWN_DISPLAY=1 "$root/scripts/with-display.sh" npx vite-node "${command[@]}"
