#!/usr/bin/env bash
# Soak run: the real application for the given number of minutes (default 30) on a private
# virtual display, while the main window is resized, hidden and shown, the roles and theme are
# edited through the settings window and the flock's GL context is lost and restored now and
# then. Prints the memory growth of every process (first against last quarter), the console
# errors and the frames drawn; exits non-zero on any console error or a growth above 5 %.
#   scripts/soak.sh [minutes]      (PLUMORA_BINARY picks the binary to run)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-30}"
case "$minutes" in
  '' | *[!0-9]*) echo "usage: scripts/soak.sh [minutes]" >&2; exit 2 ;;
esac

PLUMORA_BINARY="${PLUMORA_BINARY:-$("$root/scripts/test-binary.sh")}"
export PLUMORA_BINARY

cd "$root/tests/e2e"
PLUMORA_OWN_DISPLAY=1 "$root/scripts/with-display.sh" npx vite-node soak/soak.ts "$minutes"
