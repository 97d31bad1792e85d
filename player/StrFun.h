// Small text utilities of the player.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits text at each delimiter, comparing whole UTF-16 units. Every delimiter closes a piece,
// empty or not; what follows the last delimiter is a piece only when it is not empty. So ",a"
// gives "" and "a", "a," gives "a", "," gives "", and "" gives no piece. Pieces are not trimmed.
std::vector<std::u16string> SplitString(std::u16string_view text, char16_t delimiter);
