#!/bin/bash
# One instance at a time: a second start ends at once with exit code 0 and no window while the
# first runs on; the atom stays in the global atom table after the program has ended, and a new
# start then succeeds.
source "$(dirname "$0")/common.sh" "$1"
e2e_begin

start_player
vlprobe window 30000 || fail "the first instance shows no window"

t0=$(now_ms)
"$loader" "$exe" 2>/dev/null
rc=$?
t1=$(now_ms)
[ $rc -eq 0 ] || fail "second start ended with $rc"
echo "second start took $((t1 - t0)) ms"
[ $((t1 - t0)) -lt 5000 ] || fail "second start did not end at once"
[ "$(vlprobe count)" = 1 ] || fail "expected exactly one main window"
kill -0 "$player_pid" 2>/dev/null || fail "the first instance ended"
vlprobe window || fail "the first instance lost its window"

close_player || fail "the player ended with $?"
vlprobe atom || fail "the atom is gone after the program ended"
vlprobe nowindow || fail "a window is left"

start_player
vlprobe window 30000 || fail "a new start after the end shows no window"
close_player || fail "the second run ended with $?"
echo "PASS"
