// WAV/AIFF parsing and sample conversion: whatever the header says, the range handed to the
// converter stays inside the file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/bass/dsp/Pcm.h"

using namespace bassdsp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes file(data, size);
  // As a whole file, and as the start of a larger one.
  PcmFileInfo head;
  ParsePcmFile(file.first(size / 2), size, head);
  PcmFileInfo info;
  if (ParsePcmFile(file, size, info) != ParseError::None) return 0;
  if (info.dataOffset + info.dataLength > size) abort();
  if (info.format.channels < 1 || info.format.channels > 2) abort();
  const Bytes samples =
      file.subspan(static_cast<size_t>(info.dataOffset), static_cast<size_t>(info.dataLength));
  std::vector<float> out(2 * 256);
  std::vector<int16_t> pcm(2 * 256);
  for (size_t done = 0; done < samples.size();) {
    const size_t frames = ToStereoFloat(samples.subspan(done), info.format, out.data(), 256);
    if (frames == 0) break;
    FloatToInt16(out.data(), frames * 2, pcm.data());
    done += frames * info.format.BytesPerFrame();
  }
  return 0;
}
