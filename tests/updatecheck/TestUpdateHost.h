// Forced into the Windows check test's build of the update check: the update host becomes the
// test's loopback server, whose port is known only at run time.
#pragma once

#include <string_view>

namespace vltest {
std::string_view UpdateHost();
}

#define VL_UPDATE_HOST vltest::UpdateHost()
