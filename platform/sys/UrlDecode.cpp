#include "platform/sys/UrlDecode.h"

#include "platform/sys/CodePage.h"
#include "platform/sys/IntConv.h"

namespace sys {

namespace {

// Decodes one well-formed sequence at bytes[i]; returns its length, or 0 when the bytes there
// break the rules (then *cp is not set).
size_t Utf8Sequence(const std::string& bytes, size_t i, uint32_t* cp) {
  const auto at = [&](size_t k) { return static_cast<uint8_t>(bytes[k]); };
  const uint8_t b0 = at(i);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  size_t len;
  uint32_t v, min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, v = b0 & 0x1Fu, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, v = b0 & 0x0Fu, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, v = b0 & 0x07u, min = 0x10000;
  } else {
    return 0;  // a continuation byte, C0/C1, or F5 and above
  }
  if (bytes.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (at(i + k) & 0x3Fu);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return len;
}

// Well-formed UTF-8 as UTF-16 into out; a byte that starts no well-formed sequence becomes
// U+FFFD, or, when strict, ends the conversion with false.
bool FromUtf8(const std::string& bytes, bool strict, std::u16string& out) {
  out.clear();
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    uint32_t cp = 0;
    const size_t len = Utf8Sequence(bytes, i, &cp);
    if (len == 0) {
      if (strict) return false;
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return true;
}

}  // namespace

void UrlDecode(std::u16string_view text, uint32_t codePage, bool detectUtf8, std::u16string& out) {
  // Decoding stops at the first "&".
  text = text.substr(0, text.find(u'&'));
  // Every character stands for the low byte of its unit; escapes are read from those bytes.
  // The bytes are kept per thread, so decoding entry after entry allocates nothing for them.
  static thread_local std::string bytes;
  bytes.resize(text.size());
  size_t n = 0;
  bool ascii = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = static_cast<char>(text[i] & 0xFF);
    int hi, lo;
    char b;
    if (c == '%' && i + 2 < text.size() && (hi = HexDigit(text[i + 1] & 0xFF)) >= 0 &&
        (lo = HexDigit(text[i + 2] & 0xFF)) >= 0) {
      b = static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      b = c == '+' ? ' ' : c;
    }
    ascii &= static_cast<uint8_t>(b) < 0x80;
    bytes[n++] = b;
  }
  bytes.resize(n);
  const bool utf8 = codePage == kCodePageUtf8 || detectUtf8;
  // Bytes none of which is above 0x7F are the same characters in UTF-8.
  if (utf8 && ascii) {
    out.assign(bytes.begin(), bytes.end());
    return;
  }
  if (codePage == kCodePageUtf8) {
    FromUtf8(bytes, false, out);
    return;
  }
  if (detectUtf8 && FromUtf8(bytes, true, out)) return;
  out = FromAnsi(bytes);
}

std::u16string UrlDecode(std::u16string_view text, uint32_t codePage, bool detectUtf8) {
  std::u16string out;
  UrlDecode(text, codePage, detectUtf8, out);
  return out;
}

}  // namespace sys
