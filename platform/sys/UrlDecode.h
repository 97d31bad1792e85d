// Decoding of URL-encoded text, as the album writer encodes the entries of a song list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sys {

constexpr uint32_t kCodePageAnsi = 0;  // the system's ANSI code page
constexpr uint32_t kCodePageUtf8 = 65001;

// Decodes text up to its first "&" (that character and the rest are dropped). Each character
// stands for the low byte of its UTF-16 unit (U+4E41 is "A"), and the escapes are read from those
// bytes: "%" with two hexadecimal digits (either case) is the byte they give, a "%" without them
// stands for itself, "+" is a blank. The bytes are read as UTF-8 when codePage is kCodePageUtf8,
// or when detectUtf8 is on and they are plain ASCII or well-formed UTF-8 throughout (no overlong
// forms, no surrogates, nothing above U+10FFFF); otherwise in the system's ANSI code page, the
// only other code page this program needs and the one any other value selects.
std::u16string UrlDecode(std::u16string_view text, uint32_t codePage = kCodePageAnsi,
                         bool detectUtf8 = true);
// The same into out, reusing its memory (a list of entries decoded one after another).
void UrlDecode(std::u16string_view text, uint32_t codePage, bool detectUtf8, std::u16string& out);

}  // namespace sys
