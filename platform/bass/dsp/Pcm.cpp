#include "platform/bass/dsp/Pcm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/bass/dsp/ByteOrder.h"
#include "platform/bass/dsp/Text.h"

namespace bassdsp {
namespace {

constexpr uint32_t kMaxRate = 768000;

constexpr uint32_t SampleBytes(SampleKind kind) {
  switch (kind) {
    case SampleKind::UInt8:
    case SampleKind::Int8:
      return 1;
    case SampleKind::Int16:
      return 2;
    case SampleKind::Int24:
      return 3;
    case SampleKind::Int32:
    case SampleKind::Float32:
      return 4;
    case SampleKind::Float64:
      return 8;
  }
  return 0;
}

bool KindFromBytes(uint32_t bytes, bool isFloat, bool signed8, SampleKind& kind) {
  if (isFloat) {
    if (bytes != 4 && bytes != 8) return false;
    kind = bytes == 4 ? SampleKind::Float32 : SampleKind::Float64;
    return true;
  }
  switch (bytes) {
    case 1:
      kind = signed8 ? SampleKind::Int8 : SampleKind::UInt8;
      return true;
    case 2:
      kind = SampleKind::Int16;
      return true;
    case 3:
      kind = SampleKind::Int24;
      return true;
    case 4:
      kind = SampleKind::Int32;
      return true;
    default:
      return false;
  }
}

// The sub-format GUID of WAVE_FORMAT_EXTENSIBLE after its first two bytes (the format tag).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

ParseError ParseWavFmt(Bytes b, PcmFormat& fmt) {
  if (b.size() < 16) return ParseError::Truncated;
  uint16_t tag = Le16(b.data());
  const uint16_t channels = Le16(b.data() + 2);
  const uint32_t rate = Le32(b.data() + 4);
  const uint16_t blockAlign = Le16(b.data() + 12);
  const uint16_t bits = Le16(b.data() + 14);
  if (tag == 0xFFFE) {
    if (b.size() < 40 || Le16(b.data() + 16) < 22) return ParseError::Damaged;
    if (std::memcmp(b.data() + 26, kGuidTail, sizeof kGuidTail) != 0)
      return ParseError::Unsupported;
    tag = Le16(b.data() + 24);
  }
  if (tag != 1 && tag != 3) return ParseError::Unsupported;
  if (channels == 0 || rate == 0 || bits == 0) return ParseError::Damaged;
  if (channels > 2 || rate > kMaxRate || bits % 8 != 0) return ParseError::Unsupported;
  if (!KindFromBytes(bits / 8, tag == 3, false, fmt.kind)) return ParseError::Unsupported;
  fmt.sampleRate = rate;
  fmt.channels = channels;
  fmt.bigEndian = false;
  if (blockAlign != fmt.BytesPerFrame()) return ParseError::Damaged;
  return ParseError::None;
}

// 80-bit IEEE extended, big-endian: sign and 15-bit exponent, then a 64-bit mantissa with an
// explicit integer bit. Only whole rates 1..kMaxRate are accepted.
bool ExtendedRate(const uint8_t* p, uint32_t& rate) {
  const int exp = ((p[0] & 0x7F) << 8) | p[1];
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant = (mant << 8) | p[2 + i];
  if ((p[0] & 0x80) || mant == 0) return false;
  const int shift = 16383 + 63 - exp;          // mantissa >> shift is the integer part
  if (shift < 44 || shift > 63) return false;  // below 1 or above 2^20
  const uint64_t whole = mant >> shift;
  const bool half = (mant >> (shift - 1)) & 1;
  rate = static_cast<uint32_t>(whole + (half ? 1 : 0));
  return rate >= 1 && rate <= kMaxRate;
}

ParseError ParseComm(Bytes b, bool aifc, PcmFormat& fmt, uint32_t& frames) {
  if (b.size() < 18 || (aifc && b.size() < 22)) return ParseError::Truncated;
  const uint16_t channels = Be16(b.data());
  frames = Be32(b.data() + 2);
  const uint16_t bits = Be16(b.data() + 6);
  if (channels == 0 || bits == 0 || bits > 32) return ParseError::Damaged;
  if (channels > 2) return ParseError::Unsupported;
  if (!ExtendedRate(b.data() + 8, fmt.sampleRate)) return ParseError::Damaged;
  bool isFloat = false;
  bool bigEndian = true;
  if (aifc) {
    const uint8_t* c = b.data() + 18;
    if (std::memcmp(c, "NONE", 4) == 0 || std::memcmp(c, "twos", 4) == 0) {
    } else if (std::memcmp(c, "sowt", 4) == 0) {
      bigEndian = false;
    } else if (std::memcmp(c, "fl32", 4) == 0 || std::memcmp(c, "FL32", 4) == 0) {
      if (bits != 32) return ParseError::Damaged;
      isFloat = true;
    } else {
      return ParseError::Unsupported;
    }
  }
  if (!KindFromBytes((bits + 7u) / 8u, isFloat, true, fmt.kind)) return ParseError::Unsupported;
  fmt.channels = channels;
  fmt.bigEndian = bigEndian;
  return ParseError::None;
}

// The WAV chunks that this parser reads.
bool IsWantedChunk(const uint8_t* p) {
  for (const char* id : {"fmt ", "data", "LIST", "id3 ", "ID3 ", "ds64"}) {
    if (std::memcmp(p, id, 4) == 0) return true;
  }
  return false;
}

// A chunk of a RIFF or IFF file: id, size (little- or big-endian), body, pad byte to even.
struct ChunkView {
  const uint8_t* id;
  uint64_t size;   // as declared
  uint64_t start;  // file offset of the body
  Bytes body;      // the part of the body that lies inside the bytes given
  bool Is(const char* tag) const { return std::memcmp(id, tag, 4) == 0; }
  uint64_t Next() const { return start + size + (size & 1); }
};

// The chunk whose header is at pos (pos + 8 <= data.size()).
ChunkView ChunkAt(Bytes data, uint64_t pos, bool bigEndian) {
  const uint8_t* h = data.data() + pos;
  const uint64_t size = bigEndian ? Be32(h + 4) : Le32(h + 4);
  const uint64_t start = pos + 8;
  const size_t have = static_cast<size_t>(std::min<uint64_t>(size, data.size() - start));
  return {h, size, start, data.subspan(static_cast<size_t>(start), have)};
}

// The data range: from the chunk's start, at most `declared` bytes, never past the file's end,
// whole frames only.
void SetDataRange(PcmFileInfo& out, uint64_t offset, uint64_t declared, uint64_t fileSize) {
  out.dataOffset = std::min(offset, fileSize);
  const uint64_t avail = fileSize - out.dataOffset;
  const uint64_t len = std::min(declared, avail);
  const uint32_t frame = out.format.BytesPerFrame();
  out.dataLength = frame ? len - len % frame : 0;
}

}  // namespace

uint32_t PcmFormat::BytesPerSample() const {
  return SampleBytes(kind);
}

ParseError ParseWav(Bytes data, uint64_t fileSize, PcmFileInfo& out) {
  out = PcmFileInfo();
  const bool rf64 = data.size() >= 4 && (std::memcmp(data.data(), "RF64", 4) == 0 ||
                                         std::memcmp(data.data(), "BW64", 4) == 0);
  if (data.size() < 12 || (!rf64 && std::memcmp(data.data(), "RIFF", 4) != 0) ||
      std::memcmp(data.data() + 8, "WAVE", 4) != 0)
    return ParseError::NotRecognised;
  // The RIFF size is often wrong (0 or all ones from writers that could not seek back), so the
  // real file size bounds the chunks instead.
  fileSize = std::max<uint64_t>(fileSize, data.size());
  bool haveFmt = false, haveData = false;
  ParseError fmtError = ParseError::None;
  uint64_t dataOffset = 0, dataDeclared = 0;
  uint64_t ds64Data = 0;
  bool haveDs64 = false;
  TagSet id3;
  uint64_t pos = 12;
  bool lastOdd = false;
  while (pos + 8 <= data.size()) {
    // Some writers leave out the pad byte after an odd-sized chunk: when a chunk we read starts a
    // byte earlier than expected, take that one.
    if (lastOdd && !IsWantedChunk(data.data() + pos) && IsWantedChunk(data.data() + pos - 1)) --pos;
    ChunkView c = ChunkAt(data, pos, false);
    if (haveDs64 && c.size == 0xFFFFFFFFu && c.Is("data")) {
      // Bounded so that the next chunk's offset cannot wrap around.
      c.size = std::min<uint64_t>(ds64Data, uint64_t(1) << 48);
      c.body = data.subspan(static_cast<size_t>(c.start),
                            static_cast<size_t>(std::min<uint64_t>(c.size, data.size() - c.start)));
    }
    lastOdd = c.size & 1;
    if (rf64 && c.Is("ds64") && !haveDs64 && c.body.size() >= 16) {
      haveDs64 = true;
      ds64Data = Le64(c.body.data() + 8);
    } else if (c.Is("fmt ") && !haveFmt) {
      haveFmt = true;
      fmtError = ParseWavFmt(c.body, out.format);
    } else if (c.Is("data") && !haveData) {
      haveData = true;
      dataOffset = c.start;
      dataDeclared = c.size;
    } else if (c.Is("LIST")) {
      ReadRiffInfo(c.body, out.tags);
    } else if (c.Is("id3 ") || c.Is("ID3 ")) {
      ReadId3v2(c.body, id3);
    }
    pos = c.Next();
  }
  out.tags.FillBlanksFrom(id3);
  if (!haveFmt) return ParseError::Truncated;
  if (fmtError != ParseError::None) return fmtError;
  if (!haveData) return ParseError::Truncated;
  SetDataRange(out, dataOffset, dataDeclared, fileSize);
  return ParseError::None;
}

ParseError ParseAiff(Bytes data, uint64_t fileSize, PcmFileInfo& out) {
  out = PcmFileInfo();
  if (data.size() < 12 || std::memcmp(data.data(), "FORM", 4) != 0)
    return ParseError::NotRecognised;
  const bool aifc = std::memcmp(data.data() + 8, "AIFC", 4) == 0;
  if (!aifc && std::memcmp(data.data() + 8, "AIFF", 4) != 0) return ParseError::NotRecognised;
  fileSize = std::max<uint64_t>(fileSize, data.size());
  bool haveComm = false, haveSsnd = false;
  ParseError commError = ParseError::None;
  uint32_t frames = 0;
  uint64_t ssndOffset = 0, ssndDeclared = 0;
  TagSet id3;
  uint64_t pos = 12;
  while (pos + 8 <= data.size()) {
    const ChunkView c = ChunkAt(data, pos, true);
    if (c.Is("COMM") && !haveComm) {
      haveComm = true;
      commError = ParseComm(c.body, aifc, out.format, frames);
    } else if (c.Is("SSND") && !haveSsnd) {
      if (c.size < 8 || c.body.size() < 8) return ParseError::Truncated;
      haveSsnd = true;
      const uint64_t skip = 8 + uint64_t(Be32(c.body.data()));
      if (skip > c.size) return ParseError::Damaged;
      ssndOffset = c.start + skip;
      ssndDeclared = c.size - skip;
    } else if (c.Is("NAME")) {
      if (out.tags.title.empty()) out.tags.title = DecodeUtf8OrLatin1(c.body);
    } else if (c.Is("AUTH")) {
      if (out.tags.artist.empty()) out.tags.artist = DecodeUtf8OrLatin1(c.body);
    } else if (c.Is("ID3 ") || c.Is("id3 ")) {
      ReadId3v2(c.body, id3);
    }
    pos = c.Next();
  }
  out.tags.FillBlanksFrom(id3);
  if (!haveComm) return ParseError::Truncated;
  if (commError != ParseError::None) return commError;
  if (!haveSsnd) {
    // No samples at all is a valid, empty sound only when the header says so.
    if (frames != 0) return ParseError::Truncated;
    out.dataOffset = std::min<uint64_t>(pos, fileSize);
    return ParseError::None;
  }
  SetDataRange(out, ssndOffset,
               std::min<uint64_t>(ssndDeclared, uint64_t(frames) * out.format.BytesPerFrame()),
               fileSize);
  return ParseError::None;
}

ParseError ParsePcmFile(Bytes data, uint64_t fileSize, PcmFileInfo& out) {
  const ParseError e = ParseWav(data, fileSize, out);
  if (e != ParseError::NotRecognised) return e;
  return ParseAiff(data, fileSize, out);
}

namespace {

inline float Clean(float v) {
  if (!(v >= -4.0f && v <= 4.0f)) return v != v ? 0.0f : (v < 0 ? -4.0f : 4.0f);
  return v;
}

// Reads one sample of kind K at p as float.
template <SampleKind K, bool BigEndian>
inline float Sample(const uint8_t* p) {
  if constexpr (K == SampleKind::UInt8) {
    return (int(p[0]) - 128) * (1.0f / 128.0f);
  } else if constexpr (K == SampleKind::Int8) {
    return static_cast<int8_t>(p[0]) * (1.0f / 128.0f);
  } else if constexpr (K == SampleKind::Int16) {
    const uint16_t u = BigEndian ? Be16(p) : Le16(p);
    return static_cast<int16_t>(u) * (1.0f / 32768.0f);
  } else if constexpr (K == SampleKind::Int24) {
    const uint32_t u = BigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (p[2] << 8)
                                 : (uint32_t(p[2]) << 24) | (uint32_t(p[1]) << 16) | (p[0] << 8);
    return static_cast<int32_t>(u) * (1.0f / 2147483648.0f);
  } else if constexpr (K == SampleKind::Int32) {
    const uint32_t u = BigEndian ? Be32(p) : Le32(p);
    return static_cast<float>(static_cast<int32_t>(u)) * (1.0f / 2147483648.0f);
  } else if constexpr (K == SampleKind::Float32) {
    const uint32_t u = BigEndian ? Be32(p) : Le32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return Clean(f);
  } else {
    const uint64_t u = BigEndian ? Be64(p) : Le64(p);
    double d;
    std::memcpy(&d, &u, 8);
    // Cleaned as a double: a huge value must not become an infinite float first.
    if (!(d >= -4.0 && d <= 4.0)) return d != d ? 0.0f : (d < 0 ? -4.0f : 4.0f);
    return static_cast<float>(d);
  }
}

template <SampleKind K, bool BigEndian>
void Convert(const uint8_t* src, uint32_t channels, float* dst, size_t frames) {
  constexpr size_t bytes = SampleBytes(K);
  if (channels == 1) {
    for (size_t i = 0; i < frames; ++i, src += bytes) {
      const float v = Sample<K, BigEndian>(src);
      dst[2 * i] = v;
      dst[2 * i + 1] = v;
    }
  } else {
    for (size_t i = 0; i < frames; ++i, src += 2 * bytes) {
      dst[2 * i] = Sample<K, BigEndian>(src);
      dst[2 * i + 1] = Sample<K, BigEndian>(src + bytes);
    }
  }
}

template <bool BigEndian>
void ConvertAny(const uint8_t* src, const PcmFormat& fmt, float* dst, size_t frames) {
  switch (fmt.kind) {
    case SampleKind::UInt8:
      return Convert<SampleKind::UInt8, BigEndian>(src, fmt.channels, dst, frames);
    case SampleKind::Int8:
      return Convert<SampleKind::Int8, BigEndian>(src, fmt.channels, dst, frames);
    case SampleKind::Int16:
      return Convert<SampleKind::Int16, BigEndian>(src, fmt.channels, dst, frames);
    case SampleKind::Int24:
      return Convert<SampleKind::Int24, BigEndian>(src, fmt.channels, dst, frames);
    case SampleKind::Int32:
      return Convert<SampleKind::Int32, BigEndian>(src, fmt.channels, dst, frames);
    case SampleKind::Float32:
      return Convert<SampleKind::Float32, BigEndian>(src, fmt.channels, dst, frames);
    case SampleKind::Float64:
      return Convert<SampleKind::Float64, BigEndian>(src, fmt.channels, dst, frames);
  }
}

}  // namespace

size_t ToStereoFloat(Bytes src, const PcmFormat& fmt, float* dst, size_t maxFrames) {
  const uint32_t frameBytes = fmt.BytesPerFrame();
  if (frameBytes == 0 || fmt.channels > 2) return 0;
  const size_t frames = std::min(src.size() / frameBytes, maxFrames);
  if (fmt.bigEndian) {
    ConvertAny<true>(src.data(), fmt, dst, frames);
  } else {
    ConvertAny<false>(src.data(), fmt, dst, frames);
  }
  return frames;
}

void FloatToInt16(const float* src, size_t n, int16_t* dst) {
  size_t i = 0;
#ifdef __SSE2__
  // Eight at a time: the mixer runs this over everything it plays. NaN goes to 0 first (min and
  // max would turn it into a bound), then the clip; the conversion rounds to nearest even as
  // lrintf does, so both paths give the same samples.
  const __m128 scale = _mm_set1_ps(32768.0f);
  const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  for (; i + 8 <= n; i += 8) {
    __m128 a = _mm_mul_ps(_mm_loadu_ps(src + i), scale);
    __m128 b = _mm_mul_ps(_mm_loadu_ps(src + i + 4), scale);
    a = _mm_min_ps(_mm_max_ps(_mm_and_ps(a, _mm_cmpord_ps(a, a)), lo), hi);
    b = _mm_min_ps(_mm_max_ps(_mm_and_ps(b, _mm_cmpord_ps(b, b)), lo), hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  for (; i < n; ++i) {
    float v = src[i] * 32768.0f;
    // Written so that NaN falls to 0 (every comparison with it is false).
    if (v >= 32767.0f) {
      dst[i] = 32767;
    } else if (v <= -32768.0f) {
      dst[i] = -32768;
    } else if (v == v) {
      dst[i] = static_cast<int16_t>(std::lrintf(v));
    } else {
      dst[i] = 0;
    }
  }
}

}  // namespace bassdsp
