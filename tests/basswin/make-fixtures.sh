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
sox -R -q -n -r 11025 -c 2 -b 16 sweep_11k.wav synth 2 sine 200-4000 vol 0.5
lame --quiet -b 128 tone1k.wav tone1k.mp3
lame --quiet -b 128 sweep.wav sweep.mp3
lame --quiet -b 64 tone1k_22k_mono.wav tone1k_22k_mono.mp3
lame --quiet -b 128 --add-id3v2 --id3v2-only --tt "Test Title" --ta "Test Artist" --tl "Test Album" \
  tone1k.wav tagged.mp3
twolame --quiet -b 192 tone1k.wav tone1k.mp2
# A second of 1 kHz, then one of 2 kHz, so a decoder's offset shows where the tone changes: as
# lame writes it (with the encoder's delay and padding in its Info frame) and without that frame.
tone step_lo.wav 44100 2 1 1000 -b 16
tone step_hi.wav 44100 2 1 2000 -b 16
sox -R -q step_lo.wav step_hi.wav steps.wav
lame --quiet -b 128 steps.wav steps.mp3
lame --quiet -t -b 128 steps.wav steps_notag.mp3
printf 'just some text, not sound\n' >notsound.ogg
: >empty.wav
head -c 30 tone1k.wav >truncated.wav
touch stamp
