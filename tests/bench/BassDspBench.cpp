// The audio library's per-block work: the ten equaliser bands over one second of stereo audio at
// 44.1 kHz, and one 1024-point spectrum. Under callgrind each part is one function, so
// --toggle-collect gives its instruction count (see callgrind.sh); run plainly it prints times.
//
//   bassdsp_bench eq|eq-two-lanes|fft|silence|resample|all [repeats]
//
// eq-two-lanes is eq without the AVX path, as on a processor without AVX.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bass/dsp/ParamEq.h"
#include "platform/bass/dsp/Resampler.h"
#include "platform/bass/dsp/Spectrum.h"

using namespace bassdsp;

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// The player's band centres, each with a gain so no band is bypassed.
constexpr float kCentres[10] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
constexpr float kGains[10] = {6, -4, 3, -2, 5, -6, 4, -3, 2, 6};

// Kept out of line so callgrind can collect exactly these calls.
__attribute__((noinline)) void RunEq(EqChain& eq, float* stereo, size_t frames) {
  // In the blocks a 50 ms mixing step would use.
  constexpr size_t kBlock = 2205;
  for (size_t done = 0; done < frames; done += kBlock)
    eq.Process(stereo + 2 * done, std::min(kBlock, frames - done));
}

__attribute__((noinline)) void RunResample(Resampler& r, const float* stereo, size_t frames,
                                           std::vector<float>& out) {
  constexpr size_t kBlock = 2400;
  for (size_t done = 0; done < frames; done += kBlock) {
    out.clear();
    r.Process(stereo + 2 * done, std::min(kBlock, frames - done), out);
  }
}

__attribute__((noinline)) void RunFft(Fft1024& fft, const int16_t* stereo, float* out) {
  fft.Magnitudes(stereo, out);
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* what = argc > 1 ? argv[1] : "all";
  if (std::strcmp(what, "eq-two-lanes") == 0) {
    EqAllowWideVectors(false);
    what = "eq";
  }
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 1;
  const bool all = std::strcmp(what, "all") == 0;

  std::vector<float> audio(2 * kRate);
  std::vector<float> silence(2 * kRate, 0.0f);
  for (size_t i = 0; i < kRate; ++i) {
    // Music-like: a few tones and a little noise.
    const double t = double(i) / kRate;
    const double v = 0.3 * std::sin(2 * kPi * 220 * t) + 0.2 * std::sin(2 * kPi * 1250 * t) +
                     0.1 * std::sin(2 * kPi * 7000 * t) + 0.01 * ((i * 7919 % 1000) / 500.0 - 1);
    audio[2 * i] = float(v);
    audio[2 * i + 1] = float(0.8 * v);
  }
  std::vector<int16_t> pcm(2 * 1024);
  for (size_t i = 0; i < 2048; ++i) pcm[i] = int16_t(std::lround(audio[i] * 32767));

  EqChain eq;
  for (int b = 0; b < 10; ++b) eq.SetBand(eq.AddBand(), kCentres[b], 5.0f, kGains[b], kRate);
  Fft1024 fft;
  float mags[512];

  if (all || std::strcmp(what, "eq") == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) RunEq(eq, audio.data(), kRate);
    std::printf("eq: %.3f ms per second of stereo audio\n",
                Seconds(std::chrono::steady_clock::now() - t0) * 1000 / repeats);
  }
  if (all || std::strcmp(what, "silence") == 0) {
    // A loud second, then the tail the bands ring out in: must cost the same as audio.
    RunEq(eq, audio.data(), kRate);
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) RunEq(eq, silence.data(), kRate);
    std::printf("eq on silence: %.3f ms per second\n",
                Seconds(std::chrono::steady_clock::now() - t0) * 1000 / repeats);
  }
  if (all || std::strcmp(what, "resample") == 0) {
    // One second at 48 kHz (the same samples, read at the other rate) to 44.1 kHz.
    std::vector<float> in(2 * 48000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = audio[i % audio.size()];
    Resampler r(48000, kRate);
    std::vector<float> out;
    out.reserve(2 * 4096);
    const auto t0 = std::chrono::steady_clock::now();
    for (int rep = 0; rep < repeats; ++rep) RunResample(r, in.data(), 48000, out);
    std::printf("resample 48 kHz to 44.1 kHz: %.3f ms per second\n",
                Seconds(std::chrono::steady_clock::now() - t0) * 1000 / repeats);
  }
  if (all || std::strcmp(what, "fft") == 0) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r) RunFft(fft, pcm.data(), mags);
    std::printf("fft: %.3f us each (peak bin %d)\n",
                Seconds(std::chrono::steady_clock::now() - t0) * 1e6 / repeats,
                int(std::max_element(mags, mags + 512) - mags));
  }
  return 0;
}
