#!/usr/bin/env bash
# Crash safety of the settings and window-state files: kills the real application (SIGKILL) at
# random moments while its main view saves both files and the window moves, on a private virtual
# display, and checks after every kill that both files parse and hold a version that was written.
#   scripts/kill-test.sh [kills]    (default 1000; PLUMORA_BINARY picks the binary to run)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kills="${1:-1000}"
case "$kills" in
  '' | *[!0-9]*) echo "usage: scripts/kill-test.sh [kills]" >&2; exit 2 ;;
esac

PLUMORA_BINARY="${PLUMORA_BINARY:-$("$root/scripts/test-binary.sh")}"
export PLUMORA_BINARY

cd "$root/tests/e2e"
PLUMORA_OWN_DISPLAY=1 "$root/scripts/with-display.sh" npx vite-node stress/kill_files.ts "$kills"
