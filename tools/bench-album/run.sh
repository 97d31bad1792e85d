#!/bin/bash
# Send-to-return time of album commands to the running player under wine64 (not a test): command
# 22 for new albums, command 22 for an album it holds, and command 2 with a full song list, 100
# sends each (min, median and max), beside the same run's cost of one full frame of the player
# view (bench-scene). The player runs on a display of its own.
#   tools/bench-album/run.sh [BUILD_DIR]   (default build/win64)
top=$(cd "$(dirname "$0")/../.." && pwd)
source "$top/tests/e2e/common.sh" "${1:-$top/build/win64}"
e2e_begin
writer_exe=$build/tools/album-writer/album-writer.exe
writer() { "$loader" "$writer_exe" "$@" 2>&1 | tr -d "\r"; }

start_player
vlprobe window 30000 >/dev/null || fail "no window"
# Song paths lose their first character; nothing listens on port 9, so no song plays.
entry="xhttp%3A%2F%2F127.0.0.1%3A9%2Fsong.mp3%7CSong%7C1,"
echo "command 22, new albums:       $(writer --command 22 --id 1000 --id-step 1 \
  --picture /nothing.png --repeat 100 --bench)"
echo "command 22, album held:       $(writer --command 22 --id 1000 --repeat 100 --bench)"
echo "command 2, 10001-unit songs:  $(writer --command 2 --id 1000 --songs "$entry" --full songs \
  --repeat 100 --bench)"
close_player
"$loader" "$build/tools/bench-scene/bench_scene.exe" 2>&1 | tr -d "\r" | grep -E 'median|full frame'
