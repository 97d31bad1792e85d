#include "platform/bass/dsp/Mpeg.h"

#include <algorithm>
#include <cstring>

#include "platform/bass/dsp/ByteOrder.h"

namespace bassdsp {
namespace {

// Bit rates in kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index].
constexpr uint16_t kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr uint32_t kRates[3] = {44100, 48000, 32000};

// Search window for the first frame of a file: garbage longer than this before it means the data
// is not MPEG audio (a random file can hold two chained headers by chance much more easily).
constexpr size_t kMaxLeadingGarbage = 64 * 1024;
// Headers that must follow one another at the start of a file before it counts as MPEG audio.
constexpr int kProbeChain = 3;

inline bool MaybeSync(const uint8_t* p) {
  return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0;
}

// How many consecutive frames of one stream start at offset i (up to want). ranOut is set when
// the chain stopped because the bytes ran out rather than on a bad header.
int ChainAt(Bytes data, size_t i, int want, bool& ranOut) {
  ranOut = false;
  MpegHeader first, h;
  if (i + 4 > data.size() || !ParseMpegHeader(data.data() + i, first)) return 0;
  int n = 1;
  size_t pos = i + first.frameBytes;
  while (n < want) {
    if (pos + 4 > data.size()) {
      ranOut = true;
      // The last frame may end exactly at the end of the data.
      if (pos > data.size()) --n;
      break;
    }
    if (!ParseMpegHeader(data.data() + pos, h) || !h.SameStream(first)) break;
    ++n;
    pos += h.frameBytes;
  }
  return n;
}

}  // namespace

bool ParseMpegHeader(const uint8_t* p, MpegHeader& out) {
  if (!MaybeSync(p)) return false;
  const uint32_t w = Be32(p);
  const uint32_t ver = (w >> 19) & 3;
  const uint32_t layerBits = (w >> 17) & 3;
  const uint32_t brIndex = (w >> 12) & 15;
  const uint32_t srIndex = (w >> 10) & 3;
  if (ver == 1 || layerBits == 0 || brIndex == 0 || brIndex == 15 || srIndex == 3 || (w & 3) == 2)
    return false;
  MpegHeader h;
  h.version = ver == 3 ? 10 : ver == 2 ? 20 : 25;
  h.layer = static_cast<uint8_t>(4 - layerBits);
  h.crc = ((w >> 16) & 1) == 0;
  h.padding = (w >> 9) & 1;
  h.mode = static_cast<MpegChannelMode>((w >> 6) & 3);
  h.bitrateKbps = kBitrates[ver == 3 ? 0 : 1][h.layer - 1][brIndex];
  h.sampleRate = kRates[srIndex] >> (ver == 3 ? 0 : ver == 2 ? 1 : 2);
  const uint32_t bps = uint32_t(h.bitrateKbps) * 1000;
  if (h.layer == 1) {
    h.samplesPerFrame = 384;
    h.frameBytes = (12 * bps / h.sampleRate + h.padding) * 4;
  } else if (h.layer == 2 || h.version == 10) {
    h.samplesPerFrame = 1152;
    h.frameBytes = 144 * bps / h.sampleRate + h.padding;
  } else {
    h.samplesPerFrame = 576;
    h.frameBytes = 72 * bps / h.sampleRate + h.padding;
  }
  out = h;
  return true;
}

uint32_t MpegFrameLength(const uint8_t* p) {
  MpegHeader h;
  return ParseMpegHeader(p, h) ? h.frameBytes : 0;
}

size_t FindMpegFrame(Bytes data, size_t from, MpegHeader* header, bool lastFrameOk) {
  for (size_t i = from; i + 4 <= data.size(); ++i) {
    if (!MaybeSync(data.data() + i)) continue;
    bool ranOut;
    const int n = ChainAt(data, i, 2, ranOut);
    if (n == 2 || (n == 1 && ranOut && lastFrameOk)) {
      if (header) ParseMpegHeader(data.data() + i, *header);
      return i;
    }
  }
  return kNoFrame;
}

double MpegStreamInfo::Seconds() const {
  return header.sampleRate ? double(Samples()) / header.sampleRate : 0.0;
}

ParseError ProbeMpeg(Bytes data, uint64_t fileSize, bool hasId3v1, MpegStreamInfo& out) {
  out = MpegStreamInfo();
  const bool sizeKnown = fileSize != UINT64_MAX;
  const bool whole = sizeKnown && data.size() >= fileSize;
  if (sizeKnown && data.size() > fileSize) data = data.first(static_cast<size_t>(fileSize));
  const uint64_t tag = Id3v2TagSize(data);
  out.firstFrame = tag;
  if (tag >= data.size()) {
    if (!whole && (!sizeKnown || tag < fileSize)) return ParseError::NeedMore;
    return ParseError::NotRecognised;
  }

  // The first frame: one that starts a chain of frames, or ends the file.
  const size_t searchEnd =
      static_cast<size_t>(std::min<uint64_t>(data.size(), tag + kMaxLeadingGarbage));
  size_t first = kNoFrame;
  bool needMore = false;
  for (size_t i = static_cast<size_t>(tag); i + 4 <= data.size() && i < searchEnd; ++i) {
    if (!MaybeSync(data.data() + i)) continue;
    bool ranOut;
    const int n = ChainAt(data, i, kProbeChain, ranOut);
    if (n == kProbeChain || (ranOut && n >= 1 && whole)) {
      first = i;
      break;
    }
    if (ranOut && n >= 1) {
      needMore = true;  // promising but cut off by the end of what we were given
      break;
    }
  }
  if (first == kNoFrame) {
    if (needMore || (!whole && data.size() < tag + kMaxLeadingGarbage)) return ParseError::NeedMore;
    return ParseError::NotRecognised;
  }

  MpegHeader& h = out.header;
  ParseMpegHeader(data.data() + first, h);
  out.firstFrame = first;
  out.audioStart = first;
  out.audioEnd =
      sizeKnown ? fileSize - (hasId3v1 && fileSize >= first + 128 ? 128 : 0) : UINT64_MAX;

  // A Xing/Info header sits right after the side information; a VBRI header at byte 36.
  const Bytes frame = data.subspan(first, std::min<size_t>(h.frameBytes, data.size() - first));
  const size_t side =
      h.version == 10 ? (h.Channels() == 1 ? 17 : 32) : (h.Channels() == 1 ? 9 : 17);
  for (size_t off : {4 + side, 6 + side}) {
    if (off + 12 > frame.size()) continue;
    const uint8_t* x = frame.data() + off;
    const bool xing = std::memcmp(x, "Xing", 4) == 0;
    if (!xing && std::memcmp(x, "Info", 4) != 0) continue;
    out.audioStart = first + h.frameBytes;
    const uint32_t flags = Be32(x + 4);
    if (flags & 1) {
      const uint32_t frames = Be32(x + 8);
      if (frames > 0) {
        out.frames = frames;
        out.frameCountKnown = true;
        out.vbr = xing;
      }
    }
    const size_t lame = off + 8 + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) +
                        (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    if (h.layer == 3 && out.frameCountKnown && lame + 24 <= frame.size()) {
      const uint8_t* e = frame.data() + lame;
      const bool known = std::memcmp(e, "LAME", 4) == 0 || std::memcmp(e, "Lavf", 4) == 0 ||
                         std::memcmp(e, "Lavc", 4) == 0;
      const uint32_t delay = (uint32_t(e[21]) << 4) | (e[22] >> 4);
      const uint32_t padding = (uint32_t(e[22] & 0x0F) << 8) | e[23];
      // Believed only when some sound is left between them.
      if (known && uint64_t(delay) + padding < out.Samples()) {
        out.gapless = true;
        out.encoderDelay = delay;
        out.encoderPadding = padding;
      }
    }
    break;
  }
  if (out.audioStart == first && frame.size() >= 36 + 18 &&
      std::memcmp(frame.data() + 36, "VBRI", 4) == 0) {
    out.audioStart = first + h.frameBytes;
    const uint32_t frames = Be32(frame.data() + 36 + 14);
    if (frames > 0) {
      out.frames = frames;
      out.frameCountKnown = true;
      out.vbr = true;
    }
  }

  if (!out.frameCountKnown && sizeKnown) {
    // Constant bit rate: the byte count over the mean frame length, samplesPerFrame / 8 *
    // bit rate / sample rate (padding spreads the fraction of a byte over the frames).
    const uint64_t bytes = out.audioEnd > out.audioStart ? out.audioEnd - out.audioStart : 0;
    const double meanFrame =
        double(h.samplesPerFrame) / 8.0 * h.bitrateKbps * 1000.0 / double(h.sampleRate);
    out.frames = static_cast<uint64_t>(double(bytes) / meanFrame + 0.5);
  }
  return ParseError::None;
}

void MpegFrameSplitter::Reset() {
  buf_.clear();
  pos_ = 0;
  ended_ = false;
  haveFormat_ = false;
  skipped_ = 0;
}

void MpegFrameSplitter::Reset(const MpegHeader& format) {
  Reset();
  format_ = format;
  haveFormat_ = true;
}

void MpegFrameSplitter::Push(Bytes bytes) {
  if (pos_ > 0 && (pos_ >= buf_.size() / 2 || pos_ > 65536)) {
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<ptrdiff_t>(pos_));
    pos_ = 0;
  }
  buf_.insert(buf_.end(), bytes.begin(), bytes.end());
}

Bytes MpegFrameSplitter::Next(MpegHeader* header) {
  const Bytes data(buf_);
  while (pos_ + 4 <= data.size()) {
    MpegHeader h;
    const uint8_t* p = data.data() + pos_;
    if (!ParseMpegHeader(p, h) || (haveFormat_ && !h.SameStream(format_))) {
      ++pos_;
      ++skipped_;
      continue;
    }
    const size_t next = pos_ + h.frameBytes;
    bool take;
    if (next + 4 <= data.size()) {
      MpegHeader n;
      // The frame counts when the next one follows it, or the stream's ID3v1 tag does.
      take = (ParseMpegHeader(data.data() + next, n) && n.SameStream(h)) ||
             (haveFormat_ && std::memcmp(data.data() + next, "TAG", 3) == 0);
    } else if (ended_) {
      take = next <= data.size();
    } else {
      return {};  // wait for the bytes that confirm it
    }
    if (!take) {
      ++pos_;
      ++skipped_;
      continue;
    }
    if (!haveFormat_) {
      format_ = h;
      haveFormat_ = true;
    }
    if (header) *header = h;
    const Bytes frame = data.subspan(pos_, h.frameBytes);
    pos_ = next;
    return frame;
  }
  if (ended_) {
    skipped_ += data.size() - pos_;
    pos_ = data.size();
  }
  return {};
}

}  // namespace bassdsp
