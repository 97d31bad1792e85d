#include "tests/basswin/Analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/bassdsp/Fixtures.h"

namespace basstest {

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> d;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  return d;
}

bool ReadCapture(const std::string& path, Capture& out) {
  const std::vector<uint8_t> d = ReadFileBytes(path);
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return false;
  size_t p = 12;
  while (p + 8 <= d.size()) {
    uint32_t size;
    std::memcpy(&size, &d[p + 4], 4);
    if (std::memcmp(&d[p], "fmt ", 4) == 0 && p + 24 <= d.size()) {
      std::memcpy(&out.channels, &d[p + 10], 2);
      std::memcpy(&out.rate, &d[p + 12], 4);
      std::memcpy(&out.bits, &d[p + 22], 2);
    } else if (std::memcmp(&d[p], "data", 4) == 0) {
      // The size may not be final; the samples run to the end of the file.
      const size_t bytes = (d.size() - p - 8) & ~size_t(1);
      out.samples.resize(bytes / 2);
      std::memcpy(out.samples.data(), &d[p + 8], bytes);
      return out.bits == 16 && out.channels > 0;
    }
    p += 8 + size + (size & 1);
  }
  return false;
}

void DropGaps(Capture& c) {
  const size_t ch = c.channels;
  if (ch == 0) return;
  const size_t frames = c.Frames();
  auto zero = [&](size_t i) {
    for (size_t k = 0; k < ch; ++k)
      if (c.samples[i * ch + k] != 0) return false;
    return true;
  };
  size_t first = 0, end = frames;
  while (first < frames && zero(first)) ++first;
  while (end > first && zero(end - 1)) --end;
  std::vector<int16_t> kept(c.samples.begin(), c.samples.begin() + first * ch);
  // [i, run) is silent and frame run (inside the sound) is not.
  for (size_t i = first; i < end;) {
    size_t run = i;
    while (zero(run)) ++run;
    const size_t from = run - i > c.rate / 200 ? run : i;
    kept.insert(kept.end(), c.samples.begin() + from * ch, c.samples.begin() + (run + 1) * ch);
    i = run + 1;
  }
  kept.insert(kept.end(), c.samples.begin() + end * ch, c.samples.end());
  c.samples = std::move(kept);
}

Tone Measure(const Capture& c, size_t from, size_t to) {
  Tone t;
  const size_t frames = c.Frames();
  if (to == 0 || to > frames) to = frames;
  auto left = [&](size_t i) { return c.samples[i * c.channels]; };
  for (size_t i = from; i < to; ++i) t.peak = std::max(t.peak, std::abs(int(left(i))) / 32768.0);
  // Silence is what stays below a tenth of the peak: codec noise around a tone is not the tone.
  const int silence = std::max(64, static_cast<int>(t.peak * 32768.0 / 10));
  t.first = to;
  for (size_t i = from; i < to; ++i) {
    if (std::abs(int(left(i))) > silence) {
      if (t.first == to) t.first = i;
      t.end = i + 1;
    }
  }
  if (t.end <= t.first) return t;
  const size_t gap = c.rate / 200;
  size_t quiet = 0;
  t.heard = t.end - t.first;
  for (size_t i = t.first; i < t.end; ++i) {
    if (std::abs(int(left(i))) > silence) {
      if (quiet > gap) t.heard -= quiet;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  // The frequency from the middle of the tone, away from its edges, over the periods between
  // rising zero crossings. A test device that takes the sound faster than real time can run dry
  // for a moment; the silence it then writes is left out (a period far longer than the median).
  const size_t margin = (t.end - t.first) / 10;
  std::vector<size_t> crossAt;
  for (size_t i = t.first + margin + 1; i < t.end - margin; ++i)
    if (left(i - 1) < 0 && left(i) >= 0) crossAt.push_back(i);
  if (crossAt.size() < 2) return t;
  std::vector<size_t> periods;
  for (size_t i = 1; i < crossAt.size(); ++i) periods.push_back(crossAt[i] - crossAt[i - 1]);
  std::vector<size_t> sorted = periods;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const size_t median = sorted[sorted.size() / 2];
  size_t kept = 0, span = 0;
  for (size_t p : periods) {
    if (p * 2 > median * 3) continue;
    ++kept;
    span += p;
  }
  if (span > 0) t.frequency = double(kept) * c.rate / double(span);
  return t;
}

std::vector<uint8_t> MakeWav(uint32_t rate, double seconds, const std::vector<double>& freqs,
                             double amplitude) {
  fixtures::Buf data;
  for (double f : freqs) {
    const std::vector<int16_t> s =
        fixtures::Sine16(f, rate, static_cast<size_t>(seconds * rate), amplitude);
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    data.insert(data.end(), bytes, bytes + s.size() * sizeof(int16_t));
  }
  return fixtures::Wav(1, 2, rate, 16, data);
}

}  // namespace basstest
