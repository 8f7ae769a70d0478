#!/usr/bin/env bash
# Builds the program, starts it under Wine on a private display and takes a
# PNG of its main window, written to <build>/screenshots/main-window.png.
# The program runs from a temporary copy, so its settings file is a fresh one.
set -euo pipefail
trap 'echo "tools/screenshot.sh: stopped at line $LINENO" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
export XMLT_BUILD_DIR=${XMLT_BUILD_DIR:-$root/build}

"$root/tools/install-deps.sh"
"$root/tools/build.sh" XMLTsavmiron

. "$root/tools/wine-env.sh"

xvfb_pid=""
workdir=$(mktemp -d)
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
  rm -rf "$workdir"
}
trap cleanup EXIT

# Always a display of our own, whatever DISPLAY says.
. "$root/tools/xvfb.sh"
xmlt_start_xvfb 130 160 1024x768x24 || { echo "screenshot.sh: no display could be started" >&2; exit 1; }

xmlt_wine_prefix
export LC_ALL=${XMLT_LOCALE:-ru_RU.UTF-8}
cp "$XMLT_BUILD_DIR/app/XMLTsavmiron.exe" "$workdir/"
cd "$workdir"
# A desktop window of Wine's own draws the frame and caption that a window
# manager would draw otherwise.
"$XMLT_WINE" explorer /desktop=XMLTshot,800x680 XMLTsavmiron.exe </dev/null >/dev/null 2>&1 &

# The main window is an X window named by its caption.
window=""
for _ in $(seq 120); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"XMLTsavmiron - / {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "tools/screenshot.sh: the main window did not appear" >&2
  exit 1
fi
sleep 3 # first paint of every control

out="$XMLT_BUILD_DIR/screenshots/main-window.png"
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"

# Close the program as a user would (WM_CLOSE), so it ends normally.
"$XMLT_WINE" taskkill /im XMLTsavmiron.exe </dev/null >/dev/null 2>&1 || true
for _ in $(seq 40); do
  xwininfo -root -tree 2>/dev/null | grep -q '"XMLTsavmiron - ' || break
  sleep 0.25
done
echo "$out"
