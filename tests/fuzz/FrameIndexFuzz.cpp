// The frame index of a local MPEG file: every offset lies inside the audio bytes, in order, and
// names a whole frame of the stream's format.
#include <cstdint>
#include <cstdlib>

#include "platform/bass/dsp/FrameIndex.h"

using namespace bassdsp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes file(data, size);
  MpegStreamInfo info;
  if (ProbeMpeg(file, size, HasId3v1(file), info) != ParseError::None) return 0;
  const std::vector<uint32_t> offsets = IndexMpegFrames(file, info);
  const uint64_t end = std::min<uint64_t>(info.audioEnd, size);
  uint64_t previousEnd = info.audioStart;
  for (uint32_t at : offsets) {
    if (at < previousEnd || at + 4 > end) abort();
    MpegHeader h;
    if (!ParseMpegHeader(data + at, h) || !h.SameStream(info.header)) abort();
    if (at + h.frameBytes > end) abort();
    previousEnd = at + h.frameBytes;
  }
  return 0;
}
