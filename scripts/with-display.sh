#!/usr/bin/env bash
# Runs a command on a private virtual display with a window manager and a session bus:
#   scripts/with-display.sh <command> [args...]
# A display that is already set is used as it is (with its window manager).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && [ "${PLUMORA_OWN_DISPLAY:-0}" != 1 ]; then
  exec "$@"
fi

# A number is free when no lock, no socket file and no abstract socket holds it: an X server in
# another root (a chroot or container on this network namespace) shows only its abstract
# socket, and clients would reach that server first.
taken() {
  [ -e "/tmp/.X$1-lock" ] || [ -e "/tmp/.X11-unix/X$1" ] || grep -q "@/tmp/.X11-unix/X$1\$" /proc/net/unix 2>/dev/null
}
number=90
while taken "$number"; do
  number=$((number + 1))
done
export DISPLAY=":${number}"
# No key auto-repeat (-r): a test's key press whose release comes late on a busy machine would
# otherwise repeat (after 660 ms, 25 a second), and one Tab become two.
Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp -r >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -e "/tmp/.X11-unix/X${number}" ] && break
  sleep 0.05
done
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.3
"$@"
