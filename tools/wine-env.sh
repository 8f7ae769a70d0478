# Sourced by the scripts that run Windows programs: finds Wine and sets up the
# prefix kept inside the build tree (never the user's own).
# Needs XMLT_BUILD_DIR.

if [ -x /usr/lib/wine/wine64 ]; then
  XMLT_WINE=/usr/lib/wine/wine64
  XMLT_WINESERVER=/usr/lib/wine/wineserver
else
  XMLT_WINE=$(command -v wine64 || command -v wine)
  XMLT_WINESERVER=$(command -v wineserver)
fi
export XMLT_WINE XMLT_WINESERVER
# XMLT_THEME=light runs in a prefix of its own whose visual-style theme
# (Wine's "Light") is switched on; any other value in the plain one.
if [ "${XMLT_THEME:-}" = light ]; then
  export WINEPREFIX="$XMLT_BUILD_DIR/wineprefix-light"
else
  export WINEPREFIX="$XMLT_BUILD_DIR/wineprefix"
fi
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64

# Creates the prefix on first use, under a lock so parallel tests wait for one another.
xmlt_wine_prefix() {
  [ -f "$WINEPREFIX/.xmlt-ready-4" ] && return 0
  mkdir -p "$XMLT_BUILD_DIR"
  (
    flock 9
    [ -f "$WINEPREFIX/.xmlt-ready-4" ] && exit 0
    # Made under the locale the program and its tests run in, so the
    # prefix's window fonts carry the Cyrillic character set whoever
    # creates it first.
    LC_ALL=ru_RU.UTF-8 "$XMLT_WINE" wineboot -i >/dev/null 2>&1 || true
    # Metric-compatible fonts in place of the ones forms and reports name.
    local key='HKCU\Software\Wine\Fonts\Replacements'
    "$XMLT_WINE" reg add "$key" /v "Arial" /d "Liberation Sans" /f >/dev/null 2>&1
    "$XMLT_WINE" reg add "$key" /v "Courier New" /d "Liberation Mono" /f >/dev/null 2>&1
    "$XMLT_WINE" reg add "$key" /v "Times New Roman" /d "Liberation Serif" /f >/dev/null 2>&1
    # Wine draws caption buttons, scroll arrows and menu marks with its own
    # symbol font; this Wine does not load it from its data folder, so the
    # prefix gets a copy (fonts-wine ships it).
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # No window manager runs on the test display: a window Wine leaves to one
    # waits for it in vain (seconds) at every show and hide. Wine places and
    # activates unmanaged windows itself.
    "$XMLT_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    if [ "${XMLT_THEME:-}" = light ]; then
      # The visual-style theme Wine ships, switched on for every program.
      local theme='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
      "$XMLT_WINE" reg add "$theme" /v ThemeActive /d 1 /f >/dev/null 2>&1
      "$XMLT_WINE" reg add "$theme" /v DllName /d 'C:\windows\resources\themes\light\light.msstyles' /f >/dev/null 2>&1
      "$XMLT_WINE" reg add "$theme" /v ColorName /d Blue /f >/dev/null 2>&1
      "$XMLT_WINE" reg add "$theme" /v SizeName /d NormalSize /f >/dev/null 2>&1
    fi
    "$XMLT_WINESERVER" -w
    touch "$WINEPREFIX/.xmlt-ready-4"
  ) 9>"$XMLT_BUILD_DIR/.$(basename "$WINEPREFIX").lock"
}
