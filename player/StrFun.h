// Small text utilities of the player.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits text at each delimiter, comparing whole UTF-16 units. Every delimiter closes a piece,
// empty or not; what follows the last delimiter is a piece only when it is not empty. So ",a"
// gives "" and "a", "a," gives "a", "," gives "", and "" gives no piece. Pieces are not trimmed.
std::vector<std::u16string> SplitString(std::u16string_view text, char16_t delimiter);
// The same pieces as views into text, in pieces (cleared first): a loop splitting many texts
// into one list copies no text and allocates only while the list grows.
void SplitString(std::u16string_view text, char16_t delimiter,
                 std::vector<std::u16string_view>& pieces);
