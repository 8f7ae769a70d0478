#!/usr/bin/env bash
# Builds the program and starts it under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export XMLT_BUILD_DIR=${XMLT_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh" XMLTsavmiron
exe="$XMLT_BUILD_DIR/app/XMLTsavmiron.exe"
if [ -z "${DISPLAY:-}" ]; then
  echo "tools/run.sh: no display (DISPLAY is not set); start it from a graphical session." >&2
  echo "tools/screenshot.sh shows the main window without one." >&2
  exit 1
fi
. "$root/tools/wine-env.sh"
xmlt_wine_prefix
export LC_ALL=${XMLT_LOCALE:-ru_RU.UTF-8}
cd "$XMLT_BUILD_DIR/app"
exec "$XMLT_WINE" "$exe"
