#include "platform/bass/dsp/Tags.h"

#include <cstring>
#include <vector>

#include "platform/bass/dsp/ByteOrder.h"
#include "platform/bass/dsp/Pcm.h"
#include "platform/bass/dsp/Text.h"

namespace bassdsp {
namespace {

uint32_t SyncSafe(const uint8_t* p) {
  return (uint32_t(p[0] & 0x7F) << 21) | (uint32_t(p[1] & 0x7F) << 14) |
         (uint32_t(p[2] & 0x7F) << 7) | uint32_t(p[3] & 0x7F);
}

// Unsynchronisation put a 0x00 after every 0xFF that could be taken for a sync; this takes it out.
std::vector<uint8_t> Resync(Bytes in) {
  std::vector<uint8_t> out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    if (in[i] == 0xFF && i + 1 < in.size() && in[i + 1] == 0x00) ++i;
  }
  return out;
}

// The first string of a text frame's body: encoding byte, then the text.
std::u16string TextFrame(Bytes body) {
  if (body.empty()) return {};
  const Bytes text = body.subspan(1);
  switch (body[0]) {
    case 0:
      return DecodeLatin1(text);
    case 1:
      return DecodeUtf16(text, false);  // no BOM: little-endian, as Windows writers do
    case 2:
      return DecodeUtf16(text, true);
    case 3:
      return DecodeUtf8(text);
    default:
      return {};
  }
}

bool IsFrameIdChar(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void Keep(std::u16string& field, std::u16string value) {
  if (field.empty()) field = std::move(value);
}

// Which field a frame id fills: 0 title, 1 artist, 2 album, -1 none.
int FieldOf(const uint8_t* id, size_t idLen) {
  static const char* const kIds4[3] = {"TIT2", "TPE1", "TALB"};
  static const char* const kIds3[3] = {"TT2", "TP1", "TAL"};
  for (int f = 0; f < 3; ++f) {
    if (std::memcmp(id, idLen == 4 ? kIds4[f] : kIds3[f], idLen) == 0) return f;
  }
  return -1;
}

}  // namespace

void TagSet::FillBlanksFrom(const TagSet& other) {
  if (title.empty()) title = other.title;
  if (artist.empty()) artist = other.artist;
  if (album.empty()) album = other.album;
}

uint64_t Id3v2TagSize(Bytes data) {
  if (data.size() < 10 || std::memcmp(data.data(), "ID3", 3) != 0) return 0;
  const uint8_t major = data[3];
  if (major < 2 || major > 4 || data[4] == 0xFF) return 0;
  for (int i = 6; i < 10; ++i) {
    if (data[i] & 0x80) return 0;
  }
  const bool footer = major == 4 && (data[5] & 0x10);
  return 10 + uint64_t(SyncSafe(data.data() + 6)) + (footer ? 10 : 0);
}

bool ReadId3v2(Bytes tag, TagSet& out) {
  const uint64_t total = Id3v2TagSize(tag);
  if (total == 0) return false;
  const uint8_t major = tag[3];
  const uint8_t flags = tag[5];
  // A v2.2 tag with its compression flag set has no scheme defined; nothing can be read.
  if (major == 2 && (flags & 0x40)) return true;
  const size_t bodyLen =
      static_cast<size_t>(std::min<uint64_t>(SyncSafe(tag.data() + 6), tag.size() - 10));
  Bytes body = tag.subspan(10, bodyLen);

  // Before v2.4 unsynchronisation covers the whole body, extended header included.
  std::vector<uint8_t> resynced;
  const bool tagUnsync = (flags & 0x80) != 0;
  if (tagUnsync && major < 4) {
    resynced = Resync(body);
    body = Bytes(resynced);
  }

  size_t pos = 0;
  if (major >= 3 && (flags & 0x40)) {
    if (body.size() < 4) return true;
    // v2.3 counts the size without its own 4 bytes; v2.4 with them, as a sync-safe number.
    const uint64_t ext = major == 3 ? uint64_t(Be32(body.data())) + 4 : SyncSafe(body.data());
    if (ext > body.size()) return true;
    pos = static_cast<size_t>(ext);
  }

  const size_t idLen = major == 2 ? 3 : 4;
  const size_t headLen = major == 2 ? 6 : 10;
  while (pos + headLen <= body.size()) {
    const uint8_t* h = body.data() + pos;
    if (h[0] == 0) break;  // padding
    for (size_t i = 0; i < idLen; ++i) {
      if (!IsFrameIdChar(h[i])) return true;
    }
    uint64_t size;
    uint8_t fflags = 0;
    if (major == 2) {
      size = (uint32_t(h[3]) << 16) | (uint32_t(h[4]) << 8) | h[5];
    } else if (major == 3) {
      size = Be32(h + 4);
      fflags = h[9];
    } else {
      // Some writers put plain sizes in v2.4 frames; a byte with its top bit set gives them away.
      const bool plain = (h[4] | h[5] | h[6] | h[7]) & 0x80;
      size = plain ? Be32(h + 4) : SyncSafe(h + 4);
      fflags = h[9];
    }
    const size_t start = pos + headLen;
    if (size > body.size() - start) break;  // cut short: keep what was read
    pos = start + static_cast<size_t>(size);

    const int field = FieldOf(h, idLen);
    if (field < 0) continue;
    Bytes data = body.subspan(start, static_cast<size_t>(size));
    std::vector<uint8_t> frameResynced;
    if (major == 3) {
      if (fflags & 0xC0) continue;  // compressed or encrypted
      if (fflags & 0x20) {          // grouping identity byte
        if (data.empty()) continue;
        data = data.subspan(1);
      }
    } else if (major == 4) {
      if (fflags & 0x0C) continue;  // compressed or encrypted
      if (fflags & 0x40) {          // grouping identity byte
        if (data.empty()) continue;
        data = data.subspan(1);
      }
      if (fflags & 0x01) {  // data length indicator
        if (data.size() < 4) continue;
        data = data.subspan(4);
      }
      if ((fflags & 0x02) || tagUnsync) {
        frameResynced = Resync(data);
        data = Bytes(frameResynced);
      }
    }
    std::u16string text = TextFrame(data);
    if (field == 0) Keep(out.title, std::move(text));
    if (field == 1) Keep(out.artist, std::move(text));
    if (field == 2) Keep(out.album, std::move(text));
  }
  return true;
}

bool HasId3v1(Bytes file) {
  return file.size() >= 128 && std::memcmp(file.data() + file.size() - 128, "TAG", 3) == 0;
}

bool ReadId3v1(Bytes file, TagSet& out) {
  if (!HasId3v1(file)) return false;
  const Bytes tag = file.last(128);
  out.title = DecodeLatin1(tag.subspan(3, 30));
  out.artist = DecodeLatin1(tag.subspan(33, 30));
  out.album = DecodeLatin1(tag.subspan(63, 30));
  return true;
}

bool ReadRiffInfo(Bytes listBody, TagSet& out) {
  if (listBody.size() < 4 || std::memcmp(listBody.data(), "INFO", 4) != 0) return false;
  size_t pos = 4;
  while (pos + 8 <= listBody.size()) {
    const uint8_t* h = listBody.data() + pos;
    const uint32_t size = Le32(h + 4);
    const size_t start = pos + 8;
    const size_t len = static_cast<size_t>(std::min<uint64_t>(size, listBody.size() - start));
    const Bytes text = listBody.subspan(start, len);
    std::u16string* field = nullptr;
    if (std::memcmp(h, "INAM", 4) == 0) field = &out.title;
    if (std::memcmp(h, "IART", 4) == 0) field = &out.artist;
    if (std::memcmp(h, "IPRD", 4) == 0) field = &out.album;
    if (field && field->empty()) *field = DecodeUtf8OrLatin1(text);
    if (len < size) break;
    pos = start + len + (len & 1);
  }
  return true;
}

TagSet ReadFileTags(Bytes data, uint64_t fileSize) {
  PcmFileInfo pcm;
  if (ParsePcmFile(data, fileSize, pcm) != ParseError::NotRecognised) return pcm.tags;
  TagSet tags;
  const uint64_t v2 = Id3v2TagSize(data);
  if (v2 > 0) ReadId3v2(data.first(static_cast<size_t>(std::min<uint64_t>(v2, data.size()))), tags);
  TagSet v1;
  if (data.size() >= fileSize && ReadId3v1(data, v1)) tags.FillBlanksFrom(v1);
  return tags;
}

}  // namespace bassdsp
