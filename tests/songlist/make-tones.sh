#!/bin/bash
# A three-song album of distinct tones and one long tone, as MP3 files, for the play-list tests
# on the real audio library. sox runs repeatable (-R).
#   make-tones.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
song() {  # name seconds freq
  sox -R -q -n -r 44100 -c 2 -b 16 "$1.wav" synth "$2" sine "$3" vol 0.5
  lame --quiet -b 128 "$1.wav" "$1.mp3"
  rm -f "$1.wav"
}
song song1 1.5 440
song song2 1.5 660
song song3 1.5 990
song long 30 500
touch stamp
