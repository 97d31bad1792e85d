// The program's message loop gives keyboard messages to a filter before it dispatches them, and
// the browser host uses it (rather than a message hook) when it lives on such a loop.
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <cwctype>
#include <vector>

#include "platform/browser/WebBrowser_win32.h"
#include "platform/vcl/Win32Loop.h"
#include "tests/player/InnerKeys.h"

namespace {

std::vector<UINT> gSeen;  // key-downs and WM_USER that reached the window, in order
std::vector<WPARAM> gKeys;
std::vector<WPARAM> gChars;

LRESULT CALLBACK Record(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN || m == WM_USER) gSeen.push_back(m);
  if (m == WM_KEYDOWN) gKeys.push_back(w);
  if (m == WM_CHAR) gChars.push_back(w);
  return DefWindowProcW(h, m, w, l);
}

HWND RecordingWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Record;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KeyFilterTestWindow";
  RegisterClassW(&wc);
  return CreateWindowW(L"KeyFilterTestWindow", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                       nullptr, wc.hInstance, nullptr);
}

TEST(KeyFilter, SwallowedKeysAreNeitherTranslatedNorDispatchedAndOnlyKeysAreAsked) {
  vcl::Win32Loop loop;
  EXPECT_EQ(vcl::Win32Loop::OfThisThread(), &loop);
  HWND w = RecordingWindow();
  ASSERT_NE(w, nullptr);
  std::vector<UINT> asked;
  loop.SetKeyFilter([&](MSG& m) {
    asked.push_back(m.message);
    return m.message == WM_KEYDOWN && m.wParam == 'N';
  });
  gSeen.clear();
  gKeys.clear();
  gChars.clear();
  PostMessageW(w, WM_KEYDOWN, 'N', 1);  // swallowed: no character is made from it either
  PostMessageW(w, WM_USER, 0, 0);       // not a key: not asked
  PostMessageW(w, WM_KEYDOWN, 'O', 1);
  loop.ProcessMessages();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], UINT(WM_KEYDOWN));
  EXPECT_EQ(asked[1], UINT(WM_KEYDOWN));
  for (UINT m : asked) EXPECT_TRUE(m >= WM_KEYFIRST && m <= WM_KEYLAST) << m;
  EXPECT_EQ(gSeen, (std::vector<UINT>{WM_USER, WM_KEYDOWN}));
  EXPECT_EQ(gKeys, std::vector<WPARAM>{'O'});
  for (WPARAM c : gChars) EXPECT_NE(towlower(static_cast<wint_t>(c)), L'n');

  // Without a filter every message is dispatched.
  loop.SetKeyFilter({});
  gKeys.clear();
  PostMessageW(w, WM_KEYDOWN, 'N', 1);
  loop.ProcessMessages();
  EXPECT_EQ(gKeys, std::vector<WPARAM>{'N'});
  DestroyWindow(w);
}

TEST(KeyFilter, TheBrowserOnTheProgramsLoopStillNeverGetsCtrlN) {
  OleInitialize(nullptr);
  {
    vcl::Win32Loop loop;
    HWND top = RecordingWindow();
    auto web = browser::Win32WebBrowser::Create(top);
    ASSERT_NE(web, nullptr) << "the WebBrowser control cannot be created";
    web->Go(u"about:blank");
    auto pumpFor = [&](DWORD ms) {
      const DWORD start = GetTickCount();
      while (GetTickCount() - start < ms) {
        loop.ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      }
    };
    pumpFor(300);
    {
      innerkeys::Recorder inner(web->Window());
      if (!inner.Hooked()) GTEST_SKIP() << "the control made no window of its own";
      const auto pump = [&] { pumpFor(100); };
      inner.Press(true, 'N', pump);
      inner.Press(false, 'N', pump);
      inner.Press(false, 0, pump);
      EXPECT_EQ(innerkeys::Recorder::Keys(), (std::vector<WPARAM>{'N', 0}));
    }
    web.reset();
    // The browser has let go of the loop: keys are dispatched as they come.
    gKeys.clear();
    PostMessageW(top, WM_KEYDOWN, 'N', 1);
    loop.ProcessMessages();
    EXPECT_EQ(gKeys, std::vector<WPARAM>{'N'});
    DestroyWindow(top);
  }
  OleUninitialize();
}

}  // namespace
