# Sourced by the native benchmarks: one optimised build without sanitizers (callgrind cannot run
# sanitized code) in build/bench (or BENCH_BUILD), and instruction counts taken by callgrind.

# vl_bench_build TARGET: builds TARGET there and sets VL_BENCH_OUT to the build folder; on an
# error prints the build's log and fails.
vl_bench_build() {
  local top
  top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  VL_BENCH_OUT=${BENCH_BUILD:-$top/build/bench}
  cmake -S "$top" -B "$VL_BENCH_OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$VL_BENCH_OUT" --target "$1" -j4 >"$VL_BENCH_OUT/$1-build.log" || {
    cat "$VL_BENCH_OUT/$1-build.log"
    return 1
  }
}

# vl_instructions FUNCTION COMMAND...: the instructions callgrind collects inside FUNCTION while
# COMMAND runs.
vl_instructions() {
  local fn=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$fn" "$@" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
