#!/usr/bin/env bash
# Retakes the screenshots in docs/screenshots/ (the README shows them, the AppStream metadata
# names them) from the real application on a private virtual display, light and dark.
#   scripts/screenshots.sh      (PLUMORA_BINARY picks the binary, otherwise the test build's)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${PLUMORA_BINARY:-}" ]; then
  "$root/scripts/setup.sh" test
  build="$root/build/test"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLUMORA_BUILD_TESTS=ON \
    -DPLUMORA_AUTOMATION=ON -DPLUMORA_WERROR=ON >/dev/null
  cmake --build "$build" --target plumora
  export PLUMORA_BINARY="$build/plumora"
fi
cd "$root/tests/e2e"
PLUMORA_OWN_DISPLAY=1 "$root/scripts/with-display.sh" npx vite-node tools/readme_screenshots.ts \
  "$root/docs/screenshots"
