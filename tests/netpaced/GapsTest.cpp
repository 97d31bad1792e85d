// The checks on a captured tone find what a listener would hear as a fault, and nothing in a
// clean tone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/netpaced/Gaps.h"

namespace {

constexpr unsigned kRate = 44100;
constexpr double kHz = 1000.0;

// One second of the tone in stereo, between 50 ms of silence on each side.
std::vector<int16_t> Tone() {
  const size_t lead = kRate / 20;
  std::vector<int16_t> s(2 * (2 * lead + kRate), 0);
  for (size_t i = 0; i < kRate; ++i) {
    const auto v = static_cast<int16_t>(
        16000 * std::sin(2 * 3.14159265358979323846 * kHz * double(i) / kRate));
    s[2 * (lead + i)] = v;
    s[2 * (lead + i) + 1] = v;
  }
  return s;
}

using Frames = std::vector<int16_t>;
const size_t kAt = kRate / 2;  // where the faults go, in frames

void Insert(Frames& s, size_t at, const Frames& what) {
  s.insert(s.begin() + static_cast<ptrdiff_t>(2 * at), what.begin(), what.end());
}

struct Case {
  const char* name;
  std::function<void(Frames&)> fault;
  double silenceMs, holdMs;  // at least (or, for a clean tone, below 1 ms)
  bool phaseBreak;
};

TEST(Gaps, FindsSilenceHeldSamplesAndBrokenPhaseInsideTheSound) {
  const Case cases[] = {
      {"clean", [](Frames&) {}, 0, 0, false},
      {"10 ms of silence", [](Frames& s) { Insert(s, kAt, Frames(2 * kRate / 100, 0)); }, 10, 0,
       true},
      {"a whole number of periods of silence",
       [](Frames& s) { Insert(s, kAt, Frames(2 * 441, 0)); }, 10, 0, true},
      {"a frame near the peak held for 250 frames",
       [](Frames& s) {
         const size_t at = kAt + 11;
         const Frames held = {s[2 * at], s[2 * at + 1]};
         Frames run;
         for (size_t i = 0; i < 250; ++i) run.insert(run.end(), held.begin(), held.end());
         Insert(s, at, run);
       },
       0, 5, true},
      {"500 frames dropped",
       [](Frames& s) { s.erase(s.begin() + 2 * kAt, s.begin() + 2 * (kAt + 500)); }, 0, 0, true},
      {"1000 frames played twice",
       [](Frames& s) {
         const Frames again(s.begin() + 2 * (kAt - 1000), s.begin() + 2 * kAt);
         Insert(s, kAt, again);
       },
       0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames s = Tone();
    c.fault(s);
    const gaps::Inspection in = gaps::Inspect(s.data(), s.size() / 2, 2, kRate, kHz);
    const std::string found = gaps::Describe(in, kRate);
    const double silence = 1000.0 * double(in.silence) / kRate;
    const double hold = 1000.0 * double(in.hold) / kRate;
    // The silence around the sound is not inside it.
    EXPECT_NEAR(double(in.first), kRate / 20, 2) << found;
    if (c.silenceMs > 0)
      EXPECT_GE(silence, c.silenceMs - 0.1) << found;
    else
      EXPECT_LT(silence, 1.0) << found;
    if (c.holdMs > 0)
      EXPECT_GE(hold, c.holdMs - 0.1) << found;
    else
      EXPECT_LT(hold, 1.0) << found;
    if (c.phaseBreak)
      EXPECT_GT(in.periodError, 4.0) << found;
    else
      EXPECT_LT(in.periodError, 0.5) << found;
    EXPECT_GT(in.periods, 900u);
  }
}

TEST(Gaps, NoSoundIsNoInspection) {
  const Frames quiet(2 * kRate, 3);
  const gaps::Inspection in = gaps::Inspect(quiet.data(), kRate, 2, kRate, kHz);
  EXPECT_EQ(in.first, in.end);
  EXPECT_EQ(in.periods, 0u);
}

}  // namespace
