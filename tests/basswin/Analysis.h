// Reading back what the library played: the WAV file that ALSA's file device wrote, and simple
// measures of a tone in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace basstest {

struct Capture {
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t Frames() const { return channels ? samples.size() / channels : 0; }
};
// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

// False when the file is missing or not a 16-bit WAV.
bool ReadCapture(const std::string& path, Capture& out);

struct Tone {
  size_t first = 0;  // first and one past the last frame above the silence threshold
  size_t end = 0;
  // Frames from first to end, less the silent gaps (over 5 ms) a test device that takes the sound
  // faster than real time writes when it runs dry for a moment: the length that was played.
  size_t heard = 0;
  double frequency = 0;  // Hz, from the zero crossings of the left channel
  double peak = 0;       // largest |sample| of the left channel, 0..1
};
// Takes out of the sound the runs of digital silence (over 5 ms) that a test device writes when
// it runs dry, so frames count from the start as they were played; silence before the first
// sound and after the last stays.
void DropGaps(Capture& c);

// Measures frames [from, to) of the left channel (to = 0: the whole capture).
Tone Measure(const Capture& c, size_t from = 0, size_t to = 0);

// A 16-bit stereo WAV file in memory: a sine of each frequency in turn, `seconds` each, at
// `amplitude` (0..1).
std::vector<uint8_t> MakeWav(uint32_t rate, double seconds, const std::vector<double>& freqs,
                             double amplitude);

}  // namespace basstest
