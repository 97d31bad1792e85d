/*
 * Starts nothing here; every call reports failure, whatever its arguments.
 */
#include "platform/sys/Process.h"

namespace sys {

bool StartProgram(const std::u16string&, int) {
  return false;
}

}  // namespace sys
