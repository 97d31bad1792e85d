// The mixer's waits between top-ups of the shared audio client.
#include <gtest/gtest.h>

#include "platform/bass/dsp/TopUp.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kRealTime = kRate / 1000.0;  // frames a millisecond
constexpr bassdsp::TopUpLimits kLimits{10, 100, 20};

TEST(TopUp, DevicePaceIsWhatTheDeviceTookButNeverBelowRealTime) {
  struct Case {
    uint32_t after, now;
    double ms, pace;
  } cases[] = {
      {11025, 6615, 100, kRealTime},   // real time
      {11025, 11025, 100, kRealTime},  // took nothing yet (a device still starting)
      {11025, 2205, 50, 8820 / 50.0},  // a file device, faster than real time
      {11025, 0, 10, 11025 / 10.0},    // ran dry: at least that fast
      {4410, 8820, 100, kRealTime},    // more queued than after the top-up: not a pace
      {11025, 6615, 0, kRealTime},     // no time has passed
      {11025, 6615, -5, kRealTime},    // a clock that stepped back
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(bassdsp::DevicePace(c.after, c.now, c.ms, kRate), c.pace)
        << c.after << " -> " << c.now << " in " << c.ms << " ms";
}

TEST(TopUp, NextWaitLetsTheQueueFallToItsLowWaterWithinTheLimits) {
  const uint32_t full = 11025, low = 4410;  // 250 ms buffer, 100 ms low water
  struct Case {
    uint32_t queued;
    double pace;
    uint32_t previous, wait;
  } cases[] = {
      {full, kRealTime, 100, 100},      // 150 ms to low water at real time: the longest wait
      {full, kRealTime, 40, 80},        // no more than twice the last wait, after a start
      {full, kRealTime, 20, 40},        //
      {7056, kRealTime, 100, 60},       // less room left above the mark
      {low, kRealTime, 100, 10},        // at the mark: the shortest wait
      {1000, kRealTime, 100, 10},       // below it
      {full, 4 * kRealTime, 100, 37},   // a device four times as fast
      {full, kRealTime / 2, 100, 100},  // a slow device: the longest wait
      {full, 0.0, 100, 10},             // no pace: at once
      {full, kRealTime, 3, 10},         // a wait below the shortest never lowers it
  };
  for (const Case& c : cases)
    EXPECT_EQ(bassdsp::NextTopUpMs(c.queued, low, c.pace, c.previous, kLimits), c.wait)
        << c.queued << " frames at " << c.pace << ", previous " << c.previous;
}

TEST(TopUp, TheWaitEndsJustAfterTheLastFrameIsPlayed) {
  EXPECT_EQ(bassdsp::WaitUntilEnd(100, 2205, kRealTime), 51u);  // 50 ms to the end
  EXPECT_EQ(bassdsp::WaitUntilEnd(100, 0, kRealTime), 1u);
  EXPECT_EQ(bassdsp::WaitUntilEnd(100, 44100, kRealTime), 100u);  // later than the top-up
  EXPECT_EQ(bassdsp::WaitUntilEnd(100, 2205, 0.0), 100u);
}

}  // namespace
