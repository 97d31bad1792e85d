#!/bin/bash
# Instruction counts of the audio library's equaliser and spectrum, from an optimised build
# without sanitizers (callgrind cannot run sanitized code). Usage: tests/bench/callgrind.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${BENCH_BUILD:-$top/build/bench}
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" --target bassdsp_bench -j4 >"$out/bench-build.log" || {
  cat "$out/bench-build.log"
  exit 1
}
bin=$out/tests/bench/bassdsp_bench
count() {  # mode function -> instructions collected inside the function
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$2" "$bin" "$1" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
eq=$(count eq '*RunEq*')
eq2=$(count eq-two-lanes '*RunEq*')
silence=$(count silence '*RunEq*')
fft=$(count fft '*RunFft*')
resample=$(count resample '*RunResample*')
echo "EQ, 10 bands, 1 s of stereo 44.1 kHz: $eq instructions (target <= 30000000)"
echo "EQ as above without AVX (two lanes): $eq2 instructions"
echo "EQ after a loud second, on 1 s of silence (both calls): $silence instructions"
echo "FFT, one 1024-point spectrum: $fft instructions (target <= 330000)"
echo "Resampler, 1 s of stereo 48 kHz to 44.1 kHz: $resample instructions"
