#!/bin/bash
# The album channel between the real player and the album writer, each a process of its own: a
# command the writer left in the block before the player started is cleared; LParam 0 and 2 and
# commands other than 2 and 22 change nothing; command 22 leaves the web view; command 2 shows
# the player view; without a player the writer says so.
source "$(dirname "$0")/common.sh" "$1"
e2e_begin
here=$(dirname "$0")
writer_exe=$build/tools/album-writer/album-writer.exe
writer() { "$loader" "$writer_exe" "$@" 2>&1 | tr -d "\r"; return "${PIPESTATUS[0]}"; }

# Takes the client area until it shows view $1 (the window may still be drawing).
view_is() {
  local png=$build/e2e-album-$1.png v=
  for _ in 1 2 3 4 5 6; do
    sleep 1
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$png"
    v=$(python3 "$here/album_view.py" view "$png")
    [ "$v" = "$1" ] && return 0
  done
  echo "the view is $v"
  return 1
}

# A writer that holds the block with command 2 in it before the player starts.
out=$(mktemp)
# (Straight to the file: a pipe would hold its lines back.)
"$loader" "$writer_exe" --command 2 --id 5 --title early --no-send --wait-cleared 60000 >"$out" 2>&1 &
early=$!
for _ in $(seq 100); do grep -q written "$out" && break; sleep 0.2; done
grep -q written "$out" || fail "the early writer did not write: $(cat "$out")"
start_player
vlprobe window 30000 || fail "no window"
wait "$early" || fail "the block still holds the early command: $(cat "$out")"
grep -q cleared "$out" || fail "early writer: $(cat "$out")"
rm -f "$out"
read -r x y w h <<<"$(vlprobe rect)"

# Nothing happens for LParam 0 and 2, nor for a message right after start (command 0).
writer --command 0 || fail "command 0 not delivered"
for lp in 0 2; do
  writer --command 2 --id 1 --lparam "$lp" || fail "LParam $lp not delivered"
done
for c in 1 3 21 23 255; do
  writer --command "$c" --id 1 || fail "command $c not delivered"
done
# Posted rather than sent: the same.
writer --command 21 --id 1 --post || fail "posted command not delivered"
# Command 22 adds an album and leaves the view alone.
writer --command 22 --id 2 --title "专辑二" --picture /p/2.jpg || fail "command 22 not delivered"
view_is web || fail "the web view did not stay"

writer --command 2 --id 3 --title three --full title --songs "" || fail "command 2 not delivered"
view_is player || fail "command 2 did not show the player view"

close_player || fail "the player ended with $?"
msg=$(writer --command 2 --id 3)
rc=$?
[ "$rc" = 3 ] || fail "a writer without a player ended with $rc: $msg"
echo "$msg" | grep -q "not running" || fail "unclear message: $msg"
echo "PASS"
