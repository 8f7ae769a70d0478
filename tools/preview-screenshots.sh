#!/usr/bin/env bash
# Pictures of the main window's three report previews ("Открыть", "Итоги" and
# "Инструкция") and of the rich-text editor holding the instruction, after
# real runs: the application tests take them as BMP files while the windows
# are open; they are turned into PNGs here, in <build>/screenshots:
# preview-report-lines.png, preview-totals.png, preview-instruction.png and
# rich-editor.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export XMLT_BUILD_DIR=${XMLT_BUILD_DIR:-$root/build}
shots="$XMLT_BUILD_DIR/screenshots"
rm -f "$shots"/preview-*.bmp "$shots"/rich-editor.bmp
"$root/tools/test.sh" -R 'app_tests$'
for bmp in "$shots"/preview-*.bmp "$shots"/rich-editor.bmp; do
  convert "$bmp" "${bmp%.bmp}.png"
  echo "${bmp%.bmp}.png"
done
