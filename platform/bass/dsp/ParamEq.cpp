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

inline double Flushed(double v) {
  return std::abs(v) < kFlushBelow ? 0.0 : v;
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
  // Both channels at once: one lane each (two-lane SSE2 arithmetic where the target has it).
  using V2 = double __attribute__((vector_size(16)));
  const V2 b0 = {b0_, b0_}, b1 = {b1_, b1_}, b2 = {b2_, b2_}, a1 = {a1_, a1_}, a2 = {a2_, a2_};
  V2 z1 = {z1_[0], z1_[1]}, z2 = {z2_[0], z2_[1]};
  while (frames > 0) {
    const size_t n = std::min(frames, kFlushEvery);
    for (size_t i = 0; i < n; ++i) {
      const V2 x = {stereo[2 * i], stereo[2 * i + 1]};
      const V2 y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      stereo[2 * i] = static_cast<float>(y[0]);
      stereo[2 * i + 1] = static_cast<float>(y[1]);
    }
    for (int c = 0; c < 2; ++c) {
      z1[c] = Flushed(z1[c]);
      z2[c] = Flushed(z2[c]);
    }
    stereo += 2 * n;
    frames -= n;
  }
  z1_[0] = z1[0], z1_[1] = z1[1], z2_[0] = z2[0], z2_[1] = z2[1];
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
