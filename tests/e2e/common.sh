# Sourced by the end-to-end checks: a private X display and wine prefix, and helpers to start the
# player and the probe. Usage: source common.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
exe=$build/player/vlapp.exe
probe=$build/tests/e2e/vlprobe.exe
export WINEPREFIX=$build/e2e-wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=d;winedbg.exe=d}
loader=/usr/lib/wine/wine64
pids=()

fail() {
  echo "FAIL: $*"
  exit 1
}

# A display of our own, so no other test's window covers the player in a screenshot.
e2e_begin() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 num <"$fifo" || fail "no X display"
  rm -f "$fifo"
  export DISPLAY=:$num
  trap e2e_end EXIT
  # The prefix is made once (wine-run.sh makes it on first use); its server is ours alone.
  "$top/tools/wine-run.sh" --prefix "$WINEPREFIX" cmd /c exit >/dev/null 2>&1 || true
}

e2e_end() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  /usr/lib/wine/wineserver -k 2>/dev/null
  /usr/lib/wine/wineserver -w 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
}

vlprobe() { "$loader" "$probe" "$@" | tr -d "\r"; return "${PIPESTATUS[0]}"; }

# Starts the player in the background; its process id is in $player_pid.
start_player() {
  "$loader" "$exe" 2>/dev/null &
  player_pid=$!
  pids+=("$player_pid")
}

# Asks the player to close and waits for it; returns its exit code.
close_player() {
  vlprobe close >/dev/null || return 99
  local rc=0
  wait "$player_pid" || rc=$?
  return $rc
}

now_ms() { date +%s%3N; }
