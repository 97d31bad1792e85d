// Texts of internet streams: the answer head of an HTTP server, addresses relative to another
// (redirects, play-list entries) and the first entry of a .pls or .m3u play list. Pure functions
// over what the server sent, so any text is safe to give them.
//
// An answer head is the status line ("HTTP/1.x 200 OK", or "ICY 200 OK" from a shoutcast server)
// and "Name: value" lines, each ending in CRLF (a bare LF is taken too), up to an empty line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bassdsp {

constexpr uint64_t kNoLength = UINT64_MAX;
// Content-Length values above this are refused as not believable (256 TB).
constexpr uint64_t kMaxContentLength = uint64_t(1) << 48;

struct HttpHead {
  int status = 0;
  std::string location;     // Location, as sent
  std::string contentType;  // Content-Type, as sent
  uint64_t contentLength = kNoLength;
  bool chunked = false;  // Transfer-Encoding: chunked
};

// The head in text (without its empty line). False when the status line is not one.
bool ParseHttpHead(std::string_view text, HttpHead& out);

// Decimal digits only, at most kMaxContentLength; kNoLength for anything else ("-1", "", "12x").
uint64_t ParseContentLength(std::string_view text);

// http:// and https:// addresses, without regard to letter case.
bool IsInternetAddress(std::string_view url);

// ref made absolute against the internet address base: an address of its own, an absolute path
// ("/x") on base's server, or a path relative to base's folder. Empty when ref is empty or names
// something other than an internet address (another scheme, a drive or network path).
std::string ResolveAddress(const std::string& base, std::string_view ref);

// The first entry of a .pls or .m3u text, made absolute against the list's own address; empty
// when no entry names an internet address.
std::string FirstPlaylistEntry(std::string_view body, const std::string& base);

}  // namespace bassdsp
