// The user's folder for temporary files, where the cover pictures and the setup program are
// downloaded.
#pragma once

#include <string>

namespace sys {

// The temp folder's path, ending in a path separator (a backslash on Windows). Elsewhere
// TMPDIR, or /tmp.
std::u16string GetTempFolder();

}  // namespace sys
