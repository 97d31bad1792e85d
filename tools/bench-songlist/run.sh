#!/bin/bash
# Benchmark of the song list and the play list under wine64 (not a test):
#   (1) the fill of a full album block's song list and the first frame after it, beside one full
#       frame of the player view, median of RUNS;
#   (2) CPU of the whole player playing a one-song album with the player view shown, beside the
#       bare audio library playing the same file, SECONDS each, the sound device paced at real
#       time.
#   tools/bench-songlist/run.sh [BUILD_DIR] [RUNS] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
runs=${2:-50}
secs=${3:-60}
cmake --build "$build" --target vl_bench_songlist >/dev/null
work=$build/tools/bench-songlist/work
mkdir -p "$work/alsa"
song=$work/song.mp3
if [ ! -f "$song" ]; then
  sox -q -V1 -n -r 44100 -c 2 -b 16 -t wav - synth $((secs + 30)) sine 100-8000 sine 440 \
    remix 1,2v0.3 1,2v0.3 vol 0.5 | lame --quiet -b 128 - "$song"
fi
cat >"$work/pace.py" <<'PY'
import sys, time
rate = 44100 * 4
start = time.monotonic()
total = 0
while True:
    b = sys.stdin.buffer.read(4096)
    if not b:
        break
    total += len(b)
    ahead = total / rate - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)
PY
cat >"$work/alsa/asoundrc" <<EOT
pcm.!default {
  type file
  slave.pcm "null"
  file "|python3 $work/pace.py"
  format "raw"
}
EOT
cd "$work"
exe=$build/tools/bench-songlist/vl_bench_songlist.exe
run() { XDG_CONFIG_HOME=$work "$root/tools/wine-run.sh" --prefix "$build/wineprefix" "$exe" "$@"; }
run fill "$runs"
player=$(run player 'song.mp3' "$secs" | tail -n1)
bare=$(run bare 'song.mp3' "$secs" | tail -n1)
echo "$player"
echo "$bare"
p=$(echo "$player" | sed -E 's/player: ([0-9.]+) s.*/\1/')
b=$(echo "$bare" | sed -E 's/bare library: ([0-9.]+) s.*/\1/')
python3 -c "print('player / bare library CPU: %.2f (target <= 1.25)' % ($p / max($b, 1e-9)))"
