/*
 * Parses text into a signed 32-bit integer in decimal or hexadecimal form, and StrToInt turns a
 * failed parse into EConvertError.
 */
#include "platform/sys/IntConv.h"

#include <string>

namespace sys {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::optional<int32_t> TryStrToInt(std::u16string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';

  bool hex = false;
  if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) return std::nullopt;  // no digits

  if (hex) {
    uint32_t pattern = 0;
    for (; i < n; ++i) {
      const int d = HexDigit(text[i]);
      // A pattern above 0x0FFFFFFF already holds eight significant digits, so a ninth would
      // overflow; leading zeros never trip this, so "$000000001" is 1.
      if (d < 0 || pattern > 0x0FFFFFFFu) return std::nullopt;
      pattern = (pattern << 4) | static_cast<uint32_t>(d);
    }
    // The sign applies to the 32-bit pattern: "-$1F" is -31, "-$FFFFFFFF" is 1.
    if (negative) pattern = 0u - pattern;
    return static_cast<int32_t>(pattern);
  }

  // Decimal: the magnitude may reach 2^31 only for a negative number.
  const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t value = 0;
  for (; i < n; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
    // Checked after each digit, so "-2147483648" stops exactly at 0x80000000 and passes while
    // "2147483648" fails.
    if (value > limit) return std::nullopt;
  }
  // Negating as unsigned maps 0x80000000 to itself, which converts to the lowest int32_t without
  // signed overflow.
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(value))
                  : static_cast<int32_t>(value);
}

int32_t StrToInt(std::u16string_view text) {
  if (std::optional<int32_t> v = TryStrToInt(text)) return *v;
  std::string shown;
  // Non-ASCII characters show as '?' in the message.
  for (char16_t c : text) shown += c < 0x80 ? static_cast<char>(c) : '?';
  throw EConvertError("'" + shown + "' is not a valid integer value");
}

}  // namespace sys
