#include "platform/bass/dsp/ParamEq.h"

#include <algorithm>
#include <cmath>

namespace bassdsp {
namespace {

// Frames between checks of the filter state for values decaying towards subnormal range. Even
// the fastest-decaying band cannot fall from 1e-15 (-300 dB, far below any output's resolution)
// to double's subnormal range in this many.
constexpr size_t kFlushEvery = 256;
constexpr double kFlushBelow = 1e-15;

inline void Flush(double& v) {
  if (std::abs(v) < kFlushBelow) v = 0.0;
}

}  // namespace

bool PeakingBand::Set(float centreHz, float bandwidthSemitones, float gainDb, uint32_t sampleRate) {
  if (sampleRate == 0 || !std::isfinite(centreHz) || !std::isfinite(bandwidthSemitones) ||
      !std::isfinite(gainDb))
    return false;
  if (!(centreHz > 0.0f) || !(double(centreHz) < sampleRate / 2.0)) return false;
  if (!(bandwidthSemitones > 0.0f) || bandwidthSemitones > 36.0f) return false;
  const double gain = std::clamp(double(gainDb), double(kMinGainDb), double(kMaxGainDb));

  // Peaking filter of the audio EQ cookbook. The bandwidth in octaves is turned into Q as for an
  // analogue band, without the digital correction that blows up near the Nyquist limit.
  const double pi = 3.14159265358979323846;
  const double a = std::pow(10.0, gain / 40.0);
  const double w0 = 2.0 * pi * centreHz / sampleRate;
  const double sn = std::sin(w0), cs = std::cos(w0);
  const double octaves = bandwidthSemitones / 12.0;
  const double q = std::sqrt(std::exp2(octaves)) / (std::exp2(octaves) - 1.0);
  const double alpha = sn / (2.0 * q);
  const double a0 = 1.0 + alpha / a;
  const double b0 = (1.0 + alpha * a) / a0, b1 = -2.0 * cs / a0, b2 = (1.0 - alpha * a) / a0;
  const double a1 = -2.0 * cs / a0, a2 = (1.0 - alpha / a) / a0;
  if (!std::isfinite(b0) || !std::isfinite(b2) || !std::isfinite(a2)) return false;

  const bool wasActive = active_;
  b0_ = b0, b1_ = b1, b2_ = b2, a1_ = a1, a2_ = a2;
  configured_ = true;
  active_ = gain != 0.0;
  // A band coming out of bypass starts from rest, not from state left over from long ago.
  if (active_ && !wasActive) Reset();
  return true;
}

void PeakingBand::Reset() {
  z1_[0] = z1_[1] = z2_[0] = z2_[1] = 0.0;
}

double PeakingBand::StateMagnitude() const {
  return std::max({std::abs(z1_[0]), std::abs(z1_[1]), std::abs(z2_[0]), std::abs(z2_[1])});
}

void PeakingBand::Process(float* stereo, size_t frames) {
  if (!active_) return;
  const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
  double l1 = z1_[0], l2 = z2_[0], r1 = z1_[1], r2 = z2_[1];
  while (frames > 0) {
    const size_t n = std::min(frames, kFlushEvery);
    for (size_t i = 0; i < n; ++i) {
      const double xl = stereo[2 * i], xr = stereo[2 * i + 1];
      const double yl = b0 * xl + l1;
      const double yr = b0 * xr + r1;
      l1 = b1 * xl - a1 * yl + l2;
      r1 = b1 * xr - a1 * yr + r2;
      l2 = b2 * xl - a2 * yl;
      r2 = b2 * xr - a2 * yr;
      stereo[2 * i] = static_cast<float>(yl);
      stereo[2 * i + 1] = static_cast<float>(yr);
    }
    Flush(l1), Flush(l2), Flush(r1), Flush(r2);
    stereo += 2 * n;
    frames -= n;
  }
  z1_[0] = l1, z2_[0] = l2, z1_[1] = r1, z2_[1] = r2;
}

int EqChain::AddBand() {
  for (int i = 0; i < kMaxBands; ++i) {
    if (!used_[i]) {
      used_[i] = true;
      bands_[i] = PeakingBand();
      return i;
    }
  }
  return -1;
}

void EqChain::RemoveBand(int slot) {
  if (slot >= 0 && slot < kMaxBands) {
    used_[slot] = false;
    bands_[slot] = PeakingBand();
  }
}

bool EqChain::SetBand(int slot, float centreHz, float bandwidthSemitones, float gainDb,
                      uint32_t sampleRate) {
  if (slot < 0 || slot >= kMaxBands || !used_[slot]) return false;
  return bands_[slot].Set(centreHz, bandwidthSemitones, gainDb, sampleRate);
}

int EqChain::BandCount() const {
  return static_cast<int>(std::count(used_, used_ + kMaxBands, true));
}

const PeakingBand* EqChain::Band(int slot) const {
  return slot >= 0 && slot < kMaxBands && used_[slot] ? &bands_[slot] : nullptr;
}

void EqChain::Process(float* stereo, size_t frames) {
  // Band by band over short runs, so a run stays in the first-level cache for all ten.
  constexpr size_t kRun = 1024;
  for (size_t done = 0; done < frames; done += kRun) {
    const size_t n = std::min(kRun, frames - done);
    for (int i = 0; i < kMaxBands; ++i) {
      if (used_[i]) bands_[i].Process(stereo + 2 * done, n);
    }
  }
}

void EqChain::Reset() {
  for (PeakingBand& b : bands_) b.Reset();
}

}  // namespace bassdsp
