#include "platform/bass/dsp/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace bassdsp {
namespace {

// Taps of the kernel counted at the lower rate: when downsampling it spans more input frames.
constexpr int kTaps = 48;
constexpr uint64_t kMaxExactPhases = 1024;
constexpr int kInterpPhases = 256;
constexpr uint32_t kMaxRate = 768000;

using V4 = float __attribute__((vector_size(16)));

// Through a reference: vectors passed or returned by value change the 32-bit x86 calling
// convention.
inline void Load4(V4& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}

}  // namespace

Resampler::Resampler(uint32_t inRate, uint32_t outRate) {
  SetRates(inRate, outRate);
}

void Resampler::SetRates(uint32_t inRate, uint32_t outRate) {
  if (inRate == 0 || outRate == 0 || inRate > kMaxRate || outRate > kMaxRate) inRate = outRate = 1;
  inRate_ = inRate;
  outRate_ = outRate;
  const double ratio = std::min(1.0, double(outRate) / inRate);
  taps_ = 2 * static_cast<int>(std::ceil(kTaps / 2 / ratio));
  lead_ = taps_ / 2 - 1;

  const uint64_t g = std::gcd(inRate, outRate);
  exact_ = outRate / g <= kMaxExactPhases;
  if (exact_) {
    den_ = outRate / g;
    stepWhole_ = inRate / outRate;
    stepNum_ = (inRate / g) % den_;
  } else {
    den_ = uint64_t(1) << 32;
    const uint64_t step = (uint64_t(inRate) << 32) / outRate;
    stepWhole_ = step >> 32;
    stepNum_ = step & 0xFFFFFFFFu;
  }

  table_.clear();
  if (!PassThrough()) {
    // Windowed sinc, cut off below the lower Nyquist limit. Row p is the kernel for an output
    // that lies p / phases of a frame after input frame lead_ of its window. Interpolated tables
    // have one more row, for the top end of the last phase.
    const size_t rows = exact_ ? size_t(den_) : size_t(kInterpPhases) + 1;
    const double phases = exact_ ? double(den_) : double(kInterpPhases);
    const double cutoff = 0.92 * ratio;
    const double pi = 3.14159265358979323846;
    table_.assign(rows * taps_ * 2, 0.0f);
    std::vector<double> c(taps_);
    for (size_t p = 0; p < rows; ++p) {
      const double frac = double(p) / phases;
      double sum = 0;
      for (int j = 0; j < taps_; ++j) {
        const double x = frac + lead_ - j;  // distance from the output, in input frames
        const double sx = cutoff * x;
        const double sinc = std::abs(sx) < 1e-9 ? 1.0 : std::sin(pi * sx) / (pi * sx);
        const double w = x / (taps_ / 2.0);  // -1..1 over the window
        const double win =
            std::abs(w) >= 1.0 ? 0.0 : 0.42 + 0.5 * std::cos(pi * w) + 0.08 * std::cos(2 * pi * w);
        c[j] = sinc * win;
        sum += c[j];
      }
      // Unity gain at DC for every phase, so steady levels do not ripple.
      float* row = &table_[p * taps_ * 2];
      for (int j = 0; j < taps_; ++j) row[2 * j] = row[2 * j + 1] = static_cast<float>(c[j] / sum);
    }
  }
  Reset();
}

void Resampler::Reset(uint64_t outFrame) {
  hist_.assign(size_t(lead_) * 2, 0.0f);
  base_ = 0;
  // The fraction of an input frame by which that output follows the first input frame.
  num_ = PassThrough() ? 0 : (outFrame * inRate_ % outRate_) * den_ / outRate_;
  inFrames_ = 0;
  outFrames_ = 0;
}

void Resampler::Produce(std::vector<float>& out, uint64_t limit) {
  const uint64_t have = hist_.size() / 2;
  const size_t taps = static_cast<size_t>(taps_);
  const size_t rowLen = taps * 2;
  for (uint64_t made = 0; base_ + taps <= have && made < limit; ++made) {
    const float* in = &hist_[base_ * 2];
    // Two taps (left and right of each) per step.
    V4 acc = {0, 0, 0, 0};
    if (exact_) {
      const float* row = &table_[num_ * rowLen];
      for (size_t j = 0; j < rowLen; j += 4) {
        V4 c, x;
        Load4(c, row + j);
        Load4(x, in + j);
        acc += c * x;
      }
    } else {
      const uint32_t phase = static_cast<uint32_t>(num_ >> 24);
      const float t = float(num_ & 0xFFFFFF) * (1.0f / 16777216.0f);
      const V4 tv = {t, t, t, t};
      const float* r0 = &table_[phase * rowLen];
      const float* r1 = r0 + rowLen;
      for (size_t j = 0; j < rowLen; j += 4) {
        V4 a, b, x;
        Load4(a, r0 + j);
        Load4(b, r1 + j);
        Load4(x, in + j);
        acc += (a + tv * (b - a)) * x;
      }
    }
    out.push_back(acc[0] + acc[2]);
    out.push_back(acc[1] + acc[3]);
    ++outFrames_;
    base_ += stepWhole_;
    num_ += stepNum_;
    if (num_ >= den_) {
      num_ -= den_;
      ++base_;
    }
  }
  // Drop the frames no later output needs.
  const size_t drop = static_cast<size_t>(std::min<uint64_t>(base_, have));
  if (drop > 0) {
    hist_.erase(hist_.begin(), hist_.begin() + static_cast<ptrdiff_t>(drop * 2));
    base_ -= drop;
  }
}

void Resampler::Process(const float* in, size_t frames, std::vector<float>& out) {
  if (frames == 0) return;
  inFrames_ += frames;
  if (PassThrough()) {
    out.insert(out.end(), in, in + frames * 2);
    outFrames_ += frames;
    return;
  }
  // Feed in slices so the history never holds much more than one slice.
  const size_t slice = 4096;
  for (size_t done = 0; done < frames; done += slice) {
    const size_t n = std::min(slice, frames - done);
    hist_.insert(hist_.end(), in + done * 2, in + (done + n) * 2);
    Produce(out);
  }
}

void Resampler::Flush(std::vector<float>& out) {
  if (!PassThrough()) {
    // Output frames that the input covers: ceil(inFrames * out / in).
    const uint64_t want = (inFrames_ * outRate_ + inRate_ - 1) / inRate_;
    const uint64_t before = outFrames_;
    hist_.insert(hist_.end(), size_t(taps_) * 2, 0.0f);
    // Only what the input covers: at a very low input rate the padding alone would make
    // millions of frames.
    Produce(out, want > before ? want - before : 0);
  }
  Reset();
}

}  // namespace bassdsp
