#include "platform/bass/dsp/ParamEq.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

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

using V2 = double __attribute__((vector_size(16)));

#if defined(__GNUC__) && !defined(__clang__)
// Where the target has no SSE (32-bit x86 without it) the vectors are passed in memory; these
// helpers are all internal, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// One band's recursion over both channels (a lane each).
struct Lane {
  V2 b0, b2, a1, a2, z1, z2;
};

inline Lane MakeLane(double b0, double b2, double a1, double a2, const double* z1,
                     const double* z2) {
  return {V2{b0, b0}, V2{b2, b2}, V2{a1, a1}, V2{a2, a2}, V2{z1[0], z1[1]}, V2{z2[0], z2[1]}};
}

inline void SaveState(const Lane& l, double* z1, double* z2) {
  z1[0] = l.z1[0], z1[1] = l.z1[1], z2[0] = l.z2[0], z2[1] = l.z2[1];
}

inline V2 Load(const float* frame) {
  return V2{frame[0], frame[1]};
}

inline void Store(float* frame, V2 v) {
  frame[0] = static_cast<float>(v[0]);
  frame[1] = static_cast<float>(v[1]);
}

inline V2 Step(Lane& l, V2 x) {
  const V2 y = l.b0 * x + l.z1;
  l.z1 = l.a1 * (x - y) + l.z2;  // b1 == a1 for a peaking band: one product fewer
  l.z2 = l.b2 * x - l.a2 * y;
  return y;
}

inline void FlushLane(Lane& l) {
  for (int c = 0; c < 2; ++c) {
    l.z1[c] = Flushed(l.z1[c]);
    l.z2[c] = Flushed(l.z2[c]);
  }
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
  const double b0 = (1.0 + alpha * a) / a0, b2 = (1.0 - alpha * a) / a0;
  const double a1 = -2.0 * cs / a0, a2 = (1.0 - alpha / a) / a0;
  if (!std::isfinite(b0) || !std::isfinite(b2) || !std::isfinite(a2)) return false;

  const bool wasActive = active_;
  b0_ = b0, b2_ = b2, a1_ = a1, a2_ = a2;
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
  Lane l = MakeLane(b0_, b2_, a1_, a2_, z1_, z2_);
  while (frames > 0) {
    const size_t n = std::min(frames, kFlushEvery);
    for (size_t i = 0; i < n; ++i) Store(stereo + 2 * i, Step(l, Load(stereo + 2 * i)));
    FlushLane(l);
    stereo += 2 * n;
    frames -= n;
  }
  SaveState(l, z1_, z2_);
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

namespace {

// The bands run as a wavefront: at step t band k filters frame t - k, taking band k - 1's output
// of the step before (out[k - 1]). Each band's recursion is a serial chain of dependent
// arithmetic; interleaved like this the chains are independent and overlap in the CPU instead of
// each band waiting for the previous one's result. Within a block every band still sees every
// frame in order, and the wavefront drains at the block's end, so state carries over exactly.

// A step at the block's start or end, where some bands have no frame to filter.
void EdgeStep(Lane* lanes, V2* out, int count, float* stereo, size_t frames, size_t t) {
  const V2 x = t < frames ? Load(stereo + 2 * t) : V2{0, 0};
  for (int k = count - 1; k >= 0; --k) {
    if (t < size_t(k) || t - k >= frames) continue;
    out[k] = Step(lanes[k], k > 0 ? out[k - 1] : x);
    if (k == count - 1) Store(stereo + 2 * (t - k), out[k]);
  }
}

// Steps first..last - 1, all bands busy. count is a constant so the bands unroll into
// straight-line code with the state in locals.
template <int kCount>
void FullSteps(Lane* lanes, V2* out, float* stereo, size_t first, size_t last) {
  Lane l[kCount];
  V2 o[kCount];
  for (int k = 0; k < kCount; ++k) l[k] = lanes[k], o[k] = out[k];
  while (first < last) {
    const size_t end = first + std::min(last - first, kFlushEvery);
    for (size_t t = first; t < end; ++t) {
      const V2 x = Load(stereo + 2 * t);
#pragma GCC unroll 10
      for (int k = kCount - 1; k > 0; --k) o[k] = Step(l[k], o[k - 1]);
      o[0] = Step(l[0], x);
      Store(stereo + 2 * (t - (kCount - 1)), o[kCount - 1]);
    }
    for (Lane& lane : l) FlushLane(lane);
    first = end;
  }
  for (int k = 0; k < kCount; ++k) lanes[k] = l[k], out[k] = o[k];
}

template <int... kCounts>
void DispatchFullSteps(int count, Lane* lanes, V2* out, float* stereo, size_t first, size_t last,
                       std::integer_sequence<int, kCounts...>) {
  using Fn = void (*)(Lane*, V2*, float*, size_t, size_t);
  static constexpr Fn kFns[] = {&FullSteps<kCounts + 1>...};
  kFns[count - 1](lanes, out, stereo, first, last);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VL_EQ_WIDE 1
// With AVX two neighbouring bands share one four-lane vector (left and right of each), halving
// the arithmetic. The schedule is the same wavefront: the pair's first band takes the previous
// pair's second band's output, its second band the pair's own first band's, both of the step
// before.
using V4 = double __attribute__((vector_size(32)));
using M4 = long long __attribute__((vector_size(32)));

struct Pair {
  V4 b0, b2, a1, a2, z1, z2;
};

__attribute__((target("avx"), always_inline)) inline V4 Join(V2 lo, V2 hi) {
  return V4{lo[0], lo[1], hi[0], hi[1]};
}

__attribute__((target("avx"), always_inline)) inline V4 Step(Pair& l, V4 x) {
  const V4 y = l.b0 * x + l.z1;
  l.z1 = l.a1 * (x - y) + l.z2;
  l.z2 = l.b2 * x - l.a2 * y;
  return y;
}

template <int kPairs>
__attribute__((target("avx"))) void FullStepsWide(Lane* lanes, V2* out, float* stereo, size_t first,
                                                  size_t last) {
  Pair l[kPairs];
  V4 o[kPairs];
  for (int j = 0; j < kPairs; ++j) {
    const Lane &p = lanes[2 * j], &q = lanes[2 * j + 1];
    l[j] = {Join(p.b0, q.b0), Join(p.b2, q.b2), Join(p.a1, q.a1),
            Join(p.a2, q.a2), Join(p.z1, q.z1), Join(p.z2, q.z2)};
    o[j] = Join(out[2 * j], out[2 * j + 1]);
  }
  while (first < last) {
    const size_t end = first + std::min(last - first, kFlushEvery);
    for (size_t t = first; t < end; ++t) {
      const V2 x = Load(stereo + 2 * t);
#pragma GCC unroll 5
      for (int j = kPairs - 1; j > 0; --j)
        o[j] = Step(l[j], __builtin_shuffle(o[j - 1], o[j], M4{2, 3, 4, 5}));
      o[0] = Step(l[0], V4{x[0], x[1], o[0][0], o[0][1]});
      const V4 y = o[kPairs - 1];
      Store(stereo + 2 * (t - (2 * kPairs - 1)), V2{y[2], y[3]});
    }
    for (Pair& p : l) {
      for (int c = 0; c < 4; ++c) {
        p.z1[c] = Flushed(p.z1[c]);
        p.z2[c] = Flushed(p.z2[c]);
      }
    }
    first = end;
  }
  for (int j = 0; j < kPairs; ++j) {
    for (int h = 0; h < 2; ++h) {
      Lane& lane = lanes[2 * j + h];
      lane.z1 = V2{l[j].z1[2 * h], l[j].z1[2 * h + 1]};
      lane.z2 = V2{l[j].z2[2 * h], l[j].z2[2 * h + 1]};
      out[2 * j + h] = V2{o[j][2 * h], o[j][2 * h + 1]};
    }
  }
}

template <int... kPairs>
void DispatchFullStepsWide(int count, Lane* lanes, V2* out, float* stereo, size_t first,
                           size_t last, std::integer_sequence<int, kPairs...>) {
  using Fn = void (*)(Lane*, V2*, float*, size_t, size_t);
  static constexpr Fn kFns[] = {&FullStepsWide<kPairs + 1>...};
  kFns[count / 2 - 1](lanes, out, stereo, first, last);
}

std::atomic<bool> allowWide{true};

bool UseWide() {
  static const bool has = __builtin_cpu_supports("avx");
  return has && allowWide.load(std::memory_order_relaxed);
}
#endif

}  // namespace

void EqChain::Process(float* stereo, size_t frames) {
  Lane lanes[kMaxBands];
  PeakingBand* active[kMaxBands];
  int count = 0;
  for (int i = 0; i < kMaxBands; ++i) {
    PeakingBand& b = bands_[i];
    if (!used_[i] || !b.active_) continue;
    lanes[count] = MakeLane(b.b0_, b.b2_, b.a1_, b.a2_, b.z1_, b.z2_);
    active[count++] = &b;
  }
  if (count == 0 || frames == 0) return;
  const int bands = count;
#ifdef VL_EQ_WIDE
  const bool wide = UseWide();
  // An odd count is made even with a band that passes its input through exactly.
  if (wide && count % 2)
    lanes[count++] = {V2{1, 1}, V2{0, 0}, V2{0, 0}, V2{0, 0}, V2{0, 0}, V2{0, 0}};
#endif

  V2 out[kMaxBands] = {};
  const size_t steps = frames + count - 1;
  const size_t full = size_t(count - 1);  // the first step with every band busy
  size_t t = 0;
  if (frames > full) {
    for (; t < full; ++t) EdgeStep(lanes, out, count, stereo, frames, t);
#ifdef VL_EQ_WIDE
    if (wide)
      DispatchFullStepsWide(count, lanes, out, stereo, full, frames,
                            std::make_integer_sequence<int, kMaxBands / 2>());
    else
#endif
      DispatchFullSteps(count, lanes, out, stereo, full, frames,
                        std::make_integer_sequence<int, kMaxBands>());
    t = frames;
  }
  for (; t < steps; ++t) EdgeStep(lanes, out, count, stereo, frames, t);

  for (int k = 0; k < bands; ++k) {
    FlushLane(lanes[k]);
    SaveState(lanes[k], active[k]->z1_, active[k]->z2_);
  }
}

void EqAllowWideVectors(bool allow) {
#ifdef VL_EQ_WIDE
  allowWide.store(allow, std::memory_order_relaxed);
#else
  (void)allow;
#endif
}

void EqChain::Reset() {
  for (PeakingBand& b : bands_) b.Reset();
}

}  // namespace bassdsp
