#include "platform/bass/dsp/Resampler.h"

#include <algorithm>
#include <cmath>

namespace bassdsp {
namespace {

// Taps of the kernel counted in output frames: when downsampling it spans more input frames.
constexpr int kTaps = 32;
constexpr int kPhases = 256;
constexpr uint32_t kMaxRate = 768000;

}  // namespace

Resampler::Resampler(uint32_t inRate, uint32_t outRate) {
  SetRates(inRate, outRate);
}

void Resampler::SetRates(uint32_t inRate, uint32_t outRate) {
  if (inRate == 0 || outRate == 0 || inRate > kMaxRate || outRate > kMaxRate) inRate = outRate = 1;
  inRate_ = inRate;
  outRate_ = outRate;
  step_ = (uint64_t(inRate) << 32) / outRate;
  const double ratio = std::min(1.0, double(outRate) / inRate);
  taps_ = 2 * static_cast<int>(std::ceil(kTaps / 2 / ratio));
  lead_ = taps_ / 2 - 1;
  table_.assign(size_t(kPhases + 1) * taps_, 0.0f);
  if (!PassThrough()) {
    // Windowed sinc, cut off below the lower Nyquist limit. Row p is the kernel for an output
    // that lies p / kPhases of a frame after input frame lead_ of its window.
    const double cutoff = 0.87 * ratio;
    const double pi = 3.14159265358979323846;
    for (int p = 0; p <= kPhases; ++p) {
      float* row = &table_[size_t(p) * taps_];
      const double frac = double(p) / kPhases;
      double sum = 0;
      for (int j = 0; j < taps_; ++j) {
        const double x = frac + lead_ - j;  // distance from the output, in input frames
        const double sx = cutoff * x;
        const double sinc = std::abs(sx) < 1e-9 ? 1.0 : std::sin(pi * sx) / (pi * sx);
        const double w = x / (taps_ / 2.0);  // -1..1 over the window
        const double win =
            std::abs(w) >= 1.0 ? 0.0 : 0.42 + 0.5 * std::cos(pi * w) + 0.08 * std::cos(2 * pi * w);
        const double c = sinc * win;
        row[j] = static_cast<float>(c);
        sum += c;
      }
      // Unity gain at DC for every phase, so steady levels do not ripple.
      for (int j = 0; j < taps_; ++j) row[j] = static_cast<float>(row[j] / sum);
    }
  }
  Reset();
}

void Resampler::Reset() {
  hist_.assign(size_t(lead_) * 2, 0.0f);
  pos_ = 0;
  inFrames_ = 0;
  outFrames_ = 0;
}

size_t Resampler::MaxOutputFrames(size_t frames) const {
  return static_cast<size_t>((uint64_t(frames) + taps_) * outRate_ / inRate_ + 2);
}

void Resampler::Produce(std::vector<float>& out) {
  const uint64_t have = hist_.size() / 2;
  const size_t taps = static_cast<size_t>(taps_);
  coef_.resize(taps);
  float* coef = coef_.data();
  while ((pos_ >> 32) + taps <= have) {
    const size_t base = static_cast<size_t>(pos_ >> 32);
    const uint32_t fracBits = static_cast<uint32_t>(pos_);
    // The phase row below the position and the weight of the row above it.
    const uint32_t phase = fracBits >> 24;
    const float t = float(fracBits & 0xFFFFFF) * (1.0f / 16777216.0f);
    const float* r0 = &table_[size_t(phase) * taps];
    const float* r1 = r0 + taps;
    for (size_t j = 0; j < taps; ++j) coef[j] = r0[j] + t * (r1[j] - r0[j]);
    const float* in = &hist_[base * 2];
    float l = 0, r = 0;
    for (size_t j = 0; j < taps; ++j) {
      l += coef[j] * in[2 * j];
      r += coef[j] * in[2 * j + 1];
    }
    out.push_back(l);
    out.push_back(r);
    ++outFrames_;
    pos_ += step_;
  }
  // Drop the frames no later output needs.
  const size_t drop = static_cast<size_t>(std::min<uint64_t>(pos_ >> 32, have));
  if (drop > 0) {
    hist_.erase(hist_.begin(), hist_.begin() + static_cast<ptrdiff_t>(drop * 2));
    pos_ -= uint64_t(drop) << 32;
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
    hist_.insert(hist_.end(), size_t(taps_) * 2, 0.0f);
    std::vector<float> tail;
    Produce(tail);
    const uint64_t extra = std::min<uint64_t>(
        want > outFrames_ - tail.size() / 2 ? want - (outFrames_ - tail.size() / 2) : 0,
        tail.size() / 2);
    out.insert(out.end(), tail.begin(), tail.begin() + static_cast<ptrdiff_t>(extra * 2));
  }
  Reset();
}

}  // namespace bassdsp
