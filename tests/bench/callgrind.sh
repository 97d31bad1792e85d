#!/bin/bash
# Instruction counts of the audio library's equaliser and spectrum, from an optimised build
# without sanitizers (callgrind cannot run sanitized code). Usage: tests/bench/callgrind.sh
set -euo pipefail
source "$(dirname "$0")/../../tools/bench-common/native-bench.sh"
vl_bench_build bassdsp_bench
bin=$VL_BENCH_OUT/tests/bench/bassdsp_bench
count() {  # mode function -> instructions collected inside the function
  vl_instructions "$2" "$bin" "$1"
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
