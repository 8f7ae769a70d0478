#!/usr/bin/env bash
# A newcomer's first run, the README's way: a fresh clone of the committed
# tree, tools/run.sh on a display of the test's own, two folders chosen
# and "Сверить" pressed by FirstRunDriver.exe. The run must end with "Сверка завершена"
# and leave its lists beside the program.
#
# usage: first-run.sh SOURCE-TREE DRIVER-EXE
set -euo pipefail
src=$1
driver=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/xmlt-first-run.XXXXXX")
clone="$scratch/clone"
run_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" >/dev/null 2>&1 || true
  # The clone's program ran under its own Wine server: end it.
  if [ -d "$clone/build/wineprefix" ]; then
    WINEPREFIX="$clone/build/wineprefix" "${XMLT_WINESERVER:-wineserver}" -k >/dev/null 2>&1 || true
    WINEPREFIX="$clone/build/wineprefix" timeout 30 "${XMLT_WINESERVER:-wineserver}" -w >/dev/null 2>&1 || true
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# Stopped from outside (CTest's timeout, Ctrl+C): still clean up.
trap 'exit 143' TERM HUP INT

# A display of its own: the clone's Wine (a second server with its own
# desktop process) shares nothing with the other tests' windows.
. "$src/tools/xvfb.sh"
if ! xmlt_start_xvfb 161 190 1024x768x24; then
  echo "first-run.sh: no display could be started" >&2
  exit 1
fi

# Nothing of the calling build may leak into the clone's.
unset XMLT_BUILD_DIR WINEPREFIX WINESERVER XMLT_LOCALE
head=$(git -C "$src" rev-parse HEAD)
git clone -q "$src" "$clone"
git -C "$clone" checkout -q "$head"

# Packs as employers file them (code page 1251): one employer whose second
# person paid more into the funded part than was accrued.
mkdir -p "$scratch/earlier" "$scratch/check"
statement() { # kind snils surname name patronymic paid-funded
  cat <<EOF
<СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>
<ТипСведений>$1</ТипСведений>
<СтраховойНомер>$2</СтраховойНомер>
<ФИО>
<Фамилия>$3</Фамилия>
<Имя>$4</Имя>
<Отчество>$5</Отчество>
</ФИО>
<РегистрационныйНомер>073-001-000001</РегистрационныйНомер>
<КодКатегории>НР</КодКатегории>
<ОтчетныйПериод>
<Квартал>1</Квартал>
<Год>2010</Год>
</ОтчетныйПериод>
<СуммаВзносовНаСтраховую>
<Начислено>100.00</Начислено>
<Уплачено>100.00</Уплачено>
</СуммаВзносовНаСтраховую>
<СуммаВзносовНаНакопительную>
<Начислено>50.00</Начислено>
<Уплачено>$6</Уплачено>
</СуммаВзносовНаНакопительную>
</СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ>
EOF
}
{
  echo '<?xml version="1.0" encoding="windows-1251"?>'
  echo '<ФайлПФР>'
  echo '<ИмяФайла>KVT</ИмяФайла>'
  echo '<ПачкаВходящихДокументов Окружение="В составе файла">'
  statement ИСХОДНАЯ 111-111-111-11 Иванов Иван Иванович 50.00
  statement ИСХОДНАЯ 222-222-222-22 Петров Пётр Петрович 51.00
  echo '</ПачкаВходящихДокументов>'
  echo '</ФайлПФР>'
} | sed 's/$/\r/' | iconv -f UTF-8 -t CP1251 \
  >"$scratch/check/KVT-700-Y-2010-ORG-073-001-000001-DCK-00001-DPT-000000-DCK-00000.XML"

# The README's command, as a user types it in the clone.
(cd "$clone" && exec tools/run.sh) >"$scratch/run.log" 2>&1 &
run_pid=$!

# tools/run.sh builds (the working tables are made under the clone's own
# Wine prefix), then starts the program: the driver joins that prefix once
# the program is built and waits there for its main window.
ready() { [ -f "$clone/build/app/XMLTsavmiron.exe" ] && [ -n "$(ls "$clone"/build/wineprefix/.xmlt-ready-* 2>/dev/null)" ]; }
# A loaded machine may need most of half an hour for the clone's build.
for _ in $(seq 3600); do
  ready && break
  if ! kill -0 "$run_pid" 2>/dev/null; then
    echo "first-run.sh: tools/run.sh ended before the program started:" >&2
    tail -n 40 "$scratch/run.log" >&2
    exit 1
  fi
  sleep 0.5
done
if ! ready; then
  echo "first-run.sh: tools/run.sh did not build the program within thirty minutes:" >&2
  tail -n 40 "$scratch/run.log" >&2
  exit 1
fi

XMLT_BUILD_DIR="$clone/build"
. "$clone/tools/wine-env.sh"
export LC_ALL=ru_RU.UTF-8
winpath() { local p=${1//\//\\}; echo "Z:$p"; }
status=0
"$XMLT_WINE" "$driver" "$(winpath "$scratch/earlier")" "$(winpath "$scratch/check")" </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "first-run.sh: the driver failed; tools/run.sh said:" >&2
  tail -n 40 "$scratch/run.log" >&2
  exit 1
fi
wait "$run_pid" || true
run_pid=""

# The run's lists, beside the program where it was started.
app="$clone/build/app"
expected=$(printf '073-001-000001\r\n')
bad=$(cat "$app/BadRegNums.txt" 2>/dev/null || echo "<no file>")
good=$(cat "$app/GoodRegNums.txt" 2>/dev/null || echo "<no file>")
if [ "$bad" != "$expected" ] || [ "$good" != "" ]; then
  echo "first-run.sh: the run's lists are wrong: BadRegNums.txt [$bad], GoodRegNums.txt [$good]" >&2
  exit 1
fi
echo "first-run.sh: a fresh clone's tools/run.sh reconciled the packs"
