/*
 * Always answers ':' here; no regional settings are read.
 */
#include "platform/sys/Locale.h"

namespace sys {

char16_t TimeSeparator() {
  return u':';
}

}  // namespace sys
