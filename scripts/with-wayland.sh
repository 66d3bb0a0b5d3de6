#!/usr/bin/env bash
# Runs a command beside a private headless Wayland compositor (weston, software rendering, one
# 1600 × 1200 output on a plain desktop colour, no panel, screenshots allowed):
#   scripts/with-wayland.sh <command> [args...]
# The command gets the compositor's socket as PLUMORA_WAYLAND_DISPLAY (an absolute path, usable
# as WAYLAND_DISPLAY) and its desktop colour as PLUMORA_WAYLAND_BACKGROUND (#rrggbb); its own
# WAYLAND_DISPLAY and DISPLAY are left as they were.
set -euo pipefail
background="${PLUMORA_WAYLAND_BACKGROUND:-#3050a0}"
runtime="$(mktemp -d /tmp/plumora-wayland-XXXXXX)"
chmod 700 "$runtime"
cat >"$runtime/weston.ini" <<INI
[core]
idle-time=0
[shell]
background-color=0xff${background#\#}
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none
INI
XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --use-pixman --socket=wayland-plumora \
  --config="$runtime/weston.ini" --width=1600 --height=1200 --idle-time=0 --debug \
  >"$runtime/weston.log" 2>&1 &
weston=$!
cleanup() {
  kill "$weston" 2>/dev/null || true
  wait "$weston" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -S "$runtime/wayland-plumora" ] && break
  if ! kill -0 "$weston" 2>/dev/null; then
    cat "$runtime/weston.log" >&2
    echo "weston did not start" >&2
    exit 1
  fi
  sleep 0.05
done
export PLUMORA_WAYLAND_DISPLAY="$runtime/wayland-plumora"
export PLUMORA_WAYLAND_BACKGROUND="$background"
# The desktop shell draws the background a moment after the socket appears.
sleep 0.5
status=0
"$@" || status=$?
exit "$status"
