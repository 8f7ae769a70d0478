#!/usr/bin/env bash
# Builds the program and starts it under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export XMLT_BUILD_DIR=${XMLT_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
# A part of the tree still in the making may fail to build; the program is
# built on its own then.
if ! "$root/tools/build.sh"; then
  echo "tools/run.sh: not everything built; building the program alone" >&2
  cmake --build "$XMLT_BUILD_DIR" --target XMLTsavmiron || true
fi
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
