#!/usr/bin/env bash
# Builds everything and runs every test: formatting and type checks, the host's unit tests,
# the front end's unit tests, and the real application driven in the real engine under Xvfb,
# the installation and the Debian package included. Each phase prints its time when it ends.
#
# The host logic is compiled by three builds (test, package, sanitized) and the fuzz harnesses;
# through ccache the package build takes the test build's objects (same flags, same sources but
# the one file that reads the automation switch), and every build takes its own from earlier
# runs. The front end is built by Vite once when the test build's is the production one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

phase_name=""
phase_started=$SECONDS
# Ends the running phase with its time, and starts the next one (none: just end).
phase() {
  [ -z "$phase_name" ] || echo "== phase $phase_name ($((SECONDS - phase_started)) s)"
  phase_name="${1:-}"
  phase_started=$SECONDS
  [ -z "$phase_name" ] || echo "== $phase_name"
}
trap 'status=$?; phase; echo "== test.sh: $([ $status -eq 0 ] && echo passed || echo FAILED) in ${SECONDS} s"' EXIT

phase "setup (packages, npm)"
"$root/scripts/setup.sh" test
source "$root/scripts/compiler-cache.sh"

phase "test build (automation on, -Werror)"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja "${compiler_cache[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DPLUMORA_BUILD_TESTS=ON -DPLUMORA_AUTOMATION=ON -DPLUMORA_WERROR=ON >/dev/null
cmake --build "$build"

phase "formatting (clang-format) and layering (nothing in src/shell/ includes what lies above it)"
find "$root/src" "$root/tests/host" "$root/tests/fuzz" "$root/tools" -name '*.cpp' -o -name '*.hpp' |
  xargs clang-format --dry-run --Werror
python3 "$root/tools/include_graph.py" >/dev/null || python3 "$root/tools/include_graph.py"

phase "host unit tests (GoogleTest)"
ctest --test-dir "$build" --output-on-failure

phase "host unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Its own build folder, at -O1, with the front end the build above made.
sanitize="$root/build/sanitize"
cmake -S "$root" -B "$sanitize" -G Ninja "${compiler_cache[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DPLUMORA_BUILD_TESTS=ON -DPLUMORA_WERROR=ON \
  -DPLUMORA_SANITIZE=ON -DPLUMORA_FRONTEND_DIST_DIR="$build/frontend-dist" >/dev/null
cmake --build "$sanitize" --target host_tests
"$sanitize/tests/host/host_tests" --gtest_brief=1

phase "fuzzing every harness briefly, beside the type checks and the front end's unit tests"
# A harness runs on one core for a fixed time; the front end's and the real-engine tests' type
# checks and the front end's unit tests take the other meanwhile. scripts/fuzz.sh runs the
# harnesses longer.
mkdir -p "$root/build"
fuzz_log="$root/build/fuzz-brief.log"
"$root/scripts/fuzz.sh" 15 >"$fuzz_log" 2>&1 &
fuzz_pid=$!
frontend_status=0
{ (cd "$root/frontend" && npx tsc --noEmit && npx vitest run) &&
  (cd "$root/tests/e2e" && npx tsc --noEmit); } || frontend_status=$?
fuzz_status=0
wait "$fuzz_pid" || fuzz_status=$?
cat "$fuzz_log"
[ "$frontend_status" -eq 0 ] || { echo "type checks or front-end unit tests failed" >&2; exit "$frontend_status"; }
[ "$fuzz_status" -eq 0 ] || exit "$fuzz_status"

phase "Debian package (release build, CPack)"
# The test build's front end goes into the package when it is the production one; otherwise the
# package build makes its own.
package_args=(--werror)
if [ "$(cat "$build/frontend-mode.txt" 2>/dev/null)" = production ]; then
  package_args+=(--frontend-dist "$build/frontend-dist")
fi
package="$("$root/scripts/package.sh" "${package_args[@]}" | tail -n 1)"

phase "real engine (WebKitWebDriver under Xvfb)"
PLUMORA_BINARY="$build/plumora" PLUMORA_PACKAGE="$package" PLUMORA_OWN_DISPLAY=1 \
  "$root/scripts/with-display.sh" npm --prefix "$root/tests/e2e" test

phase "real engine on a Wayland compositor (weston) and under a compositing window manager (mutter)"
# The Xvfb display only serves the harness's own housekeeping; the application runs on weston,
# and on mutter's display of its own.
PLUMORA_BINARY="$build/plumora" PLUMORA_OWN_DISPLAY=1 PLUMORA_MUTTER=1 \
  "$root/scripts/with-display.sh" "$root/scripts/with-wayland.sh" \
  npm --prefix "$root/tests/e2e" test -- specs/wayland-desktop.e2e.ts specs/compositor-frame.e2e.ts
