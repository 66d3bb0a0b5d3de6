#!/usr/bin/env bash
# Frame-time benchmark of the real application's flock in the real engine (1024 × 768 main
# window, private virtual display). In one run it prints the engine's own floor (the same window
# showing only a WebGL 2 canvas cleared every frame), the flock's frame times and frame rate as a
# fraction of that floor, and each compute pass and the bird draw timed alone on recorded flight
# states (tests/e2e/fixtures). See the README's "Benchmark" section for how to read it.
#   scripts/bench.sh [frames]       (default 300; PLUMORA_BINARY picks the binary to run)
#   scripts/bench.sh --record       records the flight states anew (after 5 s and 60 s of flight)
#   scripts/bench.sh --variants '[{}, {"NAME": ""}]'
#                                   times the scheduled velocity program built with each set of
#                                   definitions against the others, in one page (the first is
#                                   the reference), and checks that they write the same bits
# With PLUMORA_COMPARE_BINARY set, the two binaries take turns, PLUMORA_BENCH_ROUNDS times each
# (default 3), and the medians of their figures are printed side by side; every run's own report
# is kept in a folder it names.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frames="${1:-300}"
if [ "$frames" = "--record" ]; then
  command=(bench/record_flights.ts)
elif [ "$frames" = "--variants" ]; then
  [ $# -eq 2 ] || { echo "usage: scripts/bench.sh --variants '[{}, {\"NAME\": \"\"}]'" >&2; exit 2; }
  command=(bench/velocity_variants.ts "$2")
else
  case "$frames" in
    '' | *[!0-9]*) echo "usage: scripts/bench.sh [frames | --record | --variants JSON]" >&2; exit 2 ;;
  esac
  command=(bench/flock_bench.ts "$frames")
fi

PLUMORA_BINARY="${PLUMORA_BINARY:-$("$root/scripts/test-binary.sh")}"
export PLUMORA_BINARY

cd "$root/tests/e2e"
if [ -z "${PLUMORA_COMPARE_BINARY:-}" ] || [ "$frames" = "--record" ] || [ "$frames" = "--variants" ]; then
  PLUMORA_OWN_DISPLAY=1 "$root/scripts/with-display.sh" npx vite-node "${command[@]}"
  exit
fi

# Turns alternate which binary goes first, so a machine that slows down or speeds up during the
# session weighs on both alike.
rounds="${PLUMORA_BENCH_ROUNDS:-3}"
runs="$(mktemp -d "${TMPDIR:-/tmp}/plumora-bench.XXXXXX")"
binaries=("$PLUMORA_BINARY" "$PLUMORA_COMPARE_BINARY")
for round in $(seq "$rounds"); do
  order=(0 1)
  [ $((round % 2)) -eq 0 ] && order=(1 0)
  for which in "${order[@]}"; do
    label=$([ "$which" -eq 0 ] && echo A || echo B)
    echo "round $round of $rounds: $label (${binaries[$which]})" >&2
    PLUMORA_BINARY="${binaries[$which]}" PLUMORA_BENCH_SUMMARY="$runs/$label-$round.json" PLUMORA_OWN_DISPLAY=1 \
      "$root/scripts/with-display.sh" npx vite-node "${command[@]}" >"$runs/$label-$round.txt"
  done
done
echo "A: $PLUMORA_BINARY"
echo "B: $PLUMORA_COMPARE_BINARY"
echo "each run's report: $runs"
list() { local IFS=,; echo "$*"; }
npx vite-node bench/compare_runs.ts "$(list "$runs"/A-*.json)" "$(list "$runs"/B-*.json)"
