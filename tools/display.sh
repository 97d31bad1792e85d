# Sourced: vl_ensure_display gives this shell a working X display. A display that answers is kept;
# otherwise one shared Xvfb is started (or reused) on a free number. Leftovers of a server that died
# (its socket and lock files) must not be taken for a running one, so only an answer counts.
vl_display_answers() { xdpyinfo -display "$1" >/dev/null 2>&1; }

vl_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && vl_display_answers "$DISPLAY"; then
    return 0
  fi
  local state=/tmp/vl-xvfb-$(id -u).display
  (
    flock 8
    num=$(cat "$state" 2>/dev/null || true)
    if [ -z "$num" ] || ! vl_display_answers ":$num"; then
      fifo=$(mktemp -u)
      mkfifo "$fifo"
      # -displayfd picks a number no socket or lock file uses. The server must not inherit the
      # lock's descriptor, or it would hold the lock for good.
      nohup Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fifo" >/dev/null 2>&1 8>&- &
      num=
      read -r -t 20 num <"$fifo" || true
      rm -f "$fifo"
      [ -n "$num" ] && echo "$num" >"$state"
    fi
  ) 8>"/tmp/vl-xvfb-$(id -u).lock"
  local num
  num=$(cat "$state" 2>/dev/null || true)
  if [ -z "$num" ] || ! vl_display_answers ":$num"; then
    echo "display.sh: no X display could be started" >&2
    return 1
  fi
  export DISPLAY=:$num
}
