# Sourced: vl_ensure_display gives this shell an X display, starting one Xvfb when none is set.
vl_ensure_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local num=${VL_XVFB_DISPLAY:-77}
  export DISPLAY=:$num
  # A running server needs no lock.
  [ -S "/tmp/.X11-unix/X$num" ] && xdpyinfo -display ":$num" >/dev/null 2>&1 && return 0
  (
    flock 8
    if ! xdpyinfo -display ":$num" >/dev/null 2>&1 && [ ! -S "/tmp/.X11-unix/X$num" ]; then
      # The server must not inherit the lock's descriptor, or it would hold the lock for good.
      nohup Xvfb ":$num" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 8>&- &
      for _ in $(seq 1 50); do
        [ -S "/tmp/.X11-unix/X$num" ] && break
        sleep 0.1
      done
    fi
  ) 8>"/tmp/vl-xvfb-$num.lock"
}
