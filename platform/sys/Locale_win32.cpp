#include <windows.h>

#include "platform/sys/Locale.h"

namespace sys {

// Read on each call, so a change of the regional settings shows at the next report.
char16_t TimeSeparator() {
  wchar_t sep[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIME, sep, 8) < 2) return u':';
  return static_cast<char16_t>(sep[0]);
}

}  // namespace sys
