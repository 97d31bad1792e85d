// Text decoders of the tag readers (internal to the library's DSP half).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bassdsp {

// Each decoder stops at the first NUL and drops trailing blanks; a malformed sequence becomes
// U+FFFD. None reads outside its span.
std::u16string DecodeLatin1(std::span<const uint8_t> bytes);
std::u16string DecodeUtf8(std::span<const uint8_t> bytes);
// bigEndian: byte order when there is no byte-order mark (a BOM overrides it).
std::u16string DecodeUtf16(std::span<const uint8_t> bytes, bool bigEndian);
// True when bytes (up to the first NUL) are valid UTF-8 with at least one multi-byte sequence.
bool LooksLikeUtf8(std::span<const uint8_t> bytes);
// A text of a tag format that names no encoding (RIFF INFO, AIFF NAME/AUTH): ISO-8859-1, but
// UTF-8 when it looks like it, as many writers put it there.
std::u16string DecodeUtf8OrLatin1(std::span<const uint8_t> bytes);

}  // namespace bassdsp
