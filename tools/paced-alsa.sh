# Sourced. vl_paced_alsa DIR [CAPTURE] writes DIR/alsa/asoundrc, for programs started with
# XDG_CONFIG_HOME=DIR: the default device takes 16-bit stereo sound at 44.1 kHz at real time (no
# sound card needed) and drops it, or keeps it raw in CAPTURE.
vl_paced_alsa() {
  local dir=$1 capture=${2:-} pacer
  pacer=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/alsa-pace.py
  mkdir -p "$dir/alsa"
  cat >"$dir/alsa/asoundrc" <<EOT
pcm.!default {
  type plug
  slave { pcm "paced"; format S16_LE; rate 44100; channels 2 }
}
pcm.paced {
  type file
  slave.pcm "null"
  file "|python3 $pacer 176400 $capture"
  format "raw"
}
EOT
}
