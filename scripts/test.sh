#!/usr/bin/env bash
# Builds everything and runs every test: formatting and type checks, the host's unit tests,
# the front end's unit tests, and the real application driven in the real engine under Xvfb,
# the installation and the Debian package included. Each phase prints its time when it ends.
#
# The host logic is compiled by three builds: test, package, and sanitized (the unit tests and
# the fuzz harnesses); through ccache the package build takes the test build's objects (same
# flags, same sources but the one file that reads the automation switch), and every build takes
# its own from earlier runs, in any clone (the sanitized build, a unity build, in the same clone).
# The front end is built by Vite once when the test build's is the production one.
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
trap 'status=$?; phase; stop_background; echo "== test.sh: $([ $status -eq 0 ] && echo passed || echo FAILED) in ${SECONDS} s"' EXIT
stop_background() { :; }

phase "setup (packages, npm)"
"$root/scripts/setup.sh" test
source "$root/scripts/compiler-cache.sh"

phase "test build (automation on, -Werror)"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja "${compiler_cache[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DPLUMORA_BUILD_TESTS=ON -DPLUMORA_BUILD_HOST_TESTS=OFF -DPLUMORA_AUTOMATION=ON \
  -DPLUMORA_WERROR=ON >/dev/null
cmake --build "$build"

phase "formatting (clang-format) and layering (nothing in src/shell/ includes what lies above it)"
find "$root/src" "$root/tests/host" "$root/tests/fuzz" "$root/tools" -name '*.cpp' -o -name '*.hpp' |
  xargs clang-format --dry-run --Werror
python3 "$root/tools/include_graph.py" >/dev/null || python3 "$root/tools/include_graph.py"

# The sanitized build (clang, libc++, AddressSanitizer and UndefinedBehaviorSanitizer: the host's
# unit tests and the libFuzzer harnesses share its objects) is made in the background, at the
# lowest priority: on a fresh machine it is most of the run's compiling, and the steps below,
# the real-engine suite above all, waiting on windows and frames, leave about a core idle. (With
# the kernel's autogroups a nice value ranks a process only within its session; the test harness
# keeps everything it starts, the application included, in this script's session, so the build
# yields to all of it.) The harnesses are fuzzed there
# too, 15 s each (scripts/fuzz.sh runs them longer); the unit tests run in the foreground at the
# end. Its output is shown then; on an early exit it is stopped.
mkdir -p "$root/build"
background_log="$root/build/background-checks.log"
set -m  # the background checks get a process group of their own, to be stopped as one
(
  renice -n 19 -p "$BASHPID" >/dev/null
  started=$SECONDS
  echo "== sanitized build of the host's unit tests"
  PLUMORA_FRONTEND_DIST_DIR="$build/frontend-dist" "$root/scripts/sanitized-build.sh" host_tests
  echo "== done ($((SECONDS - started)) s)"
  started=$SECONDS
  echo "== fuzz harnesses built and fuzzed"
  "$root/scripts/fuzz.sh" 15
  echo "== done ($((SECONDS - started)) s)"
) >"$background_log" 2>&1 &
background_pid=$!
set +m
trap 'exit 130' INT TERM
stop_background() { kill -- -"$background_pid" 2>/dev/null || true; }

phase "type checks and the front end's unit tests"
(cd "$root/frontend" && npx tsc --noEmit && npx vitest run)
(cd "$root/tests/e2e" && npx tsc --noEmit)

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

phase "sanitized build and fuzzing (in the background since the formatting check)"
background_status=0
wait "$background_pid" || background_status=$?
cat "$background_log"
[ "$background_status" -eq 0 ] || { echo "the sanitized build or a fuzz harness failed" >&2; exit "$background_status"; }

phase "host unit tests (GoogleTest) under AddressSanitizer and UndefinedBehaviorSanitizer"
"$root/build/sanitize/tests/host/host_tests" --gtest_brief=1
