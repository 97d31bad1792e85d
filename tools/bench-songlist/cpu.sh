#!/bin/bash
# CPU of the player while it plays, under wine64 (a benchmark, not a test): the whole player
# playing a one-song album with the player view shown, beside the bare audio library playing the
# same file, and beside the bare library doing the 50 ms reads of the progress report on a timer
# of the program's message loop; SECONDS each, the sound device paced at real time. RUNS runs of
# each, taken in turns, with the CPU time and the wake-ups of every thread of the process and of
# the wine server (threads.py), min/median/max at the end; the sound each run played is captured
# and checked for gaps (gaps.py).
#   tools/bench-songlist/cpu.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
secs=${2:-60}
cpuruns=${3:-5}
# A copy of an earlier build (only the program and its prefix) runs as it is.
[ -f "$build/CMakeCache.txt" ] && cmake --build "$build" --target vl_bench_songlist >/dev/null
work=$build/tools/bench-songlist/work-cpu
mkdir -p "$work/alsa"
song=$work/song.mp3
if [ ! -f "$song" ]; then
  sox -q -V1 -n -r 44100 -c 2 -b 16 -t wav - synth $((secs + 30)) sine 100-8000 sine 440 \
    remix 1,2v0.3 1,2v0.3 vol 0.5 | lame --quiet -b 128 - "$song"
fi
# The device takes the sound at real time and keeps it in capture.raw (for the gap check).
cat >"$work/pace.py" <<'PY'
import sys, time
rate = 44100 * 4
start = time.monotonic()
total = 0
out = open(sys.argv[1], "wb")
while True:
    b = sys.stdin.buffer.read(4096)
    if not b:
        break
    out.write(b)
    total += len(b)
    ahead = total / rate - (time.monotonic() - start)
    if ahead > 0:
        time.sleep(ahead)
PY
cat >"$work/alsa/asoundrc" <<EOT
pcm.!default {
  type file
  slave.pcm "null"
  file "|python3 $work/pace.py $work/capture.raw"
  format "raw"
}
EOT
cd "$work"
exe=$build/tools/bench-songlist/vl_bench_songlist.exe
for i in $(seq 1 "$cpuruns"); do
  for mode in player bare reads; do
    python3 "$here/threads.py" "$build/wineprefix" env XDG_CONFIG_HOME="$work" \
      "$root/tools/wine-run.sh" --prefix "$build/wineprefix" "$exe" "$mode" song.mp3 "$secs" \
      >"$work/cpu-$mode-$i.txt"
    python3 "$here/gaps.py" "$work/capture.raw" >>"$work/cpu-$mode-$i.txt"
    echo "run $i, $mode:"
    sed 's/^/  /' "$work/cpu-$mode-$i.txt"
  done
done
python3 - "$work" "$cpuruns" <<'PY'
import re, statistics, sys
work, n = sys.argv[1], int(sys.argv[2])
def figures(mode, i):
    text = open("%s/cpu-%s-%d.txt" % (work, mode, i)).read()
    own = float(re.search(r"(?:player|bare library|with the reads): ([0-9.]+) s CPU",
                          text).group(1))
    m = re.search(r"threads: process ([0-9.]+) % \+ server ([0-9.]+) % = ([0-9.]+) %.*"
                  r"process ([0-9.]+)/s, server ([0-9.]+)/s", text)
    g = re.search(r"gaps: ([0-9]+) silent runs", text)
    return [own] + [float(x) for x in m.groups()] + [int(g.group(1)) if g else -1]
modes = {"player": "whole player", "bare": "bare library",
         "reads": "bare library + 50 ms reads on a loop timer"}
runs = {m: [figures(m, i) for i in range(1, n + 1)] for m in modes}
def line(label, values, unit):
    print("%-44s min %7.2f  median %7.2f  max %7.2f %s" %
          (label, min(values), statistics.median(values), max(values), unit))
names = ["process CPU (GetProcessTimes)", "process", "server", "process + server",
         "process wake-ups", "server wake-ups"]
units = ["s", "% of a core", "% of a core", "% of a core", "/s", "/s"]
for mode, label in modes.items():
    print("%s, %d runs:" % (label, n))
    for k, (name, unit) in enumerate(zip(names, units)):
        line("  " + name, [r[k] for r in runs[mode]], unit)
    print("  gaps in the captured sound, per run: %s" % [r[-1] for r in runs[mode]])
ratio = [p[0] / max(b[0], 1e-9) for p, b in zip(runs["player"], runs["bare"])]
ratio_all = [p[3] / max(b[3], 1e-9) for p, b in zip(runs["player"], runs["bare"])]
line("player / bare library, process CPU", ratio, "(target <= 1.25)")
line("player / bare library, process + server", ratio_all, "")
line("player / bare library + reads, process CPU",
     [p[0] / max(r[0], 1e-9) for p, r in zip(runs["player"], runs["reads"])], "")
line("player / bare library + reads, process + server",
     [p[3] / max(r[3], 1e-9) for p, r in zip(runs["player"], runs["reads"])], "")
line("player + server, % of a core", [p[3] for p in runs["player"]], "(target <= 1)")
PY
