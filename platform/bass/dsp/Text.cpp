/*
 * Turns the byte strings of tag frames into UTF-16. Latin-1 widens each byte; UTF-8 is read one
 * sequence at a time by Utf8At and written by Append as one or two UTF-16 units; UTF-16 is read in
 * the chosen byte order and then has its lone surrogates replaced. Every decoder stops at a NUL
 * and ends with TrimTrailing. LooksLikeUtf8 runs the same Utf8At walk without output, so
 * DecodeUtf8OrLatin1 can choose between the two.
 */
#include "platform/bass/dsp/Text.h"

namespace bassdsp {
namespace {

// Only space, tab, CR and LF count as blanks; other characters, U+00A0 among them, stay.
void TrimTrailing(std::u16string& s) {
  while (!s.empty() &&
         (s.back() == u' ' || s.back() == u'\t' || s.back() == u'\r' || s.back() == u'\n'))
    s.pop_back();
}

// Decodes one UTF-8 sequence at p (n bytes left, n > 0). Returns the code point, or -1 when the
// sequence is malformed; len receives the bytes it takes (at least 1).
int32_t Utf8At(const uint8_t* p, size_t n, size_t& len) {
  const uint8_t c = p[0];
  len = 1;
  if (c < 0x80) return c;
  size_t need;
  int32_t cp;
  int32_t min;
  if ((c & 0xE0) == 0xC0) {
    need = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    need = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    need = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  // n counts the lead byte too, so a 3-byte sequence needs n >= 3 before its continuation bytes
  // are read.
  if (n < need + 1) return -1;
  for (size_t i = 1; i <= need; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms (C0 80 gives 0, below min 0x80), values past U+10FFFF and surrogate values are
  // all malformed; len stays 1, so the caller moves on by a single byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  len = need + 1;
  return cp;
}

void Append(std::u16string& s, int32_t cp) {
  if (cp < 0) {
    s.push_back(u'\uFFFD');
  } else if (cp >= 0x10000) {
    // For U+1F600 this leaves 0xF600, giving the high unit 0xD83D and the low unit 0xDC00 + 0x200
    // = 0xDE00.
    cp -= 0x10000;
    s.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    s.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    s.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

std::u16string DecodeLatin1(std::span<const uint8_t> bytes) {
  std::u16string s;
  for (uint8_t b : bytes) {
    if (b == 0) break;
    s.push_back(b);
  }
  TrimTrailing(s);
  return s;
}

std::u16string DecodeUtf8(std::span<const uint8_t> bytes) {
  std::u16string s;
  size_t i = 0;
  // A byte-order mark at the start carries no text.
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  while (i < bytes.size() && bytes[i] != 0) {
    size_t len;
    Append(s, Utf8At(bytes.data() + i, bytes.size() - i, len));
    i += len;
  }
  TrimTrailing(s);
  return s;
}

std::u16string DecodeUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
  std::u16string s;
  size_t i = 0;
  if (bytes.size() >= 2) {
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
      bigEndian = false, i = 2;
    } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
      bigEndian = true, i = 2;
    }
  }
  // An odd last byte has no partner and is dropped.
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t c = bigEndian ? static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1])
                                 : static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  // Unpaired surrogates would make invalid text downstream.
  for (size_t k = 0; k < s.size(); ++k) {
    const char16_t c = s[k];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (k + 1 < s.size() && s[k + 1] >= 0xDC00 && s[k + 1] <= 0xDFFF) {
        ++k;
      } else {
        s[k] = u'\uFFFD';
      }
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      s[k] = u'\uFFFD';
    }
  }
  TrimTrailing(s);
  return s;
}

std::u16string DecodeUtf8OrLatin1(std::span<const uint8_t> bytes) {
  return LooksLikeUtf8(bytes) ? DecodeUtf8(bytes) : DecodeLatin1(bytes);
}

bool LooksLikeUtf8(std::span<const uint8_t> bytes) {
  bool multi = false;
  size_t i = 0;
  while (i < bytes.size() && bytes[i] != 0) {
    size_t len;
    if (Utf8At(bytes.data() + i, bytes.size() - i, len) < 0) return false;
    multi |= len > 1;
    i += len;
  }
  // Pure ASCII gives false and is decoded as Latin-1, which yields the same text.
  return multi;
}

}  // namespace bassdsp
