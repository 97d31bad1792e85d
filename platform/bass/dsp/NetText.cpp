/*
 * Parses what an internet stream's server sends: an answer head, relative addresses and play-list
 * text. Small case-insensitive, trimming and line-splitting helpers serve every function, and
 * ResolveAddress also underlies FirstPlaylistEntry. Malformed input gives false, kNoLength or an
 * empty string.
 */
#include "platform/bass/dsp/NetText.h"

#include <algorithm>
#include <cctype>

namespace bassdsp {
namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != Lower(prefix[i])) return false;
  return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// Only spaces and tabs count as blanks; an all-blank string gives an empty view.
std::string_view Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// Splits off the next line (CRLF or LF) from text.
std::string_view NextLine(std::string_view& text) {
  size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

uint64_t ParseContentLength(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return kNoLength;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kNoLength;
    v = v * 10 + uint64_t(c - '0');
    // Checked after each digit, v is at most 2^48 before the multiply, so v * 10 cannot overflow;
    // "300000000000000" exceeds the limit and gives kNoLength.
    if (v > kMaxContentLength) return kNoLength;
  }
  return v;
}

bool ParseHttpHead(std::string_view text, HttpHead& out) {
  out = HttpHead();
  const std::string_view status = NextLine(text);
  if (!StartsWithNoCase(status, "HTTP/") && !StartsWithNoCase(status, "ICY ")) return false;
  const size_t sp = status.find(' ');
  if (sp == std::string_view::npos) return false;
  // The code is the three characters after the first space: "ICY 200 OK" gives sp 3 and code
  // "200".
  const std::string_view code = status.substr(sp + 1, 3);
  if (code.size() != 3 ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // A fourth digit, as in "HTTP/1.1 2000", is refused; the code may end the line.
  if (status.size() > sp + 4 && status[sp + 4] != ' ') return false;
  out.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  bool lengthSeen = false;
  while (!text.empty()) {
    const std::string_view line = NextLine(text);
    const size_t colon = line.find(':');
    // Lines without a colon, such as a blank one, are ignored.
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualNoCase(name, "Location")) {
      out.location = std::string(value);
    } else if (EqualNoCase(name, "Content-Type")) {
      out.contentType = std::string(value);
    } else if (EqualNoCase(name, "Content-Length")) {
      // Two lengths that differ leave the length unknown.
      const uint64_t n = ParseContentLength(value);
      // Once two values differ the length stays kNoLength, since any later n either differs from
      // it or is kNoLength itself.
      out.contentLength = lengthSeen && n != out.contentLength ? kNoLength : n;
      lengthSeen = true;
    } else if (EqualNoCase(name, "Transfer-Encoding")) {
      out.chunked = !EqualNoCase(value, "identity");
    }
  }
  // A body in chunks has no length of its own.
  if (out.chunked) out.contentLength = kNoLength;
  return true;
}

bool IsInternetAddress(std::string_view url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::string ResolveAddress(const std::string& base, std::string_view ref) {
  ref = Trim(ref);
  if (ref.empty()) return {};
  if (IsInternetAddress(ref)) return std::string(ref);
  // Another scheme, a drive letter or a network path: not something to fetch from the web.
  if (ref.find(':') != std::string_view::npos && ref.find(':') < ref.find_first_of("/?#"))
    return {};
  if (ref[0] == '\\') return {};
  if (!IsInternetAddress(base)) return {};
  // base is an internet address, so "//" exists and hostStart is the first byte of the server
  // name.
  const size_t hostStart = base.find("//") + 2;
  const size_t pathStart = std::min(base.find_first_of("/?#", hostStart), base.size());
  if (ref.size() >= 2 && ref[0] == '/' && ref[1] == '/') {
    return base.substr(0, hostStart - 2) + std::string(ref);  // same scheme, other server
  }
  if (ref[0] == '/') return base.substr(0, pathStart) + std::string(ref);
  std::string path = base.substr(0, std::min(base.find_first_of("?#", pathStart), base.size()));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash < pathStart) return path + "/" + std::string(ref);
  return path.substr(0, slash + 1) + std::string(ref);
}

std::string FirstPlaylistEntry(std::string_view body, const std::string& base) {
  while (!body.empty()) {
    std::string_view line = Trim(NextLine(body));
    // Skips blank lines, # comments and [section] headers.
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (StartsWithNoCase(line, "file") && eq != std::string_view::npos) {
      line = Trim(line.substr(eq + 1));  // "File1=" with nothing after it names nothing
      if (line.empty()) continue;
    } else if (eq != std::string_view::npos && line.find("://") == std::string_view::npos) {
      continue;  // another key of a .pls
    }
    std::string entry = ResolveAddress(base, line);
    // An entry that does not resolve to an internet address is passed over for the next one.
    if (!entry.empty()) return entry;
  }
  return {};
}

}  // namespace bassdsp
