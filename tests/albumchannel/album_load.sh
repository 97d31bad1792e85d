#!/bin/bash
# 10 000 album commands to the running player, 22 and then 2 for each id of a range of 50 (the
# covers come with the first 100 commands; later ones add none): every message is answered, and
# the player's handles and private bytes after the run are within 5 % of what they were after
# the first 100 commands.
source "$(dirname "$0")/../e2e/common.sh" "$1"
e2e_begin
writer_exe=$build/tools/album-writer/album-writer.exe
writer() { "$loader" "$writer_exe" "$@" 2>&1 | tr -d "\r"; return "${PIPESTATUS[0]}"; }

start_player
vlprobe window 30000 || fail "no window"
# Nothing listens on port 9: every play fails at once, as a song the site lost would.
songs="xhttp%3A%2F%2F127.0.0.1%3A9%2Fa.mp3%7CA%7C1,xhttp%3A%2F%2F127.0.0.1%3A9%2Fb.mp3%7CB%7C2"
load() { writer --load "$1" --id 5000 --id-range 50 --picture /cover.png --songs "$songs"; }
# The player at rest: sent after a pause, command 0 does nothing but take the figures.
stats() { sleep 3; writer --command 0 --stats; }

load 100 || fail "the first 100 commands were not all answered"
read -r _ h0 _ p0 <<<"$(stats)" || fail "no figures"
echo "after 100: handles $h0, private bytes $p0"
load 9900 || fail "the player stopped answering"
read -r _ h1 _ p1 <<<"$(stats)" || fail "no figures"
echo "after 10000: handles $h1, private bytes $p1"
vlprobe window || fail "the window is gone"
within() { python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); \
sys.exit(0 if abs(b - a) <= 0.05 * a else 1)" "$1" "$2"; }
within "$h0" "$h1" || fail "handles went from $h0 to $h1"
within "$p0" "$p1" || fail "private bytes went from $p0 to $p1"
close_player || fail "the player ended with $?"
echo "PASS"
