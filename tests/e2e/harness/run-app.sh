#!/bin/sh
# WebKitWebDriver starts this in place of the application: it runs the real binary with the
# driver's arguments, keeps its output for the test and records its exit status.
"$PLUMORA_E2E_BINARY" "$@" >>"$PLUMORA_E2E_LOG" 2>&1 &
child=$!
echo "$child" >"$PLUMORA_E2E_DIR/app.pid"
echo "$DBUS_SESSION_BUS_ADDRESS" >"$PLUMORA_E2E_DIR/bus.address"
# Where the application's automation server listens: a second driver can reach the same run
# there once the first session has ended (WebKit ends it when a page's web process dies).
echo "${WEBKIT_INSPECTOR_SERVER:-}" >"$PLUMORA_E2E_DIR/inspector.address"
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
status=0
wait "$child" || status=$?
# A trapped signal interrupts the first wait; the second one collects the real status.
if kill -0 "$child" 2>/dev/null; then
  wait "$child" || status=$?
fi
echo "$status" >"$PLUMORA_E2E_DIR/exit.status"
exit "$status"
