#!/usr/bin/env bash
# Builds the program and starts it under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export XMLT_BUILD_DIR=${XMLT_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
"$root/tools/build.sh"
exe="$XMLT_BUILD_DIR/app/XMLTsavmiron.exe"
if [ ! -f "$exe" ]; then
  echo "The program itself is not built yet: only its libraries and tests are."
  exit 0
fi
. "$root/tools/wine-env.sh"
xmlt_wine_prefix
export LC_ALL=${XMLT_LOCALE:-ru_RU.UTF-8}
cd "$XMLT_BUILD_DIR/app"
exec "$XMLT_WINE" "$exe"
