#!/bin/bash
# Benchmark of the audio library under wine64 on a 5-minute 128 kbit/s MP3 made with lame:
#   (a) the bare ACM decode loop, (b) the library's whole path (frames, decoding, ten EQ bands,
#   one FFT and one 2048-byte data read per 50 ms of audio), both in multiples of real time; then
#   CPU and memory while it plays in real time (ALSA paced by a reader of real-time speed).
#   tools/bench-bass/run.sh [BUILD_DIR] [PLAY_SECONDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/win64}" && pwd)
play=${2:-30}
cmake --build "$build" --target vl_bench_bass >/dev/null
work=$build/tools/bench-bass/work
mkdir -p "$work"
song=$work/song5min.mp3
if [ ! -f "$song" ]; then
  # A sweep under a steady tone with some noise: every band of the codec has work to do.
  sox -q -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 300 sine 100-8000 sine 440 whitenoise \
    remix 1,2v0.3,3v0.05 1,2v0.3,3v0.05 vol 0.5 | lame --quiet -b 128 - "$song"
fi
# Real-time pacing: the device takes 176400 bytes a second.
source "$root/tools/paced-alsa.sh"
vl_paced_alsa "$work"
cd "$work"
XDG_CONFIG_HOME=$work "$root/tools/wine-run.sh" --prefix "$build/wineprefix" \
  "$build/tools/bench-bass/vl_bench_bass.exe" song5min.mp3 "$play"
