// The native builds' HttpGetText: the answer comes from a handler that the test installs; with
// none installed every request fails as an unreachable host would.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace net::fake {

// Runs on the thread that calls HttpGetText; it returns the decoded body or throws EHttpError.
using HttpHandler = std::function<std::u16string(std::u16string_view url)>;
// Any thread; null removes the handler.
void SetHttpHandler(HttpHandler handler);

}  // namespace net::fake
