/*
 * Pure arithmetic on frame counts and milliseconds: DevicePace measures how fast the device
 * drains, NextTopUpMs turns that pace into the next wait, and WaitUntilEnd cuts a wait short at a
 * stream's end.
 */
#include "platform/bass/dsp/TopUp.h"

#include <algorithm>

namespace bassdsp {

double DevicePace(uint32_t queuedAfterLast, uint32_t queuedNow, double elapsedMs, uint32_t rate) {
  const double realTime = rate / 1000.0;
  if (!(elapsedMs > 0)) return realTime;
  const double taken = queuedAfterLast > queuedNow ? double(queuedAfterLast - queuedNow) : 0.0;
  return std::max(realTime, taken / elapsedMs);
}

uint32_t NextTopUpMs(uint32_t queued, uint32_t lowWater, double pace, uint32_t previousMs,
                     const TopUpLimits& limits) {
  const double next = queued > lowWater && pace > 0 ? double(queued - lowWater) / pace : 0.0;
  const double most =
      std::max<double>(limits.minMs, std::min<double>(limits.maxMs, 2.0 * previousMs));
  return static_cast<uint32_t>(std::clamp(next, double(limits.minMs), most));
}

uint32_t WaitUntilEnd(uint32_t waitMs, uint64_t framesToEnd, double pace) {
  if (!(pace > 0)) return waitMs;
  // 480 frames at 48 a millisecond gives 11 ms, one past the last frame.
  const double toEnd = double(framesToEnd) / pace + 1.0;
  return toEnd < waitMs ? static_cast<uint32_t>(toEnd) : waitMs;
}

}  // namespace bassdsp
