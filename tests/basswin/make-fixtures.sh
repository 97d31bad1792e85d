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
tone tone1k_f64.wav 44100 2 1 1000 -b 64 -e floating-point
# The same float samples as WAVE_FORMAT_EXTENSIBLE, and 16-bit ones as RF64 (its sizes in a ds64
# chunk), as other writers give them.
python3 - <<'EOT'
import struct
def chunks(path):
    d = open(path, 'rb').read()
    pos, out = 12, {}
    while pos + 8 <= len(d):
        cid, size = d[pos:pos + 4], struct.unpack('<I', d[pos + 4:pos + 8])[0]
        out[cid] = d[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return out
c = chunks('tone1k_f32.wav')
tag, ch, rate, avg, align, bits = struct.unpack('<HHIIHH', c[b'fmt '][:16])
guid = struct.pack('<I', 3) + bytes.fromhex('000010008000' '00aa00389b71')
fmt = struct.pack('<HHIIHHHHI', 0xFFFE, ch, rate, avg, align, bits, 22, bits, 3) + guid
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + \
    struct.pack('<I', len(c[b'data'])) + c[b'data']
open('tone1k_f32ext.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
c = chunks('tone1k.wav')
data = c[b'data']
ds64 = struct.pack('<QQQI', 0, len(data), len(data) // 4, 0)
body = b'WAVE' + b'ds64' + struct.pack('<I', len(ds64)) + ds64 + b'fmt ' + \
    struct.pack('<I', len(c[b'fmt '])) + c[b'fmt '] + b'data' + struct.pack('<I', 0xFFFFFFFF) + data
open('tone1k_rf64.wav', 'wb').write(b'RF64' + struct.pack('<I', 0xFFFFFFFF) + body)
EOT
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
# Live streams at low bit rates (lame picks the sample rate that suits each).
for kbps in 24 32 48 64; do lame --quiet -b "$kbps" tone1k.wav "tone1k_${kbps}k.mp3"; done
printf 'just some text, not sound\n' >notsound.ogg
: >empty.wav
head -c 30 tone1k.wav >truncated.wav
# A second of 1 kHz, then one of 2 kHz, so a decoder's offset shows where the tone changes: as
# lame writes it (with the encoder's delay and padding in its Info frame) and without that frame.
tone step_lo.wav 44100 2 1 1000 -b 16
tone step_hi.wav 44100 2 1 2000 -b 16
sox -R -q step_lo.wav step_hi.wav steps.wav
lame --quiet -b 128 steps.wav steps.mp3
lame --quiet -t -b 128 steps.wav steps_notag.mp3
touch stamp
