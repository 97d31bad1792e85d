#!/bin/bash
# The song list's fill measured natively (not a test), from an optimised build without
# sanitizers: the main window on the scene model, frames by the portable renderer and the plain
# rasteriser. Prints the timings (median of RUNS) and, when valgrind is there, the instructions
# one fill and its first frame take (steadier than times on a shared machine).
#   tools/bench-songlist/fill-native.sh [RUNS]
set -euo pipefail
source "$(dirname "$0")/../bench-common/native-bench.sh"
vl_bench_build vl_bench_fill_native
bin=$VL_BENCH_OUT/tools/bench-songlist/vl_bench_fill_native
"$bin" "${1:-50}"
command -v valgrind >/dev/null || exit 0
fills=20
count() {  # function -> instructions collected inside it over the fills
  vl_instructions "$1" "$bin" loop "$fills"
}
parse=$(count 'TVlMain::ParseSongList*')
frame=$(count '*SceneRenderer::DrawFrame*')
echo "instructions per fill of another album: fill $((parse / fills)), first frame $((frame / fills))"
