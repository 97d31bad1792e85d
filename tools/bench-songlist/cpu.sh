#!/bin/bash
# CPU of the player while it plays, under wine64 (a benchmark, not a test): the whole player
# playing a one-song album with the player view shown, beside the bare audio library playing the
# same file, and beside the bare library doing the 50 ms reads of the progress report on a timer
# of the program's message loop, and beside it with that timer empty; SECONDS each, the sound device paced at real time. RUNS runs of
# each, taken in turns, with the CPU time and the wake-ups of every thread of the process and of
# the wine server (threads.py), min/median/max at the end; the sound each run played is captured
# and checked for gaps (gaps.py).
#   [MODES="player bare ..."] [BEFORE=EARLIER_BUILD_DIR] tools/bench-songlist/cpu.sh [BUILD_DIR] [SECONDS] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
secs=${2:-60}
cpuruns=${3:-5}
before_dir=${BEFORE:+$(cd "$BEFORE" && pwd)}
# A copy of an earlier build (only the program and its prefix) runs as it is.
[ -f "$build/CMakeCache.txt" ] && cmake --build "$build" --target vl_bench_songlist >/dev/null
work=$build/tools/bench-songlist/work-cpu
mkdir -p "$work"
# Longer than a run, so every run plays one song through without its end and a new open.
song=song-$((secs + 30))s.mp3
if [ ! -f "$work/$song" ]; then
  sox -q -V1 -n -r 44100 -c 2 -b 16 -t wav - synth $((secs + 30)) sine 100-8000 sine 440 \
    remix 1,2v0.3 1,2v0.3 vol 0.5 | lame --quiet -b 128 - "$work/$song"
fi
# The device takes the sound at real time and keeps it in capture.raw (for the gap check).
source "$root/tools/paced-alsa.sh"
vl_paced_alsa "$work" "$work/capture.raw"
cd "$work"
exe=$build/tools/bench-songlist/vl_bench_songlist.exe
modes=${MODES:-player bare reads timer}
# BEFORE=DIR: the same benchmark program built from an earlier tree, run in turns with this one.
if [ -n "$before_dir" ]; then
  before=$before_dir/tools/bench-songlist/vl_bench_songlist.exe
  modes="$modes before-player before-bare"
fi
for i in $(seq 1 "$cpuruns"); do
  for mode in $modes; do
    case $mode in
      before-*) x=$before m=${mode#before-} ;;
      *) x=$exe m=$mode ;;
    esac
    python3 "$here/threads.py" "$build/wineprefix" env XDG_CONFIG_HOME="$work" \
      "$root/tools/wine-run.sh" --prefix "$build/wineprefix" "$x" "$m" "$song" "$secs" \
      >"$work/cpu-$mode-$i.txt"
    python3 "$here/gaps.py" "$work/capture.raw" >>"$work/cpu-$mode-$i.txt"
    echo "run $i, $mode:"
    sed 's/^/  /' "$work/cpu-$mode-$i.txt"
  done
done
python3 - "$work" "$cpuruns" $modes <<'PY'
import re, statistics, sys
work, n, present = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
def figures(mode, i):
    text = open("%s/cpu-%s-%d.txt" % (work, mode, i)).read()
    own = float(re.search(r"(?:player|bare library|with the reads|with the timer): ([0-9.]+) s CPU",
                          text).group(1))
    m = re.search(r"threads: process ([0-9.]+) % \+ server ([0-9.]+) % = ([0-9.]+) %.*"
                  r"process ([0-9.]+)/s, server ([0-9.]+)/s", text)
    g = re.search(r"gaps: ([0-9]+) silent runs", text)
    return [own] + [float(x) for x in m.groups()] + [int(g.group(1)) if g else -1]
labels = {"player": "whole player", "bare": "bare library",
          "reads": "bare library + 50 ms reads on a loop timer",
          "timer": "bare library + an empty 50 ms loop timer",
          "before-player": "whole player, earlier build", "before-bare": "bare library, earlier build"}
runs = {m: [figures(m, i) for i in range(1, n + 1)] for m in present}
def line(label, values, unit=""):
    print("%-50s min %7.2f  median %7.2f  max %7.2f %s" %
          (label, min(values), statistics.median(values), max(values), unit))
names = ["process CPU (GetProcessTimes)", "process", "server", "process + server",
         "process wake-ups", "server wake-ups"]
units = ["s", "% of a core", "% of a core", "% of a core", "/s", "/s"]
for mode in present:
    print("%s, %d runs:" % (labels[mode], n))
    for k, (name, unit) in enumerate(zip(names, units)):
        line("  " + name, [r[k] for r in runs[mode]], unit)
    print("  gaps in the captured sound, per run: %s" % [r[-1] for r in runs[mode]])
def ratio(a, b, k):
    return [x[k] / max(y[k], 1e-9) for x, y in zip(runs[a], runs[b])]
for prefix in ("", "before-"):
    if prefix + "player" not in runs:
        continue
    tag = ", earlier build" if prefix else ""
    line("player / bare library, process CPU" + tag, ratio(prefix + "player", prefix + "bare", 0),
         "(target <= 1.25)")
    line("player / bare library, process + server" + tag,
         ratio(prefix + "player", prefix + "bare", 3))
    line("player + server, %% of a core%s" % tag, [p[3] for p in runs[prefix + "player"]],
         "(target <= 1)")
line("player / bare library + reads, process CPU", ratio("player", "reads", 0))
line("player / bare library + reads, process + server", ratio("player", "reads", 3))
line("bare library + empty timer / bare library, process CPU", ratio("timer", "bare", 0))
line("bare library + reads / bare library, process CPU", ratio("reads", "bare", 0))
if "before-player" in runs:
    line("player now / earlier build, process + server", ratio("player", "before-player", 3))
    line("bare library now / earlier build, process + server", ratio("bare", "before-bare", 3))
PY
