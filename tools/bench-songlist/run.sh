#!/bin/bash
# Benchmark of the song list and the play list under wine64 (not a test):
#   (1) the fill of a full album block's song list and the first frame after it, beside one full
#       frame of the player view, median of RUNS;
#   (2) the main window's first frames, each in a fresh process, FIRSTS times, min/median/max;
#   (3) CPU of the whole player playing a one-song album with the player view shown, beside the
#       bare audio library playing the same file, SECONDS each, the sound device paced at real
#       time.
#   tools/bench-songlist/run.sh [BUILD_DIR] [RUNS] [SECONDS] [FIRSTS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
runs=${2:-50}
secs=${3:-60}
firsts=${4:-9}
cmake --build "$build" --target vl_bench_songlist >/dev/null
work=$build/tools/bench-songlist/work
mkdir -p "$work"
song=$work/song.mp3
if [ ! -f "$song" ]; then
  sox -q -V1 -n -r 44100 -c 2 -b 16 -t wav - synth $((secs + 30)) sine 100-8000 sine 440 \
    remix 1,2v0.3 1,2v0.3 vol 0.5 | lame --quiet -b 128 - "$song"
fi
source "$root/tools/paced-alsa.sh"
vl_paced_alsa "$work"
cd "$work"
exe=$build/tools/bench-songlist/vl_bench_songlist.exe
run() { XDG_CONFIG_HOME=$work "$root/tools/wine-run.sh" --prefix "$build/wineprefix" "$exe" "$@"; }
run fill "$runs"
[ "$firsts" -gt 0 ] && for i in $(seq "$firsts"); do run first "$runs" | grep '^first frame'; done | python3 -c '
import re, sys
rows = [list(map(float, re.findall(r"([0-9.]+) ms", l))) for l in sys.stdin]
for i, name in enumerate(["as the window opens", "player view", "full frame again (baseline)"]):
    v = sorted(r[i] for r in rows)
    print("first frame, %s: min %.2f, median %.2f, max %.2f ms (%d processes)"
          % (name, v[0], v[len(v) // 2], v[-1], len(v)))
'
[ "${SKIP_CPU:-}" ] && exit 0
player=$(run player 'song.mp3' "$secs" | tail -n1)
bare=$(run bare 'song.mp3' "$secs" | tail -n1)
echo "$player"
echo "$bare"
p=$(echo "$player" | sed -E 's/player: ([0-9.]+) s.*/\1/')
b=$(echo "$bare" | sed -E 's/bare library: ([0-9.]+) s.*/\1/')
python3 -c "print('player / bare library CPU: %.2f (target <= 1.25)' % ($p / max($b, 1e-9)))"
