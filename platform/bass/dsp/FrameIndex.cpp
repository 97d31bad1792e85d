/*
 * Records the start of every frame from audioStart that matches the first frame's stream and ends
 * before audioEnd, resynchronising with FindMpegFrame past anything else.
 */
#include "platform/bass/dsp/FrameIndex.h"

#include <algorithm>

namespace bassdsp {

std::vector<uint32_t> IndexMpegFrames(Bytes all, const MpegStreamInfo& info) {
  std::vector<uint32_t> offsets;
  const size_t end = static_cast<size_t>(std::min<uint64_t>(info.audioEnd, all.size()));
  const Bytes audio = all.first(end);
  size_t p = static_cast<size_t>(info.audioStart);
  offsets.reserve(info.frames ? static_cast<size_t>(std::min<uint64_t>(info.frames, 1 << 20)) : 0);
  MpegHeader h;
  while (p + 4 <= end) {
    if (ParseMpegHeader(audio.data() + p, h) && h.SameStream(info.header) &&
        p + h.frameBytes <= end) {
      offsets.push_back(static_cast<uint32_t>(p));
      p += h.frameBytes;
      continue;
    }
    // Resync from the next byte; lastFrameOk lets a final frame with no header after it count.
    const size_t q = FindMpegFrame(audio, p + 1, &h, true);
    if (q == kNoFrame) break;
    p = q;
  }
  return offsets;
}

}  // namespace bassdsp
