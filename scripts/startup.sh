#!/usr/bin/env bash
# Start-up benchmark: the time from a program's start to its first frame with birds on the
# screen, for the application in the light, dark and system themes against the least WebKitGTK
# program that shows a WebGL 2 frame (the floor), launched in turn on a private virtual display;
# prints medians, the ratio to the floor and where the application's time goes. See the README's
# "Start-up" section.
#   scripts/startup.sh [launches]   (default 5 of each; PLUMORA_BINARY picks the binary to run,
#                                    which needs startup_probe and startup_floor beside it)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
launches="${1:-5}"
case "$launches" in
  '' | *[!0-9]*) echo "usage: scripts/startup.sh [launches]" >&2; exit 2 ;;
esac
if [ -z "${PLUMORA_BINARY:-}" ]; then
  PLUMORA_BINARY="$("$root/scripts/test-binary.sh")"
  cmake --build "$(dirname "$PLUMORA_BINARY")" --target startup_probe startup_floor >&2
fi
for helper in startup_probe startup_floor; do
  if [ ! -x "$(dirname "$PLUMORA_BINARY")/$helper" ]; then
    echo "scripts/startup.sh: no $helper beside $PLUMORA_BINARY; build it with" \
      "cmake --build $(dirname "$PLUMORA_BINARY") --target startup_probe startup_floor" >&2
    exit 2
  fi
done
export PLUMORA_BINARY

cd "$root/tests/e2e"
PLUMORA_OWN_DISPLAY=1 "$root/scripts/with-display.sh" npx vite-node bench/startup_bench.ts "$launches"
