/*
 * Navigates to a trimmed address, and reads the text out of a navigation value.
 */
#include "platform/browser/Browser.h"

namespace browser {

void WebBrowser::Go(const std::u16string& url) {
  std::u16string address = Trim(url);
  if (!address.empty()) Navigate(address);
}

std::u16string VariantText(const Variant& v) {
  if (const auto* s = std::get_if<std::u16string>(&v)) return *s;
  return {};
}

std::u16string Trim(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  // An all-blank input leaves b equal to e, so the result is empty.
  return s.substr(b, e - b);
}

}  // namespace browser
