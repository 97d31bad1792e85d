#!/bin/bash
# Start-up and idle cost of the player under wine64, beside a bare window program that starts
# GDI+ and shows a window of the player's size (idle_base.exe), both started the same way (not a
# test). Per program, min / median / max over RUNS runs: the time from the process start to its
# window shown and (player) to the update manifest fetched from a loopback update host; then,
# once it settled (window shown, nothing playing, no album, nothing moving), over SECONDS: CPU of
# the program and of the emulator's server, wake-ups (context switches of all their threads) and
# resident memory.
#   tools/bench-idle/run.sh [BUILD_DIR] [RUNS] [SECONDS]
# BUILD_DIR (default build/bench-idle) is a win64 build whose update host is 127.0.0.1:<port>;
# the port is baked in when the program is built, so a port that is free now is chosen and the
# build is configured with it (only the update check is built again when it changes). A BUILD_DIR
# whose update host is elsewhere is measured without the manifest's time.
# PLAYER=path/to/vlapp.exe measures that program instead of the build's (an earlier build, say, to
# compare before and after on the same machine); PORT=n then gives the port baked into it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build/bench-idle}
runs=${2:-3}
secs=${3:-60}
settle=${SETTLE:-10}
jobs=${JOBS:-2}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port_free() {
  python3 -c 'import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # as the server binds it
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError:
    sys.exit(1)' "$1"
}

host=
[ -f "$build/CMakeCache.txt" ] && host=$(sed -n 's/^VL_UPDATE_HOST:STRING=//p' "$build/CMakeCache.txt")
if [ -z "${1:-}" ]; then
  port=${PORT:-${host#127.0.0.1:}}
  if [ -z "${PORT:-}" ] && { [ "$port" = "$host" ] || [ -z "$port" ] || ! port_free "$port"; }; then
    port=$(free_port)
  fi
  if [ "$host" != "127.0.0.1:$port" ]; then
    cmake --preset win64 -B "$build" -DVL_UPDATE_HOST="127.0.0.1:$port" >/dev/null
  fi
else
  [ -f "$build/CMakeCache.txt" ] || { echo "no build in $build" >&2; exit 2; }
  case $host in
    127.0.0.1:*) port=${host#127.0.0.1:} ;;
    *) port=0; echo "update host $host is not on this machine: no manifest time" ;;
  esac
fi
build=$(cd "$build" && pwd)
cmake --build "$build" -j "$jobs" --target vlapp idle_base idle_probe >/dev/null

work=$build/tools/bench-idle/work
mkdir -p "$work/alsa"
# No sound card needed: both programs open a silent output device.
printf 'pcm.!default {\n  type null\n}\n' >"$work/alsa/asoundrc"
export XDG_CONFIG_HOME=$work
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=d;winedbg.exe=d}
prefix=$build/bench-idle-prefix

# A display of our own, so nothing else on the screen draws or moves the windows.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$fifo" >/dev/null 2>&1 &
xvfb=$!
trap 'WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
read -r -t 10 num <"$fifo" || { echo "no X display" >&2; exit 1; }
rm -f "$fifo"
export DISPLAY=:$num
# The prefix is made once, before any timing.
"$root/tools/wine-run.sh" --prefix "$prefix" cmd /c exit >/dev/null 2>&1 || true

player=${PLAYER:-$build/player/vlapp.exe}
echo "player: $player (update host 127.0.0.1:$port)"
python3 "$here/bench.py" --player "$player" \
  --base "$build/tools/bench-idle/idle_base.exe" --probe "$build/tools/bench-idle/idle_probe.exe" \
  --prefix "$prefix" --port "$port" --runs "$runs" --seconds "$secs" --settle "$settle" \
  --log "$work/threads.log"
