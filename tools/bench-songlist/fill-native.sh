#!/bin/bash
# The song list's fill measured natively (not a test), from an optimised build without
# sanitizers: the main window on the scene model, frames by the portable renderer and the plain
# rasteriser. Prints the timings (median of RUNS) and, when valgrind is there, the instructions
# one fill and its first frame take (steadier than times on a shared machine).
#   tools/bench-songlist/fill-native.sh [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${BENCH_BUILD:-$top/build/bench}
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" --target vl_bench_fill_native -j2 >"$out/fill-build.log" || {
  cat "$out/fill-build.log"
  exit 1
}
bin=$out/tools/bench-songlist/vl_bench_fill_native
"$bin" "${1:-50}"
command -v valgrind >/dev/null || exit 0
fills=20
count() {  # function -> instructions collected inside it over the fills
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$1" "$bin" loop \
    "$fills" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
parse=$(count 'TVlMain::ParseSongList*')
frame=$(count '*SceneRenderer::DrawFrame*')
echo "instructions per fill of another album: fill $((parse / fills)), first frame $((frame / fills))"
