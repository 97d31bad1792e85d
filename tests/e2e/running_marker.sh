#!/bin/bash
# A running marker held by another process only delays start-up: the window still comes.
source "$(dirname "$0")/common.sh" "$1"
e2e_begin

out=$(mktemp)
"$loader" "$probe" hold 20000 >"$out" &
holder=$!
pids+=("$holder")
for _ in $(seq 1 100); do grep -q held "$out" && break; sleep 0.1; done
grep -q held "$out" || fail "the probe could not take the marker"

start_player
vlprobe window 30000 || fail "no window while another process holds the marker"
close_player || fail "the player ended with $?"
kill "$holder" 2>/dev/null
rm -f "$out"
echo "PASS"
