// A plain HTTP GET: the whole response body as text. Windows: WinINet, direct connection, no
// cache. Native builds get a test double instead (HttpFake.h), since they have no network.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace net {

// The request failed (StatusCode 0: no connection, name not resolved, aborted transfer), or the
// server answered with a status other than 2xx (StatusCode is that status).
struct EHttpError : std::runtime_error {
  EHttpError(int status, const std::string& what) : std::runtime_error(what), StatusCode(status) {}
  int StatusCode;
};

// Any thread; blocks until the body has arrived. Only http and https addresses. The body is
// decoded as UTF-8 when the Content-Type names that charset or the body starts with its byte
// order mark, and otherwise byte for byte as ISO-8859-1, HTTP's default for text.
std::u16string HttpGetText(std::u16string_view url);

// The body decoding above, on its own.
std::u16string DecodeHttpBody(std::string_view contentType, std::string_view body);

}  // namespace net
