// Conversion between UTF-16 and the system's ANSI code page (Windows: CP_ACP; elsewhere a
// built-in Windows-1252 table, so native tests see what a Western Windows sees).
#pragma once

#include <string>
#include <string_view>

namespace sys {

// A character without a form in the code page becomes '?'.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);

}  // namespace sys
