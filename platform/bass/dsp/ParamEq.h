// The parametric equaliser: peaking biquad bands (centre, bandwidth in semitones, gain in dB) on
// interleaved stereo float, in place. Coefficients are computed when the parameters change, not
// per block. Filter state is double precision and values that decay below 1e-15 are flushed to
// zero every 256 frames, so silent tails never reach subnormal numbers (which are slow).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bassdsp {

class PeakingBand {
 public:
  // Gains are clamped to this range (the range of the band effect).
  static constexpr float kMinGainDb = -15.0f;
  static constexpr float kMaxGainDb = 15.0f;

  // False, and nothing changes, when the centre is not inside (0, sampleRate / 2), the bandwidth
  // not inside (0, 36] semitones, the rate is 0 or a value is not finite.
  bool Set(float centreHz, float bandwidthSemitones, float gainDb, uint32_t sampleRate);
  // A band at 0 dB (or not configured) passes the signal unchanged and costs nothing.
  bool Active() const { return active_; }

  // frames stereo frames, interleaved, in place.
  void Process(float* stereo, size_t frames);
  void Reset();  // clears the filter state (after a seek)

  // Largest magnitude in the filter state, to check flushing.
  double StateMagnitude() const;

 private:
  friend class EqChain;  // runs the bands' recursions interleaved

  bool active_ = false;
  double b0_ = 1, b2_ = 0, a1_ = 0, a2_ = 0;  // b1 equals a1 for a peaking band
  double z1_[2] = {0, 0};                     // transposed direct form II state, per channel
  double z2_[2] = {0, 0};
};

// Up to 10 bands in series, each addressed by its slot.
class EqChain {
 public:
  static constexpr int kMaxBands = 10;

  // A free slot, or -1 when all are taken. The band passes audio unchanged until Set.
  int AddBand();
  void RemoveBand(int slot);
  bool SetBand(int slot, float centreHz, float bandwidthSemitones, float gainDb,
               uint32_t sampleRate);
  int BandCount() const;
  const PeakingBand* Band(int slot) const;

  void Process(float* stereo, size_t frames);
  void Reset();

 private:
  PeakingBand bands_[kMaxBands];
  bool used_[kMaxBands] = {};
};

// Whether EqChain may use AVX where the processor has it (the default). Off, it takes the
// two-lane path every x86-64 processor has; tests run both.
void EqAllowWideVectors(bool allow);

}  // namespace bassdsp
