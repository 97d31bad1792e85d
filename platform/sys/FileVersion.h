// The fixed file version of an executable or library (Windows: the system's version API; native
// builds: a table that tests fill, FileVersionStandIn.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace sys {

struct TFileVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
};

// The version resource exists but its fixed version cannot be read.
struct EFileVersionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Any thread. All 0 when the file does not exist or has no version resource.
TFileVersion ReadFileVersion(std::u16string_view path);

}  // namespace sys
