// The update host of the test copy of the player: the loopback site that the check started, whose
// port is known only when it runs. The program itself has its host fixed when it is built.
#include <cstdlib>
#include <string>
#include <string_view>

namespace vltest {

std::string_view UpdateHost() {
  static const std::string host = [] {
    const char* h = std::getenv("VL_TEST_UPDATE_HOST");
    // Unset: a closed loopback port, so the check finds no manifest rather than a real server.
    return std::string(h && *h ? h : "127.0.0.1:9");
  }();
  return host;
}

}  // namespace vltest
