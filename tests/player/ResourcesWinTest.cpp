// The program's own resources and named objects under Windows: button pictures found by name in
// any letter case and decoded as PNG, the running marker's wait, and the main window's
// notification-area icon.
#include <gtest/gtest.h>
#include <ole2.h>
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/scene/win32/Graphics.h"
#include "platform/vcl/ManualLoop.h"
#include "player/untMain.h"
#include "player/untMain_win32.h"

namespace {

// Run as the other process of the marker test: holds the running marker until told to stop, and
// ends before any test runs.
struct MarkerHolder {
  MarkerHolder() {
    wchar_t tag[64];
    if (!GetEnvironmentVariableW(L"VL_TEST_HOLD_MARKER", tag, 64)) return;
    HANDLE m = CreateMutexW(nullptr, TRUE, L"Nivo-05984A45-C5D3-41DA-B107-20992605B56F");
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, (std::wstring(tag) + L"-held").c_str());
    HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, (std::wstring(tag) + L"-done").c_str());
    if (held) SetEvent(held);
    if (done) WaitForSingleObject(done, 20000);
    ReleaseMutex(m);
    ExitProcess(0);
  }
} holder;

TEST(ProgramResources, ButtonPicturesDecodeAtTheirSizes) {
  scene::win32::StartGraphics();
  struct Picture {
    const char16_t* name;
    int size;
  };
  const Picture pictures[] = {
      {u"play", 256},     {u"pause", 256},  {u"Next2", 256},   {u"Last2", 256}, {u"soundon", 256},
      {u"soundoff", 256}, {u"vdes", 256},   {u"vinc", 256},    {u"home2", 128}, {u"playlist2", 128},
      {u"Menu2", 128},    {u"Tools2", 128}, {u"larrows", 256}, {u"PLAY", 256},  {u"next2", 256}};
  for (const Picture& p : pictures) {
    std::vector<uint8_t> png = ReadProgramResource(p.name);
    ASSERT_GT(png.size(), 8u);
    scene::TvxBitmap bmp;
    bmp.LoadFromStream(png.data(), png.size());
    EXPECT_EQ(bmp.Width(), p.size);
    EXPECT_EQ(bmp.Height(), p.size);
    // A transparent corner, and a picture in it.
    EXPECT_EQ(bmp.Pixels()[0] >> 24, 0u);
    uint32_t maxAlpha = 0;
    for (int i = 0; i < p.size * p.size; ++i) maxAlpha = std::max(maxAlpha, bmp.Pixels()[i] >> 24);
    EXPECT_EQ(maxAlpha, 0xFFu);
  }
}

TEST(ProgramResources, MissingNameThrows) {
  EXPECT_THROW(ReadProgramResource(u"nosuchpicture"), std::runtime_error);
}

TEST(ProgramResources, CarriesIconAndFileVersion) {
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"), nullptr);
  HRSRC version = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));
  EXPECT_NE(version, nullptr);
}

class RunMarker : public ::testing::Test {
 protected:
  void TearDown() override {
    if (RunMutex) FreeRunMutex();
    RunMutex = 0;
  }
};

TEST_F(RunMarker, FreeMarkerIsOwnedAtOnce) {
  DWORD t0 = GetTickCount();
  CreateRunMutex();
  EXPECT_LT(GetTickCount() - t0, 80u);
  ASSERT_NE(RunMutex, 0u);
  // Owned: another thread cannot take it.
  HANDLE h = reinterpret_cast<HANDLE>(RunMutex);
  DWORD other = 0;
  std::thread([&] { other = WaitForSingleObject(h, 0); }).join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(RunMarker, MarkerHeldByAnotherProcessDelaysStartByAboutOneHundredMilliseconds) {
  const std::wstring tag = L"VlMarkerTest-" + std::to_wstring(GetCurrentProcessId());
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, (tag + L"-held").c_str());
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, (tag + L"-done").c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --gtest_filter=-*";
  SetEnvironmentVariableW(L"VL_TEST_HOLD_MARKER", tag.c_str());
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessW(self, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(L"VL_TEST_HOLD_MARKER", nullptr);
  ASSERT_TRUE(started);
  ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0);

  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&a);
  CreateRunMutex();
  QueryPerformanceCounter(&b);
  double ms = 1000.0 * (b.QuadPart - a.QuadPart) / f.QuadPart;
  EXPECT_GE(ms, 90.0);
  EXPECT_LT(ms, 1000.0);
  // The window keeps the handle without owning the mutex.
  ASSERT_NE(RunMutex, 0u);
  EXPECT_FALSE(ReleaseMutex(reinterpret_cast<HANDLE>(RunMutex)));
  FreeRunMutex();
  EXPECT_FALSE(GetHandleInformation(reinterpret_cast<HANDLE>(RunMutex), nullptr));
  RunMutex = 0;

  SetEvent(done);
  WaitForSingleObject(pi.hProcess, 20000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  CloseHandle(held);
  CloseHandle(done);
}

TEST_F(RunMarker, AbandonedMarkerIsTakenOver) {
  std::thread([] {
    CreateMutexW(nullptr, TRUE, reinterpret_cast<const wchar_t*>(kRunMarkerName));
  }).join();  // the thread ends owning it: the mutex is abandoned (its handle stays open)
  DWORD t0 = GetTickCount();
  CreateRunMutex();
  EXPECT_LT(GetTickCount() - t0, 80u);
  HANDLE h = reinterpret_cast<HANDLE>(RunMutex);
  DWORD other = 0;
  std::thread([&] { other = WaitForSingleObject(h, 0); }).join();
  EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
}

// The notification-area icon comes back when the task bar is made again (the shell lost it).
TEST(MainWindowTray, IconComesBackWhenTheTaskBarIsMadeAgain) {
  struct Ole {
    Ole() { OleInitialize(nullptr); }
    ~Ole() { OleUninitialize(); }
  } ole;
  vcl::ManualLoop loop;
  TVlMainWindow window;
  ASSERT_TRUE(window.Created());
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = window.Window();
  nid.uID = 1;
  if (!Shell_NotifyIconW(NIM_MODIFY, &nid)) GTEST_SKIP() << "no notification area here";
  // The task bar goes, and with it our icon.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &nid));
  SendMessageW(window.Window(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
}

}  // namespace
