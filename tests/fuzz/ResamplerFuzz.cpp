// The resampler from any input rate (a file may claim any sample rate) to the output rate, fed
// the way a channel feeds it: blocks of input sized for the output wanted. Output stays finite,
// within the range the filter can give, and its length follows the rate ratio.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/bass/dsp/Resampler.h"

using namespace bassdsp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  // The library resamples to its one output rate; the input rate is whatever a file claims. Most
  // runs take one of these (the tables of each are made once); one in 256 takes any 32-bit value.
  // (Rates of a few Hz make a second of output per input frame: they come with the raw values.)
  static const uint32_t kRates[] = {4000,   8000,   11025,  12000,  16000,  22050,  24000,
                                    32000,  37800,  44056,  44099,  44100,  44101,  47999,
                                    48000,  64000,  88200,  96000,  99999,  176400, 192000,
                                    352800, 384000, 705600, 768000, 768001, 0};
  uint32_t in;
  std::memcpy(&in, data, 4);
  if (data[8] != 0xFF) in = kRates[in % (sizeof(kRates) / sizeof(kRates[0]))];
  const uint32_t out = 44100;
  // Its tables are made once per rate: a resampler is kept per rate and reset between runs, as a
  // channel resets it after a seek.
  static std::map<uint32_t, std::unique_ptr<Resampler>> kept;
  if (kept.size() > 64) kept.clear();
  std::unique_ptr<Resampler>& slot = kept[in];
  if (!slot) slot = std::make_unique<Resampler>(in, out);
  Resampler& r = *slot;
  r.Reset();
  const bool valid = in >= 1 && in <= 768000 && out >= 1 && out <= 768000;
  data += 9;
  size -= 9;

  // 16-bit stereo samples, as the decoders give them.
  std::vector<float> samples(size / 4 * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    int16_t v;
    std::memcpy(&v, data + 2 * i, 2);
    samples[i] = v / 32768.0f;
  }
  // Input for some 128 output frames at most, so that each run stays short at any ratio.
  size_t frames = samples.size() / 2;
  if (valid) frames = std::min<uint64_t>(frames, uint64_t(128) * in / out + 1);
  std::vector<float> result;
  uint64_t fed = 0, given = 0;
  auto check = [&] {
    for (float v : result)
      if (!std::isfinite(v) || std::fabs(v) > 4.0f) abort();
    given += result.size() / 2;
    result.clear();
  };
  for (size_t at = 0; at < frames;) {
    // As a channel asks: enough input for 32 output frames plus the filter's lag.
    const uint64_t want = valid ? uint64_t(32) * in / out + 32 : 64;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(want, frames - at));
    r.Process(samples.data() + 2 * at, n, result);
    at += n;
    fed += n;
    check();
  }
  r.Flush(result);
  check();
  // All of the input comes out, at the new rate.
  if (valid) {
    const double expected = double(fed) * out / in;
    if (std::fabs(double(given) - expected) > 2.0 + double(out) / in) abort();
  } else if (given != fed) {
    abort();
  }
  return 0;
}
