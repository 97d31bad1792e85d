// The system's WebBrowser control hosted through COM in a child window of ours: the client site
// with its document-host settings (HostSettings.h), the in-place frame, and a sink for the
// control's events that raises OnBeforeNavigate2. UI thread only; OLE must be initialised on it.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <memory>

#include "platform/browser/Browser.h"

struct IWebBrowser2;

namespace browser {

class Win32WebBrowser : public WebBrowser {
 public:
  // Creates the host window as a child of parent and activates the control in it. Null when
  // the control cannot be created.
  static std::unique_ptr<Win32WebBrowser> Create(HWND parent);
  ~Win32WebBrowser() override;
  Win32WebBrowser(const Win32WebBrowser&) = delete;
  Win32WebBrowser& operator=(const Win32WebBrowser&) = delete;

  HWND Window() const { return hwnd_; }
  IWebBrowser2* Control() const;

  // The sink of the control's events, with a reference for the caller (for tests that raise an
  // event as the control does).
  IDispatch* EventSink() const;

  struct Impl;

 protected:
  void Navigate(const std::u16string& url) override;

 private:
  Win32WebBrowser() = default;
  friend struct Impl;
  HWND hwnd_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

// Converts between the browser's VARIANT values and ours (by-reference values are followed).
Variant FromVariant(const VARIANT* v);
// The caller clears the result with VariantClear.
VARIANT ToVariant(const Variant& v);

}  // namespace browser
