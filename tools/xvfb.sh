# Sourced by the scripts that need a display of their own.

# xmlt_start_xvfb FIRST LAST SIZE: starts Xvfb on the first free display
# number of FIRST..LAST with a screen of SIZE (WxHxDEPTH), waits for its
# socket, exports DISPLAY and sets xvfb_pid for the caller's clean-up.
# Fails when no display came up.
xmlt_start_xvfb() {
  local n
  xvfb_pid=""
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$3" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  [ -n "$xvfb_pid" ] || return 1
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && return 0
    sleep 0.1
  done
  return 1
}
