#!/bin/bash
# Live-stream signals for the paced playback test: a steady 1 kHz tone of three seconds as MP3 at
# each low bit rate (lame picks the sample rate that suits each). sox runs repeatable (-R).
#   make-signals.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
sox -R -q -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 1000 vol 0.5
for kbps in 24 32 48 64; do lame --quiet -b "$kbps" tone.wav "tone_${kbps}k.mp3"; done
touch stamp
