#!/bin/bash
# Sound files for the audio library's Windows tests, made from generated tones.
# sox runs repeatable (-R): the same fixtures on every machine and every build.
#   make-fixtures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
tone() {  # name rate channels seconds freq [sox output options...]
  local name=$1 rate=$2 ch=$3 secs=$4 freq=$5
  shift 5
  sox -R -q -n -r "$rate" -c "$ch" "$@" "$name" synth "$secs" sine "$freq" vol 0.5
}
tone tone1k.wav 44100 2 2 1000 -b 16
tone tone1k_u8.wav 44100 2 1 1000 -b 8 -e unsigned-integer
tone tone1k_s24.wav 44100 2 1 1000 -b 24
tone tone1k_f32.wav 44100 2 1 1000 -b 32 -e floating-point
tone tone1k_mono.wav 44100 1 1 1000 -b 16
tone tone1k_48k.wav 48000 2 1 1000 -b 16
tone tone1k.aiff 44100 2 1 1000 -b 16
tone tone1k_22k_mono.wav 22050 1 2 1000 -b 16
sox -R -q -n -r 44100 -c 2 -b 16 sweep.wav synth 2 sine 200-4000 vol 0.5
lame --quiet -b 128 tone1k.wav tone1k.mp3
lame --quiet -b 128 sweep.wav sweep.mp3
lame --quiet -b 64 tone1k_22k_mono.wav tone1k_22k_mono.mp3
lame --quiet -b 128 --add-id3v2 --id3v2-only --tt "Test Title" --ta "Test Artist" --tl "Test Album" \
  tone1k.wav tagged.mp3
twolame --quiet -b 192 tone1k.wav tone1k.mp2
# Live streams at low bit rates (lame picks the sample rate that suits each).
for kbps in 24 32 48 64; do lame --quiet -b "$kbps" tone1k.wav "tone1k_${kbps}k.mp3"; done
printf 'just some text, not sound\n' >notsound.ogg
: >empty.wav
head -c 30 tone1k.wav >truncated.wav
touch stamp
