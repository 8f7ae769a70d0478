#!/usr/bin/env bash
# Pictures of the main window's two report previews ("Открыть" and "Итоги")
# after a real run on generated packs: the application tests take them as
# BMP files while the previews are open; they are turned into PNGs here, in
# <build>/screenshots/preview-report-lines.png and preview-totals.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export XMLT_BUILD_DIR=${XMLT_BUILD_DIR:-$root/build}
shots="$XMLT_BUILD_DIR/screenshots"
rm -f "$shots"/preview-*.bmp
"$root/tools/test.sh" -R 'app_tests$'
for bmp in "$shots"/preview-*.bmp; do
  convert "$bmp" "${bmp%.bmp}.png"
  echo "${bmp%.bmp}.png"
done
