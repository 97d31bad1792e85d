#include <cstdlib>

#include "platform/sys/TempFolder.h"

namespace sys {

std::u16string GetTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  // Paths here are plain ASCII in practice; anything else is widened byte by byte.
  return std::u16string(path.begin(), path.end());
}

}  // namespace sys
