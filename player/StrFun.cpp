#include "player/StrFun.h"

std::vector<std::u16string> SplitString(std::u16string_view text, char16_t delimiter) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != delimiter) continue;
    pieces.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  return pieces;
}
