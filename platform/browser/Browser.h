// The embedded web browser as the main window sees it: navigate, and a before-navigate event
// that may cancel a navigation and issue it again on the same page or frame.
// Portable: the Win32 host of the system's browser control (WebBrowser_win32.h) implements it,
// and tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace browser {

// A value that the browser hands over with a navigation: nothing, a number (flags), a text
// (target frame, headers) or bytes (post data).
using Variant = std::variant<std::monostate, int32_t, std::u16string, std::vector<uint8_t>>;

// The object that is about to navigate: the top-level page or one of its frames.
class WebFrame {
 public:
  virtual ~WebFrame() = default;
  // Starts a navigation of this page or frame. False when the browser refused it.
  virtual bool Navigate2(const std::u16string& url, const Variant& flags,
                         const Variant& targetFrameName, const Variant& postData,
                         const Variant& headers) = 0;
};

class WebBrowser;

// Raised on the UI thread before each navigation, of the page or of a frame. Setting Cancel
// stops the navigation; the other values may be passed on to Navigate2 as they are.
using BeforeNavigate2Event = std::function<void(WebBrowser* sender, WebFrame* pDisp, Variant& url,
                                                Variant& flags, Variant& targetFrameName,
                                                Variant& postData, Variant& headers, bool& cancel)>;

class WebBrowser {
 public:
  virtual ~WebBrowser() = default;

  // Navigates the top-level page to the address with its surrounding blanks removed; an empty
  // address does nothing. Does not wait for the page.
  void Go(const std::u16string& url);

  BeforeNavigate2Event OnBeforeNavigate2;

 protected:
  virtual void Navigate(const std::u16string& url) = 0;
};

// The address text of a navigation value (empty when it holds no text).
std::u16string VariantText(const Variant& v);
// Removes leading and trailing characters up to and including the space (control characters).
std::u16string Trim(const std::u16string& s);

}  // namespace browser
