// The real update window under wine64: it appears, its bar follows a download from a loopback
// server, and the downloaded setup program runs only when it carries the configured signer's
// signature under the test root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Win32Loop.h"
#include "tests/update/WinTestSupport.h"
#include "tools/loopback-http/LoopbackHttp.h"
#include "update/untUpdate_win32.h"

namespace {

using namespace updatetest;

class UpdateWindowWin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TrustTestRoot()); }
  // The window downloads into the system's temp folder: here one whose name holds spaces.
  void SetUp() override {
    temp = SpacedFolder(L"vl update window");
    std::u16string dir = temp.substr(0, temp.size() - 1);
    SetEnvironmentVariableW(L"TMP", W(dir));
    SetEnvironmentVariableW(L"TEMP", W(dir));
  }

  // Serves the fixture as the setup program and runs the window modally until it closes, or
  // until it has failed (then the test closes it). Samples what the window showed meanwhile.
  void Run(const char* fixture) {
    std::vector<uint8_t> bytes = ReadAll(Fixture(fixture));
    ASSERT_FALSE(bytes.empty());
    loopback::Route route;
    route.contentType = "application/octet-stream";
    route.body.assign(bytes.begin(), bytes.end());
    route.chunk = 2048;
    // Slow enough that the bar is seen between the first and the last report.
    route.chunkDelayMs = 20;
    server.Set("/vlup/setup.exe", route);
    std::string url = server.Url("/vlup/setup.exe");

    window = std::make_unique<TfrmUpdateWindow>(nullptr, std::u16string(url.begin(), url.end()));
    file = window->Form().Filename();
    DeleteFileW(W(file + u".ran"));
    int timer = loop.StartTimer(20, [this] {
      shown = shown || IsWindowVisible(window->Handle());
      float v = window->Form().ProgressBar1->Value();
      if (values.empty() || values.back() != v) values.push_back(v);
      if (window->Form().Failed()) window->Form().Close();
    });
    int watchdog = loop.StartTimer(60000, [this] { window->Form().Close(); });
    modalResult = window->ShowModal();
    loop.StopTimer(timer);
    loop.StopTimer(watchdog);
  }

  vcl::Win32Loop loop;
  loopback::Server server;
  std::u16string temp;
  std::u16string file;
  std::unique_ptr<TfrmUpdateWindow> window;
  bool shown = false;
  std::vector<float> values;
  int modalResult = -1;
};

TEST_F(UpdateWindowWin, SignedSetupIsDownloadedVerifiedAndStarted) {
  Run("setup-signed.exe");
  EXPECT_EQ(modalResult, 1);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(window->Form().Failed());
  EXPECT_EQ(window->Form().ProgressBar1->Value(), 100);
  EXPECT_GE(values.size(), 2u) << "the bar did not follow the download";
  EXPECT_FALSE(window->Form().Image1->Bitmap().IsEmpty());
  EXPECT_EQ(file.substr(0, temp.size()), temp);
  EXPECT_NE(file.find(u' '), std::u16string::npos);
  ASSERT_TRUE(WaitForFile(file + u".ran", 20000));
  std::vector<uint8_t> ran = ReadAll(file + u".ran");
  std::u16string cmd(reinterpret_cast<const char16_t*>(ran.data()), ran.size() / 2);
  EXPECT_EQ(cmd, u"\"" + file + u"\" /SILENT");
  window.reset();
}

TEST_F(UpdateWindowWin, RefusedSetupsAreNotStarted) {
  for (const char* fixture :
       {"setup-unsigned.exe", "setup-tampered.exe", "setup-other.exe", "setup-untrusted.exe"}) {
    SCOPED_TRACE(fixture);
    values.clear();
    Run(fixture);
    EXPECT_TRUE(window->Form().Failed());
    EXPECT_EQ(window->Form().Text1->Text(), TfrmUpdate::kFailedText);
    EXPECT_EQ(window->Form().ProgressBar1->Value(), 100);
    Sleep(1000);
    EXPECT_FALSE(Exists(file + u".ran"));
    window.reset();
  }
}

TEST_F(UpdateWindowWin, DownloadErrorSaysSoAndCanBeClosed) {
  loopback::Route missing;
  missing.status = 404;
  missing.body = "not here";
  server.Set("/vlup/missing.exe", missing);
  std::string url = server.Url("/vlup/missing.exe");
  TfrmUpdateWindow w(nullptr, std::u16string(url.begin(), url.end()));
  int timer = loop.StartTimer(20, [&] {
    if (w.Form().Failed()) w.Form().Close();
  });
  EXPECT_EQ(w.ShowModal(), 1);
  loop.StopTimer(timer);
  EXPECT_TRUE(w.Form().Failed());
  EXPECT_FALSE(Exists(w.Form().Filename() + u".ran"));
}

// While the update window runs modally, other windows of the program (the hidden main window)
// go on handling their messages; the panel drags the window.
int received = 0;

LRESULT CALLBACK CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1717) ++received;
  return DefWindowProcW(h, m, w, l);
}

TEST_F(UpdateWindowWin, ModalRunServesOtherWindowsAndThePanelDrags) {
  received = 0;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &CountingProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VlHiddenMainTest";
  RegisterClassW(&wc);
  HWND hidden = CreateWindowExW(0, L"VlHiddenMainTest", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(hidden);

  loopback::Route slow;
  slow.contentType = "application/octet-stream";
  slow.body.assign(100000, 'x');
  slow.stallAfter = 50000;
  server.Set("/vlup/slow.exe", slow);
  std::string url = server.Url("/vlup/slow.exe");
  TfrmUpdateWindow w(nullptr, std::u16string(url.begin(), url.end()));

  RECT before{}, after{};
  bool dragged = false;
  int step = 0;
  int timer = loop.StartTimer(50, [&] {
    HWND h = w.Handle();
    switch (step++) {
      case 2:
        PostMessageW(hidden, WM_USER + 1717, 0, 1);
        break;
      case 4: {
        GetWindowRect(h, &before);
        // On the panel, where no control takes the press.
        SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 40));
        SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(230, 60));
        SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(230, 60));
        GetWindowRect(h, &after);
        dragged = true;
        break;
      }
      case 6:
        w.Form().Close();
        break;
    }
  });
  EXPECT_EQ(w.ShowModal(), 1);
  loop.StopTimer(timer);
  EXPECT_EQ(received, 1);
  ASSERT_TRUE(dragged);
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
  EXPECT_FALSE(w.Form().Failed());
  DestroyWindow(hidden);
}

}  // namespace
