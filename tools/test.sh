#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
set -euo pipefail
trap 'echo "tools/test.sh: stopped at line $LINENO" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
export XMLT_BUILD_DIR=${XMLT_BUILD_DIR:-$root/build}

"$root/tools/install-deps.sh"
"$root/tools/build.sh"

. "$root/tools/wine-env.sh"

xvfb_pid=""
cleanup() {
  "$XMLT_WINESERVER" -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

# Windows need a display: start a private one when none is set.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break
    sleep 0.1
  done
fi

xmlt_wine_prefix
# One wineserver for the whole run keeps every test start fast.
# (A server already running for this prefix, say from a test started by
# hand, is used as it is.)
"$XMLT_WINESERVER" -p 2>/dev/null || true
# Start Wine's services and desktop now, detached from CTest's output pipes:
# started by a test instead, they would hold its pipe open until the timeout.
"$XMLT_WINE" wineboot </dev/null >/dev/null 2>&1 || true
"$XMLT_WINE" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
# CTest's own summary is the last word of the run, failed or not.
trap - ERR
ctest --test-dir "$XMLT_BUILD_DIR" --output-on-failure -j "$(nproc)" "$@"
