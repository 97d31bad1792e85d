// MPEG frame finding: the probe on a whole file and on its start, and the splitter fed in blocks
// whose sizes come from the input, must agree on frame bounds and never read past the data.
#include <cstdint>
#include <cstdlib>

#include "platform/bass/dsp/Mpeg.h"

using namespace bassdsp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes file(data, size);
  MpegStreamInfo info;
  if (ProbeMpeg(file, size, HasId3v1(file), info) == ParseError::None) {
    if (info.firstFrame > size || info.audioStart > size) abort();
    if (info.header.frameBytes == 0 || info.header.sampleRate == 0) abort();
    (void)info.Seconds();
  }
  ProbeMpeg(file.first(size / 3), size, false, info);
  ProbeMpeg(file, UINT64_MAX, false, info);

  for (size_t at = 0; (at = FindMpegFrame(file, at, nullptr, true)) != kNoFrame; ++at) {
    if (MpegFrameLength(data + at) == 0) abort();
  }

  MpegFrameSplitter splitter;
  const size_t block = size ? 1 + data[0] % 97 : 1;
  for (size_t i = 0; i < size; i += block) {
    splitter.Push(file.subspan(i, std::min(block, size - i)));
    MpegHeader h;
    for (Bytes f = splitter.Next(&h); !f.empty(); f = splitter.Next(&h)) {
      if (f.size() != h.frameBytes || MpegFrameLength(f.data()) != f.size()) abort();
    }
  }
  splitter.EndOfStream();
  while (!splitter.Next().empty()) {
  }
  return 0;
}
