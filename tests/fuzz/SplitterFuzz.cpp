// The frame splitter as an internet stream uses it: the format is known from the probe
// (MpegFrameSplitter::Reset(format)) and the bytes come in blocks of any size. Every frame given
// out is whole, of that format, and the end of the stream flushes without reading past the data.
#include <cstdint>
#include <cstdlib>

#include "platform/bass/dsp/Mpeg.h"

using namespace bassdsp;

namespace {

// Headers to fall back on when the input's first four bytes are not one: MPEG-1, 2 and 2.5,
// layers I to III, mono and stereo.
const uint8_t kFormats[][4] = {{0xFF, 0xFB, 0x90, 0x64}, {0xFF, 0xFD, 0x94, 0xC4},
                               {0xFF, 0xFF, 0x90, 0x00}, {0xFF, 0xF3, 0x40, 0xC4},
                               {0xFF, 0xE3, 0x18, 0x44}, {0xFF, 0xF5, 0x80, 0x00}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  MpegHeader format;
  size_t at = 0;
  if (size >= 4 && ParseMpegHeader(data, format)) {
    at = 0;  // the stream starts with the frame that gave the format
  } else {
    ParseMpegHeader(kFormats[data[0] % 6], format);
    at = 1;
  }
  const size_t block = 1 + data[size - 1] % 251;

  MpegFrameSplitter splitter;
  splitter.Reset(format);
  auto drain = [&] {
    MpegHeader h;
    for (Bytes f = splitter.Next(&h); !f.empty(); f = splitter.Next(&h)) {
      if (!h.SameStream(format)) abort();
      if (f.size() != h.frameBytes || MpegFrameLength(f.data()) != f.size()) abort();
    }
  };
  for (size_t i = at; i < size; i += block) {
    splitter.Push(Bytes(data + i, std::min(block, size - i)));
    drain();
  }
  splitter.EndOfStream();
  drain();
  if (splitter.SkippedBytes() > size) abort();

  // A reset with the same format starts afresh.
  splitter.Reset(format);
  splitter.Push(Bytes(data, size));
  splitter.EndOfStream();
  drain();
  return 0;
}
