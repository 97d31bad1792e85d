// Text to integer as the platform's StrToInt reads it; shared by the song list's ids and the
// update check's version numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace sys {

// The platform's text-to-integer conversion: optional leading blanks, an optional sign, then
// decimal digits within the signed 32-bit range, or hexadecimal digits after "$", "x", "X",
// "0x" or "0X" taken as a 32-bit pattern (at most FFFFFFFF); nothing may follow the digits.
std::optional<int32_t> TryStrToInt(std::u16string_view text);
// As TryStrToInt; throws EConvertError when the text does not convert.
int32_t StrToInt(std::u16string_view text);

// The value of a hexadecimal digit in either letter case, or -1.
int HexDigit(char16_t c);
struct EConvertError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace sys
