/*
 * Turns an HTTP response body into UTF-16 text. A leading byte order mark or a Content-Type
 * charset of utf-8 or utf8 selects UTF-8, and otherwise each byte becomes one code unit. The UTF-8
 * decoder here replaces malformed input one byte at a time.
 */
#include <cstdint>

#include "platform/net/Http.h"

namespace net {

namespace {

// Only ASCII letters are lowercased, and only the first charset= is looked at; one opening quote
// is skipped. The match is a prefix, so text/html; Charset="UTF-8" reaches utf-8" and returns
// true.
bool NamesUtf8(std::string_view contentType) {
  std::string lower(contentType);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  size_t at = lower.find("charset=");
  if (at == std::string::npos) return false;
  at += 8;
  if (at < lower.size() && (lower[at] == '"' || lower[at] == '\'')) ++at;
  const std::string_view cs = std::string_view(lower).substr(at);
  return cs.starts_with("utf-8") || cs.starts_with("utf8");
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // Example: U+1F600 leaves 0xF600, giving the high unit 0xD83D and the low unit 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Malformed sequences become U+FFFD, one per byte that starts no valid sequence.
std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // len stays 0 for continuation bytes 0x80–0xBF and for 0xF8–0xFF, so such a lead byte fails
    // below.
    int len = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    // A sequence cut off by the end of the input fails as a whole.
    bool ok = len > 0 && i + static_cast<size_t>(len) <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // min rejects overlong forms and the range check rejects surrogates. For example, C0 80
    // decodes to 0, below 0x80, so C0 gives U+FFFD and then 80 gives another.
    if (ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendCodePoint(out, cp);
      i += static_cast<size_t>(len);
    } else {
      out += u'\uFFFD';
      // Only the lead byte is skipped, so a following byte can still start a valid sequence.
      ++i;
    }
  }
  return out;
}

}  // namespace

std::u16string DecodeHttpBody(std::string_view contentType, std::string_view body) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // The mark is dropped and overrides whatever the header says.
  if (body.starts_with(kBom)) return FromUtf8(body.substr(kBom.size()));
  if (NamesUtf8(contentType)) return FromUtf8(body);
  std::u16string out;
  out.reserve(body.size());
  // ISO-8859-1 byte values equal their code points, so each byte widens unchanged.
  for (char c : body) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

}  // namespace net
