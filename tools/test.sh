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
cups_pid=""
full_disk_dir=""
cleanup() {
  [ -n "$full_disk_dir" ] && umount "$full_disk_dir" >/dev/null 2>&1 || true
  "$XMLT_WINESERVER" -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
  [ -n "$cups_pid" ] && ${cups_sudo:-} kill "$cups_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT
# Stopped from outside (CTest's timeout, Ctrl+C): still clean up.
trap 'exit 143' TERM HUP INT

# Windows need a display: start a private one when none is set.
if [ -z "${DISPLAY:-}" ]; then
  . "$root/tools/xvfb.sh"
  xmlt_start_xvfb 90 120 1280x1024x24 || { echo "tools/test.sh: no display could be started" >&2; exit 1; }
fi

# Printing tests print through a private CUPS scheduler with the PDF printer
# (cups-pdf writes into ~/PDF); they fail, not hang, when it cannot start.
cups_dir="$XMLT_BUILD_DIR/cups"
cups_sudo=""
[ "$(id -u)" -eq 0 ] || cups_sudo="sudo"
mkdir -p "$cups_dir"/{spool,tmp,log,cache,state}
printf 'Listen %s/cups.sock\nLogLevel warn\nWebInterface No\nBrowsing Off\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n' \
  "$cups_dir" >"$cups_dir/cupsd.conf"
printf 'ServerRoot %s\nRequestRoot %s/spool\nTempDir %s/tmp\nCacheDir %s/cache\nStateDir %s/state\nErrorLog %s/log/error_log\nAccessLog %s/log/access_log\nPageLog %s/log/page_log\nSystemGroup root lpadmin\n' \
  "$cups_dir" "$cups_dir" "$cups_dir" "$cups_dir" "$cups_dir" "$cups_dir" "$cups_dir" "$cups_dir" >"$cups_dir/cups-files.conf"
export CUPS_SERVER="$cups_dir/cups.sock" XMLT_PDF_DIR=""
rm -f "$CUPS_SERVER"
$cups_sudo /usr/sbin/cupsd -f -c "$cups_dir/cupsd.conf" -s "$cups_dir/cups-files.conf" </dev/null >/dev/null 2>&1 &
cups_pid=$!
for _ in $(seq 50); do [ -S "$CUPS_SERVER" ] && break; sleep 0.2; done
if [ -S "$CUPS_SERVER" ] && timeout 30 $cups_sudo env CUPS_SERVER="$CUPS_SERVER" lpadmin -p PDF -v cups-pdf:/ \
     -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd -E >/dev/null 2>&1 &&
   timeout 30 $cups_sudo env CUPS_SERVER="$CUPS_SERVER" lpadmin -d PDF >/dev/null 2>&1; then
  export XMLT_PDF_DIR="$HOME/PDF"
else
  echo "tools/test.sh: the CUPS scheduler did not start; printing tests will fail (see $cups_dir/log)" >&2
fi

# The dBase tests fill a small file system of a fixed size to see what a
# full disk does to tables and indexes; without root they say they skip.
full_disk_dir="$XMLT_BUILD_DIR/full-disk"
mkdir -p "$full_disk_dir"
umount "$full_disk_dir" >/dev/null 2>&1 || true
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m xmlt-full-disk "$full_disk_dir" 2>/dev/null; then
  export XMLT_FULL_DISK_DIR="$full_disk_dir"
else
  full_disk_dir=""
  echo "tools/test.sh: no small file system could be mounted; the full-disk tests skip" >&2
fi

xmlt_wine_prefix
# One wineserver for the whole run keeps every test start fast.
# (A server already running for this prefix, say from a test started by
# hand, is used as it is.)
"$XMLT_WINESERVER" -p 2>/dev/null || true
# Start Wine's services and desktop now, detached from CTest's output pipes:
# started by a test instead, they would hold its pipe open until the timeout.
# The desktop closes as soon as no program uses it, so a holder keeps it in
# use until the end of the run (the server's shutdown in cleanup ends it).
"$XMLT_WINE" wineboot </dev/null >/dev/null 2>&1 || true
holder_log="$XMLT_BUILD_DIR/desktop-holder.log"
rm -f "$holder_log"
"$XMLT_WINE" "$XMLT_BUILD_DIR/tests/desktop_holder.exe" </dev/null >"$holder_log" 2>&1 &
for _ in $(seq 300); do
  grep -q ready "$holder_log" 2>/dev/null && break
  sleep 0.1
done
grep -q ready "$holder_log" 2>/dev/null ||
  echo "tools/test.sh: the desktop holder did not start; a test may hang at exit (see $holder_log)" >&2
# CTest's own summary is the last word of the run, failed or not.
trap - ERR
ctest --test-dir "$XMLT_BUILD_DIR" --output-on-failure --no-tests=error -j "$(nproc)" "$@"
