/*
 * Gets the temp path from the system and asks once more with a larger buffer when the first one is
 * too small.
 */
#include <windows.h>

#include "platform/sys/TempFolder.h"

namespace sys {

std::u16string GetTempFolder() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::u16string path;
  // A result up to MAX_PATH is the length copied; a larger one is the size needed, terminator
  // included.
  if (n > 0 && n <= MAX_PATH) {
    path.assign(reinterpret_cast<const char16_t*>(buf), n);
  } else if (n > MAX_PATH) {
    // A longer path: ask again with room for it.
    std::wstring big(n, L'\0');
    DWORD m = GetTempPathW(n, big.data());
    if (m > 0 && m < n) path.assign(reinterpret_cast<const char16_t*>(big.data()), m);
  }
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  return path;
}

}  // namespace sys
