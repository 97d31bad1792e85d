// The key-downs that reach the embedded browser control's own window, for the tests that check
// which keys the host lets through to it.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace innerkeys {

class Recorder {
 public:
  explicit Recorder(HWND browserWindow) {
    EnumChildWindows(browserWindow, First, reinterpret_cast<LPARAM>(&inner_));
    if (!inner_) return;
    Keys().clear();
    Old() = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(inner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)));
  }
  ~Recorder() {
    if (inner_) SetWindowLongPtrW(inner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Old()));
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // False when the control made no window of its own.
  bool Hooked() const { return inner_ != nullptr; }

  // Posts a key-down with Ctrl held or not to the control's window, then lets `pump` run.
  void Press(bool ctrl, WPARAM key, const std::function<void()>& pump) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[VK_SHIFT] = keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    PostMessageW(inner_, WM_KEYDOWN, key, 1);
    pump();
  }

  static std::vector<WPARAM>& Keys() {
    static std::vector<WPARAM> keys;
    return keys;
  }

 private:
  static WNDPROC& Old() {
    static WNDPROC proc = nullptr;
    return proc;
  }
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_KEYDOWN) Keys().push_back(w);
    return CallWindowProcW(Old(), h, m, w, l);
  }
  static BOOL CALLBACK First(HWND h, LPARAM out) {
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
  }

  HWND inner_ = nullptr;
};

}  // namespace innerkeys
