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
find "$root/src" "$root/tests/host" "$root/tools" -name '*.cpp' -o -name '*.hpp' |
  xargs clang-format --dry-run --Werror

echo "== host unit tests (GoogleTest)"
ctest --test-dir "$build" --output-on-failure -j2

echo "== front end: type check and unit tests (Vitest)"
(cd "$root/frontend" && npx tsc --noEmit && npx vitest run)

echo "== Debian package (release build, CPack)"
package="$("$root/scripts/package.sh" | tail -n 1)"

echo "== real engine (WebKitWebDriver under Xvfb)"
(cd "$root/tests/e2e" && npx tsc --noEmit)
PLUMORA_BINARY="$build/plumora" PLUMORA_PACKAGE="$package" PLUMORA_OWN_DISPLAY=1 \
  "$root/scripts/with-display.sh" npm --prefix "$root/tests/e2e" test
