// HttpGetText over WinINet: a direct connection (no proxy), the system's default time-outs, no
// cache, no cookies and no dialogs, so a check at start-up always sees the server's current text.
#include <windows.h>
#include <wininet.h>

#include <string>
#include <vector>

#include "platform/net/Http.h"

namespace net {

namespace {

// Owns one WinINet handle and closes it when it leaves scope. It cannot be copied, so a handle is
// never closed twice. In HttpGetText the request is declared after the session and so is closed
// first.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET h) : h_(h) {}
  ~InternetHandle() {
    if (h_) InternetCloseHandle(h_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return h_; }

 private:
  HINTERNET h_;
};

// GetLastError is read while the message is built, so Fail must be called straight after the
// failing call.
[[noreturn]] void Fail(const char* what) {
  throw EHttpError(0, std::string(what) + " (error " + std::to_string(GetLastError()) + ")");
}

// The prefix must be lowercase; only ASCII letters of s are folded.
bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = s[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A header of the answer as ASCII text; empty when the answer has none.
std::string QueryHeader(HINTERNET request, DWORD which) {
  DWORD size = 0;
  // The first query, with no buffer, only reports the needed size in bytes; the size stays 0 when
  // the answer lacks the header.
  HttpQueryInfoW(request, which, nullptr, &size, nullptr);
  if (size == 0) return {};
  // One spare element of room beyond the reported size.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
  if (!HttpQueryInfoW(request, which, buffer.data(), &size, nullptr)) return {};
  std::string out;
  // After the second query, size is the text's byte length without its terminator. Non-ASCII
  // characters become '?', which keeps the charset match intact.
  for (size_t i = 0; i < size / sizeof(wchar_t); ++i) {
    out += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
  }
  return out;
}

}  // namespace

std::u16string HttpGetText(std::u16string_view url) {
  if (!StartsWithNoCase(url, u"http://") && !StartsWithNoCase(url, u"https://")) {
    throw EHttpError(0, "not an http address");
  }
  // Each char16_t is copied into a 16-bit wchar_t on Windows, so the code units are unchanged.
  const std::wstring wideUrl(url.begin(), url.end());
  InternetHandle session(InternetOpenW(L"Veloro", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!session.get()) Fail("no internet session");
  InternetHandle request(InternetOpenUrlW(session.get(), wideUrl.c_str(), nullptr, 0,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                              INTERNET_FLAG_PRAGMA_NOCACHE |
                                              INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI,
                                          0));
  if (!request.get()) Fail("request failed");

  DWORD status = 0;
  DWORD size = sizeof(status);
  // HTTP_QUERY_FLAG_NUMBER makes the answer a DWORD written into status.
  if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                      &size, nullptr)) {
    Fail("no status");
  }
  // Outside 2xx the body is not read, and the status travels in the exception.
  if (status < 200 || status > 299) {
    throw EHttpError(static_cast<int>(status), "HTTP status " + std::to_string(status));
  }

  std::string body;
  char buffer[16384];
  while (true) {
    DWORD read = 0;
    if (!InternetReadFile(request.get(), buffer, sizeof(buffer), &read)) Fail("read failed");
    // A successful read of zero bytes marks the end of the body.
    if (read == 0) break;
    body.append(buffer, read);
  }
  // A connection that closes before the announced length is a failed transfer, not a body.
  DWORD length = 0;
  size = sizeof(length);
  // The check applies only when a Content-Length is present, so a response without one is accepted
  // as read. For example, a length of 5000 with 3000 bytes received throws.
  if (HttpQueryInfoW(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length,
                     &size, nullptr) &&
      body.size() < length) {
    throw EHttpError(0, "transfer cut short");
  }
  // A missing Content-Type gives an empty string, so the body is decoded as ISO-8859-1 unless it
  // starts with the byte order mark.
  return DecodeHttpBody(QueryHeader(request.get(), HTTP_QUERY_CONTENT_TYPE), body);
}

}  // namespace net
