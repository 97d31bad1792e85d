// What the player reads back of the sound it plays: a 1024-sample spectrum and per-channel peak
// levels, both over interleaved stereo 16-bit output samples, and the history of recent output
// they are taken from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bassdsp {

// 1024-point real FFT with a Hann window. Tables (window, twiddles, bit reversal) are made once
// in the constructor; Magnitudes does no trigonometry.
class Fft1024 {
 public:
  static constexpr size_t kSize = 1024;
  static constexpr size_t kBins = 512;

  Fft1024();
  // in: 1024 stereo frames (2048 int16, interleaved), mixed to mono. out: 512 magnitudes, bin k
  // at k * rate / 1024 Hz, scaled so a full-scale sine centred on a bin reads 1.0.
  void Magnitudes(const int16_t* stereo, float* out);
  // The same from 1024 mono float samples (-1..1).
  void MagnitudesMono(const float* mono, float* out);

 private:
  void Transform(float* out);

  float window_[kSize];
  float cos_[kSize / 4];  // twiddles of the 512-point complex FFT
  float sin_[kSize / 4];
  float postCos_[kSize / 2];  // twiddles that split the packed real transform
  float postSin_[kSize / 2];
  uint16_t bitrev_[kSize / 2];
  float re_[kSize / 2];
  float im_[kSize / 2];
};

// Peak of each channel over frames stereo frames: |sample| with -32768 giving 32768. The word of
// the library's level read-out: left in the low 16 bits, right in the high 16 bits.
struct StereoLevel {
  uint32_t left = 0;
  uint32_t right = 0;
  uint32_t Word() const { return left | (right << 16); }
};
StereoLevel PeakLevel(const int16_t* stereo, size_t frames);

// The most recent output frames (interleaved stereo int16) in a ring of fixed capacity. Not
// thread-safe: the owner locks.
class SampleHistory {
 public:
  explicit SampleHistory(size_t capacityFrames = 4096);
  void Push(const int16_t* stereo, size_t frames);
  // Copies the `frames` frames that end `skip` frames before the newest, oldest first, into dst
  // (2 * frames int16). Frames older than anything pushed, or than the ring, are silence.
  void Latest(int16_t* dst, size_t frames, size_t skip = 0) const;
  void Clear();
  size_t Capacity() const { return cap_; }

 private:
  std::vector<int16_t> ring_;
  size_t cap_;
  size_t head_ = 0;  // next frame written
  uint64_t total_ = 0;
};

}  // namespace bassdsp
