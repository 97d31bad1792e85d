#include <windows.h>

#include "platform/sys/CodePage.h"

namespace sys {

std::string ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  int srcLen = static_cast<int>(text.size());
  // No best fit: a character the page lacks becomes '?', never a look-alike (a full-width
  // backslash must not turn into a path separator). UTF-8 as the ANSI page takes neither the
  // flag nor a default character.
  bool utf8 = GetACP() == CP_UTF8;
  DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* defaultChar = utf8 ? nullptr : "?";
  int n = WideCharToMultiByte(CP_ACP, flags, src, srcLen, nullptr, 0, defaultChar, nullptr);
  if (n <= 0) return std::string(text.size(), '?');
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, flags, src, srcLen, out.data(), n, defaultChar, nullptr);
  return out;
}

std::u16string FromAnsi(std::string_view text) {
  if (text.empty()) return {};
  int srcLen = static_cast<int>(text.size());
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), srcLen, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), srcLen, reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

}  // namespace sys
