#!/bin/bash
# Albums from the album writer reach the real player with their covers and songs from a loopback
# web server: command 22 for three albums gives three covers, a repeated id adds nothing, command
# 2 shows the player view and its first song is heard (ALSA writes what the player plays to a
# file), and a command sent while a cover flips is handled.
source "$(dirname "$0")/common.sh" "$1"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
# ALSA as the player sees it: its default device writes what it plays to a file.
mkdir -p "$work/xdg/alsa" "$work/www"
cat >"$work/xdg/alsa/asoundrc" <<EOT
pcm.!default {
  type file
  slave.pcm "null"
  file "$work/capture.wav"
  format "wav"
}
EOT
export XDG_CONFIG_HOME=$work/xdg
e2e_begin
writer_exe=$build/tools/album-writer/album-writer.exe
writer() { "$loader" "$writer_exe" "$@" 2>&1 | tr -d "\r"; return "${PIPESTATUS[0]}"; }

# Covers in plain colours, and three tones.
for c in red lime blue yellow magenta; do
  convert -size 256x256 "xc:$c" "$work/www/$c.png"
done
for f in 880 1320 1760; do
  sox -R -q -n -r 44100 -c 2 -b 16 "$work/t$f.wav" synth 20 sine "$f" vol 0.5
  lame --quiet -b 128 "$work/t$f.wav" "$work/www/t$f.mp3"
done
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www" >"$work/http.log" 2>&1 &
pids+=($!)
port=
for _ in $(seq 50); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/http.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "no web server"
base=http://127.0.0.1:$port
# One song of the list: its path (with the one character the player drops), title and id, URL
# encoded as the site writes it.
song() { python3 -c 'import sys, urllib.parse as u; print(u.quote("x" + sys.argv[1] + "|" + sys.argv[2] + "|" + sys.argv[3], safe=""))' "$@"; }

shot() {
  import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/shot.png"
  python3 "$here/album_view.py" "$1" "$work/shot.png"
}

# The main frequency of the last tenth of a second the player played, from its zero crossings
# (0 when it was quiet). The file's sizes are not final while it is written: the samples run to
# its end.
heard() {
  python3 - "$work/capture.wav" <<'EOT'
import struct, sys
try:
    d = open(sys.argv[1], "rb").read()
    p, ch, rate = 12, 2, 44100
    while p + 8 <= len(d):
        cid, size = d[p:p + 4], struct.unpack("<I", d[p + 4:p + 8])[0]
        if cid == b"fmt ":
            ch, rate = struct.unpack("<HI", d[p + 10:p + 16])
        if cid == b"data":
            break
        p += 8 + size + (size & 1)
    n = rate // 10
    tail = d[p + 8:][-(n * ch * 2):]
    s = struct.unpack("<%dh" % (len(tail) // 2), tail[:len(tail) // 2 * 2])[::ch]
except Exception:
    print(0); sys.exit()
loud = max((abs(v) for v in s), default=0)
cross = sum(1 for a, b in zip(s, s[1:]) if (a < 0) != (b < 0))
print(round(cross / 2 * rate / max(len(s), 1)) if loud > 2000 and len(s) == n else 0)
EOT
}

start_player
vlprobe window 30000 || fail "no window"
read -r x y w h <<<"$(vlprobe rect)"

writer --command 22 --id 1 --title "红" --picture "$base/red.png" || fail "album 1"
writer --command 22 --id 2 --title green --picture "$base/lime.png" || fail "album 2"
writer --command 22 --id 3 --title blue --picture "$base/blue.png" || fail "album 3"
# The same id again, with another picture: nothing changes.
writer --command 22 --id 1 --title again --picture "$base/yellow.png" || fail "album 1 again"
# To the player view through its tool button, and the pointer away.
xdotool mousemove $((x + 135)) $((y + 37)) click 1
sleep 0.5
xdotool mousemove 1 1
ok=
for _ in $(seq 10); do
  sleep 1
  c=$(shot colours)
  read -r r g b yl _ <<<"$(echo "$c" | sed 's/[a-z]*=//g')"
  [ "$r" -gt 5000 ] && [ "$g" -gt 5000 ] && [ "$b" -gt 5000 ] && [ "$yl" -lt 100 ] && { ok=1; break; }
done
cp "$work/shot.png" "$build/e2e-album-covers.png"
[ -n "$ok" ] || fail "three covers expected: $c"
echo "covers: $c"

# Back to the web view; command 2 shows the player view and plays its first song.
xdotool mousemove $((x + 55)) $((y + 37)) click 1
sleep 1
xdotool mousemove 1 1
v=$(shot view)
[ "$v" = web ] || fail "the web view did not come back ($v)"
songs="$(song "$base/t880.mp3" "A" 1),$(song "$base/t1320.mp3" "B" 2)"
writer --command 2 --id 4 --title four --picture "$base/magenta.png" --songs "$songs" ||
  fail "command 2"
f=0
for _ in $(seq 30); do
  sleep 0.5
  f=$(heard)
  [ "$f" -gt 850 ] && [ "$f" -lt 910 ] && break
done
[ "$f" -gt 850 ] && [ "$f" -lt 910 ] || fail "the first song was not heard (main frequency $f Hz)"
echo "heard $f Hz"
v=$(shot view)
[ "$v" = player ] || fail "command 2 did not show the player view ($v)"

# A cover clicked starts a flip to the album page (half a second); a command sent meanwhile is
# handled: its song plays. The writer waits, ready, for the moment to send.
songs2="$(song "$base/t1760.mp3" "C" 3)"
mkfifo "$work/go"
"$loader" "$writer_exe" --command 2 --id 4 --songs "$songs2" --on-input <"$work/go" \
  >"$work/flip.out" 2>&1 &
flip_writer=$!
exec 7>"$work/go"
for _ in $(seq 100); do grep -q written "$work/flip.out" && break; sleep 0.1; done
xdotool mousemove $((x + 418)) $((y + 74 + 237)) click 1
sleep 0.15
echo go >&7
exec 7>&-
xdotool mousemove 1 1
wait "$flip_writer" || fail "the command during the flip: $(cat "$work/flip.out")"
f=0
for _ in $(seq 30); do
  sleep 0.5
  f=$(heard)
  [ "$f" -gt 1720 ] && [ "$f" -lt 1800 ] && break
done
[ "$f" -gt 1720 ] && [ "$f" -lt 1800 ] || fail "the command sent during the flip was lost ($f Hz)"
echo "after the flip $f Hz"

close_player || fail "the player ended with $?"
rm -rf "$work"
echo "PASS"
