/*
 * Splits UTF-16 text at one delimiter; the owning form splits into views first and then copies
 * each view into a string.
 */
#include "player/StrFun.h"

void SplitString(std::u16string_view text, char16_t delimiter,
                 std::vector<std::u16string_view>& pieces) {
  pieces.clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != delimiter) continue;
    pieces.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  // After a trailing delimiter, start equals text.size(), so no empty last piece is added.
  if (start < text.size()) pieces.push_back(text.substr(start));
}

std::vector<std::u16string> SplitString(std::u16string_view text, char16_t delimiter) {
  std::vector<std::u16string_view> views;
  SplitString(text, delimiter, views);
  return std::vector<std::u16string>(views.begin(), views.end());
}
