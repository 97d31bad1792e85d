// When the mixer next tops up a device that it does not hear from (the shared audio client, which
// it polls): late enough that each wake-up gives the device a good part of its buffer, early
// enough that what is queued never runs out. Pure arithmetic, so it is tested without a device.
#pragma once

#include <cstdint>

namespace bassdsp {

struct TopUpLimits {
  uint32_t minMs;    // the shortest wait
  uint32_t maxMs;    // the longest wait between two top-ups
  uint32_t firstMs;  // the wait after a start, until the device's pace is seen
};

// The device's pace in frames a millisecond: what it took since the last top-up (queued right
// after it, less queued now) over the milliseconds since, never below real time at `rate`. A
// device that is no sound card (a file) may take its sound faster.
double DevicePace(uint32_t queuedAfterLast, uint32_t queuedNow, double elapsedMs, uint32_t rate);

// Milliseconds until `queued` frames fall to `lowWater` at `pace`. Not more than twice the
// previous wait, so a pace misjudged once cannot empty the device, and within the limits.
uint32_t NextTopUpMs(uint32_t queued, uint32_t lowWater, double pace, uint32_t previousMs,
                     const TopUpLimits& limits);

// The wait, shortened so that the mixer wakes just after the device has played a stream's last
// frame (framesToEnd from now), to report the end when it is heard.
uint32_t WaitUntilEnd(uint32_t waitMs, uint64_t framesToEnd, double pace);

}  // namespace bassdsp
