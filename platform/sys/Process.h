// Starting another program.
#pragma once

#include <string>

namespace sys {

// Starts commandLine (the program's path, quoted when it holds spaces, then its arguments) as a
// new process in a new console at normal priority, its window shown as showMode (SW_* values,
// 1 = normal). Does not wait for it and keeps no handle to it. True when the process was
// created. Windows only: elsewhere nothing is started and the result is false.
bool StartProgram(const std::u16string& commandLine, int showMode);

}  // namespace sys
