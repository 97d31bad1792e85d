// The program's own resources and named objects under Windows: button pictures found by name in
// any letter case and decoded as PNG, and the running marker's wait.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/scene/win32/Graphics.h"
#include "player/untMain.h"
#include "player/untMain_win32.h"

namespace {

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

TEST_F(RunMarker, HeldMarkerDelaysStartByAboutOneHundredMilliseconds) {
  HANDLE held = CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t*>(kRunMarkerName));
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    WaitForSingleObject(held, INFINITE);
    SetEvent(taken);
    WaitForSingleObject(done, INFINITE);
    ReleaseMutex(held);
  });
  WaitForSingleObject(taken, INFINITE);
  LARGE_INTEGER f, a, b;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&a);
  CreateRunMutex();
  QueryPerformanceCounter(&b);
  double ms = 1000.0 * (b.QuadPart - a.QuadPart) / f.QuadPart;
  EXPECT_GE(ms, 90.0);
  EXPECT_LT(ms, 1000.0);
  EXPECT_NE(RunMutex, 0u);  // kept without owning it
  SetEvent(done);
  holder.join();
  FreeRunMutex();  // releasing a mutex it does not own only fails; the handle is closed
  EXPECT_EQ(GetHandleInformation(reinterpret_cast<HANDLE>(RunMutex), nullptr), FALSE);
  RunMutex = 0;
  CloseHandle(held);
  CloseHandle(taken);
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

}  // namespace
