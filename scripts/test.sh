#!/usr/bin/env bash
# Builds everything and runs every test: formatting and type checks, the host's unit tests,
# the front end's unit tests, and the real application driven in the real engine under Xvfb,
# the installation and the Debian package included.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" test

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLUMORA_BUILD_TESTS=ON \
  -DPLUMORA_AUTOMATION=ON -DPLUMORA_WERROR=ON >/dev/null
cmake --build "$build"

echo "== formatting (clang-format)"
find "$root/src" "$root/tests/host" "$root/tests/fuzz" "$root/tools" -name '*.cpp' -o -name '*.hpp' |
  xargs clang-format --dry-run --Werror

echo "== host unit tests (GoogleTest)"
ctest --test-dir "$build" --output-on-failure -j2

echo "== host unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Its own build folder, at -O1, with the front end the build above made.
sanitize="$root/build/sanitize"
cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 \
  -DPLUMORA_BUILD_TESTS=ON -DPLUMORA_WERROR=ON -DPLUMORA_SANITIZE=ON \
  -DPLUMORA_FRONTEND_DIST_DIR="$build/frontend-dist" >/dev/null
cmake --build "$sanitize" --target host_tests
"$sanitize/tests/host/host_tests" --gtest_brief=1

echo "== fuzzing: every harness briefly (scripts/fuzz.sh runs them longer)"
"$root/scripts/fuzz.sh" 15

echo "== front end: type check and unit tests (Vitest)"
(cd "$root/frontend" && npx tsc --noEmit && npx vitest run)

echo "== Debian package (release build, CPack)"
package="$("$root/scripts/package.sh" | tail -n 1)"

echo "== real engine (WebKitWebDriver under Xvfb)"
(cd "$root/tests/e2e" && npx tsc --noEmit)
PLUMORA_BINARY="$build/plumora" PLUMORA_PACKAGE="$package" PLUMORA_OWN_DISPLAY=1 \
  "$root/scripts/with-display.sh" npm --prefix "$root/tests/e2e" test

echo "== real engine on a Wayland compositor (weston) and under a compositing window manager (mutter)"
# The Xvfb display only serves the harness's own housekeeping; the application runs on weston,
# and on mutter's display of its own.
PLUMORA_BINARY="$build/plumora" PLUMORA_OWN_DISPLAY=1 PLUMORA_MUTTER=1 \
  "$root/scripts/with-display.sh" "$root/scripts/with-wayland.sh" \
  npm --prefix "$root/tests/e2e" test -- specs/wayland-desktop.e2e.ts specs/compositor-frame.e2e.ts
