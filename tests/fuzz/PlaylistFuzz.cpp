// What an internet server sends as text: a play list's body, an answer head, a Content-Length
// value and a Location. Whatever comes, an address given back is an internet address, and a
// length is within its range.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/bass/dsp/NetText.h"

using namespace bassdsp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kBases[] = {"http://host/lists/radio.pls", "https://h:8000/a?b=c#d",
                                       "http://host", "HTTP://[::1]:80/x/"};
  const std::string base = size ? kBases[data[0] % 4] : kBases[0];
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string entry = FirstPlaylistEntry(text, base);
  if (!entry.empty() && !IsInternetAddress(entry)) abort();

  HttpHead head;
  if (ParseHttpHead(text, head)) {
    if (head.status < 0 || head.status > 999) abort();
    if (head.contentLength != kNoLength && head.contentLength > kMaxContentLength) abort();
    const std::string next = ResolveAddress(base, head.location);
    if (!next.empty() && !IsInternetAddress(next)) abort();
  }
  const uint64_t length = ParseContentLength(text.substr(0, 32));
  if (length != kNoLength && length > kMaxContentLength) abort();
  const std::string resolved = ResolveAddress(base, text.substr(0, text.find('\n')));
  if (!resolved.empty() && !IsInternetAddress(resolved)) abort();
  return 0;
}
