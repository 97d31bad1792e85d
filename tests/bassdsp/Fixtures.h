// Small builders of file bytes for the parser tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fixtures {

using Buf = std::vector<uint8_t>;

// Appends the string's characters with no terminator, so Put(b, "ID3") adds exactly three bytes.
inline void Put(Buf& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}
inline void Put(Buf& b, const Buf& s) {
  b.insert(b.end(), s.begin(), s.end());
}
// Writes the low 16 bits of v, low byte first, and drops the rest: 0x1234 gives 34 12.
inline void Le16(Buf& b, uint32_t v) {
  b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
// Writes the low half and then the high half, so 0x11223344 gives 44 33 22 11.
inline void Le32(Buf& b, uint32_t v) {
  Le16(b, v & 0xFFFF), Le16(b, v >> 16);
}
// Writes the low 16 bits high byte first: 0x1234 gives 12 34.
inline void Be16(Buf& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8)), b.push_back(uint8_t(v));
}
inline void Be32(Buf& b, uint32_t v) {
  Be16(b, v >> 16), Be16(b, v & 0xFFFF);
}
// Writes four bytes of 7 bits each, most significant first, so no byte has its top bit set; bits
// above the 28th are lost. For example, 200 gives 00 00 01 48.
inline void SyncSafe(Buf& b, uint32_t v) {
  for (int s = 21; s >= 0; s -= 7) b.push_back(uint8_t((v >> s) & 0x7F));
}

// A RIFF chunk: id, little-endian size (or `lie` when not 0), body, pad byte.
inline Buf Chunk(const std::string& id, const Buf& body, uint32_t lie = 0, bool be = false) {
  Buf b;
  Put(b, id);
  // A nonzero `lie` declares a size that differs from the body, so parsers can be fed chunks that
  // overrun or underrun. A declared size of 0 cannot be forced this way.
  const uint32_t size = lie ? lie : uint32_t(body.size());
  // `be` gives the big-endian size used by IFF chunks; the pad byte below applies either way.
  be ? Be32(b, size) : Le32(b, size);
  Put(b, body);
  // The pad byte is not counted in the size, and it keeps the next chunk on an even offset: a
  // 3-byte body gives 4 + 4 + 3 + 1 = 12 bytes.
  if (body.size() & 1) b.push_back(0);
  return b;
}

inline Buf FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Buf b;
  Le16(b, tag), Le16(b, channels), Le32(b, rate);
  // Block align is channels * bits / 8, so stereo 16-bit gives 4 and a byte rate of 176400 at
  // 44100 Hz. Bit depths that are not a multiple of 8 are truncated.
  const uint16_t align = uint16_t(channels * bits / 8);
  Le32(b, rate * align), Le16(b, align), Le16(b, bits);
  return b;
}

// A RIFF or IFF file: the outer chunk (magic, size) holding the form type and the chunks.
inline Buf Container(const std::string& magic, const std::string& form,
                     const std::vector<Buf>& chunks, bool be) {
  Buf body;
  Put(body, form);
  for (const Buf& c : chunks) Put(body, c);
  Buf b;
  Put(b, magic);
  // The outer size counts the form type and the chunks but not the 8 bytes of magic and size.
  be ? Be32(b, uint32_t(body.size())) : Le32(b, uint32_t(body.size()));
  Put(b, body);
  return b;
}

inline Buf Riff(const std::vector<Buf>& chunks, const std::string& form = "WAVE") {
  return Container("RIFF", form, chunks, false);
}

inline Buf Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const Buf& data) {
  return Riff({Chunk("fmt ", FmtBody(tag, channels, rate, bits)), Chunk("data", data)});
}

// 80-bit extended big-endian form of a whole number.
inline Buf Extended(uint32_t v) {
  Buf b(10, 0);
  // Zero is written as all-zero exponent and mantissa, because it has no leading 1 to normalise.
  if (v == 0) return b;
  int shift = 0;
  while (!(uint64_t(v) << shift & 0x8000000000000000ull)) ++shift;
  const int exp = 16383 + 63 - shift;
  b[0] = uint8_t(exp >> 8), b[1] = uint8_t(exp);
  const uint64_t mant = uint64_t(v) << shift;
  // Writes the mantissa big-endian into bytes 2 to 9, after the two exponent bytes.
  for (int i = 0; i < 8; ++i) b[2 + i] = uint8_t(mant >> (56 - 8 * i));
  return b;
}

inline Buf CommBody(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate,
                    const std::string& compression = "") {
  Buf b;
  Be16(b, channels), Be32(b, frames), Be16(b, bits);
  Put(b, Extended(rate));
  // A compression id is followed by two zero bytes; without one the body has only the four plain
  // fields.
  if (!compression.empty()) Put(b, compression), b.push_back(0), b.push_back(0);
  return b;
}

inline Buf SsndBody(const Buf& samples, uint32_t offset = 0) {
  Buf b;
  // Writes the offset and a zero block size, then `offset` filler bytes of 0xEE that a parser must
  // skip before reaching the samples.
  Be32(b, offset), Be32(b, 0);
  b.insert(b.end(), offset, 0xEE);
  Put(b, samples);
  return b;
}

inline Buf Form(const std::string& type, const std::vector<Buf>& chunks) {
  return Container("FORM", type, chunks, true);
}

// An MPEG audio frame header. version bits: 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5; layer bits:
// 1 = III, 2 = II, 3 = I.
inline Buf MpegHeaderBytes(int versionBits, int layerBits, int brIndex, int srIndex, bool pad,
                           int mode = 0, int emphasis = 0) {
  // Packs 11 sync bits, version (bits 19-20), layer (17-18), bit 16 set, bitrate index (12-15),
  // rate index (10-11), padding (9), mode (6-7) and emphasis (0-1). Arguments are not masked, so
  // out-of-range values spill into neighbouring fields.
  const uint32_t w = 0xFFE00000u | uint32_t(versionBits) << 19 | uint32_t(layerBits) << 17 |
                     1u << 16 | uint32_t(brIndex) << 12 | uint32_t(srIndex) << 10 |
                     uint32_t(pad) << 9 | uint32_t(mode) << 6 | uint32_t(emphasis);
  Buf b;
  Be32(b, w);
  return b;
}

// A whole frame: header and `length - 4` payload bytes of `fill`.
inline Buf MpegFrame(const Buf& header, size_t length, uint8_t fill = 0x55) {
  Buf b = header;
  // resize pads the frame with `fill` out to `length`, and cuts the header if `length` is under 4.
  b.resize(length, fill);
  return b;
}

// n frames of MPEG-1 layer III, 128 kbit/s, 44.1 kHz, stereo, without padding (417 bytes each).
inline Buf Mp3Frames(int n) {
  Buf b;
  // With bitrate index 9 and rate index 0, the length is 144 * 128000 / 44100 = 417.96, which
  // truncates to 417.
  for (int i = 0; i < n; ++i) Put(b, MpegFrame(MpegHeaderBytes(3, 1, 9, 0, false), 417));
  return b;
}

// An ID3v2 text frame (v2.3/2.4 layout; v2.2 when the id has 3 letters).
inline Buf Id3Frame(const std::string& id, const Buf& body, int major, uint8_t flags2 = 0) {
  Buf b;
  Put(b, id);
  // A three-letter id gives the v2.2 layout: a 3-byte big-endian size and no flag bytes.
  if (id.size() == 3) {
    b.push_back(uint8_t(body.size() >> 16)), b.push_back(uint8_t(body.size() >> 8));
    b.push_back(uint8_t(body.size()));
  } else {
    // Major version 4 gives a synchsafe size and 3 gives a plain big-endian one. The first flag
    // byte is always zero and the second is `flags2`.
    major == 4 ? SyncSafe(b, uint32_t(body.size())) : Be32(b, uint32_t(body.size()));
    b.push_back(0), b.push_back(flags2);
  }
  Put(b, body);
  return b;
}

inline Buf Id3Tag(int major, uint8_t flags, const Buf& body, uint32_t padding = 0) {
  Buf b;
  Put(b, "ID3");
  b.push_back(uint8_t(major)), b.push_back(0), b.push_back(flags);
  // The size covers the body and the padding but not the 10-byte header. A footer is not written
  // here, so callers append it themselves.
  SyncSafe(b, uint32_t(body.size() + padding));
  Put(b, body);
  b.insert(b.end(), padding, 0);
  return b;
}

// Builds the 128-byte trailer: "TAG", three 30-byte fields, a 4-byte year, a 30-byte comment and a
// one-byte genre.
inline Buf Id3v1(const std::string& title, const std::string& artist, const std::string& album) {
  Buf b;
  Put(b, "TAG");
  auto field = [&](const std::string& s, size_t n) {
    Buf f(n, 0);
    // Longer strings are cut at n bytes and shorter ones are zero-filled.
    std::memcpy(f.data(), s.data(), std::min(n, s.size()));
    Put(b, f);
  };
  field(title, 30), field(artist, 30), field(album, 30), field("2001", 4), field("", 30);
  b.push_back(12);
  return b;
}

// Interleaved stereo int16 sine, amplitude in full-scale units.
inline std::vector<int16_t> Sine16(double hz, double rate, size_t frames, double amp = 1.0) {
  std::vector<int16_t> v(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double s = amp * 32767.0 * std::sin(2 * 3.14159265358979323846 * hz * double(i) / rate);
    // Both channels get the same sample, so frame i occupies v[2i] and v[2i+1]; with amp 1 the
    // peak is 32767.
    v[2 * i] = v[2 * i + 1] = int16_t(std::lround(s));
  }
  return v;
}

inline std::vector<float> SineF(double hz, double rate, size_t frames, double amp = 1.0) {
  std::vector<float> v(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double s = amp * std::sin(2 * 3.14159265358979323846 * hz * double(i) / rate);
    // Same layout as Sine16, but as floats in the range -amp to amp with no integer scaling.
    v[2 * i] = v[2 * i + 1] = float(s);
  }
  return v;
}

}  // namespace fixtures
