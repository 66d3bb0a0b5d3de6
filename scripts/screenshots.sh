#!/usr/bin/env bash
# Retakes the screenshots in docs/screenshots/ (the README shows them, the AppStream metadata
# names them) from the real application on a private virtual display, light and dark.
#   scripts/screenshots.sh      (PLUMORA_BINARY picks the binary, otherwise the test build's)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
PLUMORA_BINARY="${PLUMORA_BINARY:-$("$root/scripts/test-binary.sh")}"
export PLUMORA_BINARY
cd "$root/tests/e2e"
PLUMORA_OWN_DISPLAY=1 "$root/scripts/with-display.sh" npx vite-node tools/readme_screenshots.ts \
  "$root/docs/screenshots"
