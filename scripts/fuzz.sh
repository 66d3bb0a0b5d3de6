#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz in the sanitized build (scripts/sanitized-build.sh:
# clang 16, libc++, AddressSanitizer and UndefinedBehaviorSanitizer) and runs each for a while:
#   scripts/fuzz.sh [seconds per harness, default 60] [harness...]
# New inputs collect in build/sanitize/corpus/<harness> (the committed seeds in
# tests/fuzz/corpus/<harness> are read, never written); a crash leaves its input in
# build/sanitize/artifacts/ and ends the script with a failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(bridge_message store_file window_state_file app_scheme_path shortcut)

build="$root/build/sanitize"
mkdir -p "$build"
if ! "$root/scripts/sanitized-build.sh" $(printf '%s_fuzzer ' "${harnesses[@]}") >"$build/fuzz-build.log" 2>&1; then
  tail -n 60 "$build/fuzz-build.log"
  echo "fuzz: building the harnesses failed (all of it in $build/fuzz-build.log)" >&2
  exit 1
fi

mkdir -p "$build/artifacts"
# Short allocation stacks in reports: the harnesses allocate a lot, and a full stack for every
# allocation halves their speed. A crash input can be rerun with the defaults for the whole story.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=4}"
# One harness per core at a time: each is a single process.
parallel="$(nproc)"

# Fuzzes one harness; its output goes to its log.
fuzz_one() {
  local harness=$1
  local corpus="$build/corpus/$harness"
  mkdir -p "$corpus"
  (cd "$build" && "./${harness}_fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/${harness}-" \
    "$corpus" "$root/tests/fuzz/corpus/$harness" >"$build/$harness.log" 2>&1)
}

echo "== fuzzing ${harnesses[*]} for ${seconds} s each, ${parallel} at a time"
for harness in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  status="$build/$harness.status"
  rm -f "$status"
  (if fuzz_one "$harness"; then echo 0; else echo 1; fi >"$status") &
done
wait

failed=0
for harness in "${harnesses[@]}"; do
  log="$build/$harness.log"
  if [ "$(cat "$build/$harness.status" 2>/dev/null)" != 0 ]; then
    tail -n 60 "$log"
    echo "fuzz: $harness failed; its input is in $build/artifacts/" >&2
    failed=1
    continue
  fi
  # One line: executions, coverage (edges) and features, from libFuzzer's final statistics.
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)"
  features="$(grep -o 'ft: [0-9]*' "$log" | tail -n 1)"
  echo "   $harness: ${runs:-?} executions, ${coverage:-cov: ?} edges, ${features:-ft: ?} features, corpus $(ls "$build/corpus/$harness" | wc -l) new inputs"
done
exit "$failed"
