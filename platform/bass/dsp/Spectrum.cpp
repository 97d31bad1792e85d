#include "platform/bass/dsp/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bassdsp {
namespace {

constexpr size_t kHalf = Fft1024::kSize / 2;  // points of the packed complex transform
constexpr int kLog2Half = 9;

}  // namespace

Fft1024::Fft1024() {
  const double pi = 3.14159265358979323846;
  // Periodic Hann: its sum is exactly kSize / 2, which the scaling relies on.
  for (size_t n = 0; n < kSize; ++n)
    window_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * double(n) / kSize));
  for (size_t k = 0; k < kHalf / 2; ++k) {
    cos_[k] = static_cast<float>(std::cos(2 * pi * double(k) / kHalf));
    sin_[k] = static_cast<float>(std::sin(2 * pi * double(k) / kHalf));
  }
  for (size_t k = 0; k < kHalf; ++k) {
    postCos_[k] = static_cast<float>(std::cos(2 * pi * double(k) / kSize));
    postSin_[k] = static_cast<float>(std::sin(2 * pi * double(k) / kSize));
  }
  for (size_t i = 0; i < kHalf; ++i) {
    size_t r = 0;
    for (int b = 0; b < kLog2Half; ++b) r |= ((i >> b) & 1) << (kLog2Half - 1 - b);
    bitrev_[i] = static_cast<uint16_t>(r);
  }
}

void Fft1024::Magnitudes(const int16_t* stereo, float* out) {
  // Even samples go to the real parts and odd ones to the imaginary parts of a 512-point
  // transform, loaded in bit-reversed order; the mix to mono and the window on the way in.
  constexpr float kMix = 1.0f / 65536.0f;
  for (size_t i = 0; i < kHalf; ++i) {
    const size_t n = 2 * i;
    const int16_t* s = stereo + 2 * n;
    const size_t j = bitrev_[i];
    re_[j] = float(s[0] + s[1]) * kMix * window_[n];
    im_[j] = float(s[2] + s[3]) * kMix * window_[n + 1];
  }
  Transform(out);
}

void Fft1024::MagnitudesMono(const float* mono, float* out) {
  for (size_t i = 0; i < kHalf; ++i) {
    const size_t n = 2 * i;
    const size_t j = bitrev_[i];
    re_[j] = mono[n] * window_[n];
    im_[j] = mono[n + 1] * window_[n + 1];
  }
  Transform(out);
}

void Fft1024::Transform(float* out) {
  // Radix-2 decimation in time over the packed data.
  for (size_t len = 2, stride = kHalf / 2; len <= kHalf; len *= 2, stride /= 2) {
    const size_t half = len / 2;
    for (size_t start = 0; start < kHalf; start += len) {
      for (size_t k = 0; k < half; ++k) {
        const float wr = cos_[k * stride], wi = -sin_[k * stride];
        const size_t a = start + k, b = a + half;
        const float tr = re_[b] * wr - im_[b] * wi;
        const float ti = re_[b] * wi + im_[b] * wr;
        re_[b] = re_[a] - tr;
        im_[b] = im_[a] - ti;
        re_[a] += tr;
        im_[a] += ti;
      }
    }
  }
  // Split into the spectrum of the real signal: with Z the packed transform,
  // X[k] = (Z[k] + conj Z[N-k]) / 2 - i e^(-2 pi i k / 1024) (Z[k] - conj Z[N-k]) / 2.
  // A sine of amplitude A centred on a bin gives |X| = A * (window sum) / 2 = 256 A.
  constexpr float kScale = 1.0f / 256.0f;
  for (size_t k = 0; k < kHalf; ++k) {
    const size_t m = (kHalf - k) & (kHalf - 1);
    const float zr = re_[k], zi = im_[k], cr = re_[m], ci = -im_[m];
    const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);  // even samples' transform
    const float dr = 0.5f * (zr - cr), di = 0.5f * (zi - ci);
    const float orr = di, oi = -dr;  // odd samples' transform: -i * d
    const float wr = postCos_[k], wi = -postSin_[k];
    const float xr = er + orr * wr - oi * wi;
    const float xi = ei + orr * wi + oi * wr;
    out[k] = std::sqrt(xr * xr + xi * xi) * kScale;
  }
}

StereoLevel PeakLevel(const int16_t* stereo, size_t frames) {
  int l = 0, r = 0;
  for (size_t i = 0; i < frames; ++i) {
    l = std::max(l, std::abs(int(stereo[2 * i])));
    r = std::max(r, std::abs(int(stereo[2 * i + 1])));
  }
  return StereoLevel{uint32_t(l), uint32_t(r)};
}

SampleHistory::SampleHistory(size_t capacityFrames)
    : ring_(std::max<size_t>(capacityFrames, 1) * 2, 0),
      cap_(std::max<size_t>(capacityFrames, 1)) {}

void SampleHistory::Push(const int16_t* stereo, size_t frames) {
  if (frames == 0) return;
  total_ += frames;
  if (frames > cap_) {
    stereo += (frames - cap_) * 2;
    frames = cap_;
  }
  const size_t first = std::min(frames, cap_ - head_);
  std::memcpy(&ring_[head_ * 2], stereo, first * 4);
  std::memcpy(&ring_[0], stereo + first * 2, (frames - first) * 4);
  head_ = (head_ + frames) % cap_;
}

void SampleHistory::Latest(int16_t* dst, size_t frames, size_t skip) const {
  if (frames == 0) return;
  // Frames older than the ring or than anything pushed read as silence.
  const size_t have = static_cast<size_t>(std::min<uint64_t>(total_, cap_));
  const size_t avail = have > skip ? have - skip : 0;
  const size_t silent = frames > avail ? frames - avail : 0;
  std::memset(dst, 0, silent * 4);
  dst += silent * 2;
  const size_t n = frames - silent;
  const size_t start = (head_ + cap_ - skip - n) % cap_;
  const size_t first = std::min(n, cap_ - start);
  std::memcpy(dst, &ring_[start * 2], first * 4);
  std::memcpy(dst + first * 2, &ring_[0], (n - first) * 4);
}

void SampleHistory::Clear() {
  head_ = 0;
  total_ = 0;
}

}  // namespace bassdsp
