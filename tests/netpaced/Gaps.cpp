#include "tests/netpaced/Gaps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gaps {

Inspection Inspect(const int16_t* samples, size_t frames, unsigned channels, unsigned rate,
                   double toneHz, int quiet) {
  Inspection in;
  if (channels == 0 || frames == 0) return in;
  auto silent = [&](size_t i) {
    for (unsigned k = 0; k < channels; ++k)
      if (std::abs(int(samples[i * channels + k])) > quiet) return false;
    return true;
  };
  auto same = [&](size_t i) {
    for (unsigned k = 0; k < channels; ++k)
      if (samples[i * channels + k] != samples[(i - 1) * channels + k]) return false;
    return true;
  };
  // The tone is where the first channel rises above a tenth of its peak: the codec's start and
  // end, a few ms at low level, are not the tone yet.
  int peak = 0;
  for (size_t i = 0; i < frames; ++i) peak = std::max(peak, std::abs(int(samples[i * channels])));
  const int loud = std::max(quiet, peak / 10);
  auto tone = [&](size_t i) { return std::abs(int(samples[i * channels])) > loud; };
  size_t first = 0, end = frames;
  while (first < frames && !tone(first)) ++first;
  while (end > first && !tone(end - 1)) --end;
  in.first = first;
  in.end = end;
  if (first == end) return in;

  size_t run = 0, held = 0;
  for (size_t i = first; i < end; ++i) {
    const bool quietHere = silent(i);
    run = quietHere ? run + 1 : 0;
    if (run > in.silence) {
      in.silence = run;
      in.silenceAt = i + 1 - run;
    }
    held = !quietHere && i > first && same(i) ? held + 1 : 0;
    if (held > in.hold) {
      in.hold = held;
      in.holdAt = i - held;
    }
  }

  // Rising zero crossings, placed between samples; a crossing counts only after the signal was
  // clearly below zero, so coding noise around zero makes no extra one.
  const size_t margin = std::min<size_t>(rate / 50, (end - first) / 4);
  const double expected = rate / toneHz;
  const int arm = loud;
  bool armed = false;
  double last = -1;
  for (size_t i = first + margin + 1; i < end - margin; ++i) {
    const int a = samples[(i - 1) * channels];
    const int b = samples[i * channels];
    if (b < -arm) armed = true;
    if (!armed || a >= 0 || b < 0) continue;
    armed = false;
    const double at = double(i - 1) + double(-a) / double(b - a);
    if (last >= 0) {
      ++in.periods;
      const double error = std::fabs(at - last - expected);
      if (error > in.periodError) {
        in.periodError = error;
        in.periodAt = static_cast<size_t>(last);
      }
    }
    last = at;
  }
  return in;
}

std::string Describe(const Inspection& in, unsigned rate) {
  auto ms = [rate](size_t frames) { return 1000.0 * double(frames) / rate; };
  char line[320];
  std::snprintf(line, sizeof(line),
                "sound %.3f s to %.3f s (%.3f s); longest silence %.2f ms at %.3f s; longest "
                "hold %.2f ms at %.3f s; worst period off by %.2f frames at %.3f s (%zu periods)",
                ms(in.first) / 1000, ms(in.end) / 1000, ms(in.end - in.first) / 1000,
                ms(in.silence), ms(in.silenceAt) / 1000, ms(in.hold), ms(in.holdAt) / 1000,
                in.periodError, ms(in.periodAt) / 1000, in.periods);
  return line;
}

}  // namespace gaps
