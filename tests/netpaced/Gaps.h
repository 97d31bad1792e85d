// Looks for the faults of a sound that should be one unbroken steady tone: a run of silence, a run
// of held samples (a device or mixer that stalls on its last value), and a break in the tone's
// phase (a piece dropped or played twice), between the tone's first and last frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gaps {

struct Inspection {
  // First and one past the last frame of the tone (above a tenth of its peak; first == end:
  // none).
  size_t first = 0;
  size_t end = 0;
  size_t silence = 0;  // the longest run of frames with every channel near zero, and where
  size_t silenceAt = 0;
  size_t hold = 0;  // the longest run of sounding frames equal to the frame before, and where
  size_t holdAt = 0;
  // The largest distance, in frames, of a period of the tone (between rising zero crossings of
  // the first channel) from the tone's own, and where; measured away from the sound's edges.
  double periodError = 0;
  size_t periodAt = 0;
  size_t periods = 0;  // periods measured
};

// `samples` holds `frames` frames of `channels` interleaved 16-bit samples at `rate`; the tone is
// `toneHz`. Frames whose samples all stay within `quiet` of zero count as silence.
Inspection Inspect(const int16_t* samples, size_t frames, unsigned channels, unsigned rate,
                   double toneHz, int quiet = 64);

// One line for a failure message: the faults in milliseconds and where they are.
std::string Describe(const Inspection& in, unsigned rate);

}  // namespace gaps
