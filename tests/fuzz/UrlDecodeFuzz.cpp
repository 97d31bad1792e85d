// The pieces of a song-list entry by themselves: splitting, URL decoding and the id conversion.
// The input's bytes are read as UTF-16 units, two to a unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/sys/CodePage.h"
#include "platform/sys/IntConv.h"
#include "platform/sys/UrlDecode.h"
#include "player/StrFun.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// The decoder written plainly, step by step as the song list's rules give it: the decoder
// proper, which works in one pass with reused buffers, must give the same text.
std::u16string PlainUrlDecode(const std::u16string& text, bool detect) {
  std::string raw;
  for (char16_t c : text) {
    if (c == u'&') break;
    raw += static_cast<char>(c & 0xFF);
  }
  std::string bytes;
  for (size_t i = 0; i < raw.size(); ++i) {
    int hi, lo;
    if (raw[i] == '%' && i + 2 < raw.size() && (hi = sys::HexDigit(uint8_t(raw[i + 1]))) >= 0 &&
        (lo = sys::HexDigit(uint8_t(raw[i + 2]))) >= 0) {
      bytes += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      bytes += raw[i] == '+' ? ' ' : raw[i];
    }
  }
  // Well-formed UTF-8 throughout (no overlong forms, surrogates or values past U+10FFFF).
  std::u16string out;
  for (size_t i = 0; detect && i < bytes.size();) {
    const uint8_t b0 = uint8_t(bytes[i]);
    size_t len = b0 < 0x80                  ? 1
                 : b0 >= 0xC2 && b0 <= 0xDF ? 2
                 : b0 >= 0xE0 && b0 <= 0xEF ? 3
                 : b0 >= 0xF0 && b0 <= 0xF4 ? 4
                                            : 0;
    if (len == 0 || bytes.size() - i < len) return sys::FromAnsi(bytes);
    uint32_t v = len == 1 ? b0 : b0 & (0x7Fu >> len);
    for (size_t k = 1; k < len; ++k) {
      const uint8_t b = uint8_t(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return sys::FromAnsi(bytes);
      v = (v << 6) | (b & 0x3Fu);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return sys::FromAnsi(bytes);
    if (v >= 0x10000) {
      out += char16_t(0xD800 + ((v - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      out += char16_t(v);
    }
    i += len;
  }
  return detect ? out : sys::FromAnsi(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));

  // Joined again, the pieces give the text back, less one closing delimiter.
  const std::vector<std::u16string> pieces = SplitString(text, u',');
  std::u16string joined;
  for (size_t i = 0; i < pieces.size(); ++i) joined += (i ? u"," : u"") + pieces[i];
  const bool closing = !text.empty() && text.back() == u',';
  Check(joined + (closing ? u"," : u"") == text);

  for (bool detect : {true, false}) {
    const std::u16string decoded = sys::UrlDecode(text, sys::kCodePageAnsi, detect);
    Check(decoded.size() <= text.size());
    Check(decoded == PlainUrlDecode(text, detect));
    // Decoding into a string that held another text gives the same.
    std::u16string into = u"left over from an entry before";
    sys::UrlDecode(text, sys::kCodePageAnsi, detect, into);
    Check(into == decoded);
    const std::vector<std::u16string> fields = SplitString(decoded, u'|');
    for (const std::u16string& f : fields) {
      const auto v = sys::TryStrToInt(f);
      bool threw = false;
      int32_t got = 0;
      try {
        got = sys::StrToInt(f);
      } catch (const sys::EConvertError&) {
        threw = true;
      }
      Check(v ? !threw && got == *v : threw);
    }
  }
  return 0;
}
