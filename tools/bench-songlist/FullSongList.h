// A full album block's song list: entries of a plausible shape up to 10001 units. Albums with
// another number have other titles.
#pragma once

#include <string>

inline std::u16string FullSongList(int album = 0) {
  std::u16string text;
  // Built by appending: GCC 12 warns falsely about a text put in front of a temporary string.
  std::string a;
  if (album) (a += '+') += std::to_string(album);
  for (int n = 0;; ++n) {
    std::string e = "/music/2011/album";
    e += std::to_string(n % 7);
    ((e += '/') += std::to_string(n)) += ".mp3|%E6%AD%8C%E6%9B%B2+";
    ((e += std::to_string(n)) += a) += '|';
    e += std::to_string(100000 + n);
    if (text.size() + e.size() + 1 > 10001) break;
    if (!text.empty()) text += u',';
    text += std::u16string(e.begin(), e.end());
  }
  return text;
}
