// The album channel on the real system: the named block opened and cleared by the main window,
// message 2741 through the window's own procedure (also sent from another thread), and the start
// that cannot map the block.
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "audio/AudioEngine.h"
#include "platform/vcl/ManualLoop.h"
#include "player/mapshare.h"
#include "player/untMain.h"
#include "player/untMain_win32.h"

namespace {

const wchar_t* Name() {
  return reinterpret_cast<const wchar_t*>(kShareDataName);
}

struct Ole {
  Ole() { OleInitialize(nullptr); }
  ~Ole() { OleUninitialize(); }
};

// The outside writer: its own handle and view of the block.
struct Writer {
  Writer() {
    handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                sizeof(TShareData), Name());
    block =
        handle ? static_cast<TShareData*>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
  }
  ~Writer() {
    if (block) UnmapViewOfFile(block);
    if (handle) CloseHandle(handle);
  }
  HANDLE handle;
  TShareData* block;
};

bool AllZero(const TShareData* b) {
  auto* p = reinterpret_cast<const uint8_t*>(b);
  for (size_t i = 0; i < sizeof(TShareData); ++i)
    if (p[i]) return false;
  return true;
}

TEST(AlbumChannelWin, TheWindowClearsTheBlockAndHandlesMessage2741) {
  Ole ole;
  vcl::ManualLoop loop;
  Writer writer;
  ASSERT_NE(writer.block, nullptr);
  writer.block->Command = 2;
  writer.block->AlbumId = 77;
  writer.block->SongList[10000] = u'x';

  TVlMainWindow window;
  ASSERT_TRUE(window.Created());
  EXPECT_FALSE(window.Closed());
  ASSERT_NE(VlMain, nullptr);
  // Cleared, and seen so through the writer's own view.
  EXPECT_TRUE(AllZero(writer.block));
  EXPECT_NE(MainAudioEngine.load(), nullptr);
  HWND hwnd = window.Window();
  EXPECT_EQ(SendMessageW(hwnd, 2741, 0, 1), 0);
  EXPECT_TRUE(VlMain->pnlWeb.Visible);

  writer.block->Command = 2;
  for (LPARAM lp : {0, 2}) {
    EXPECT_EQ(SendMessageW(hwnd, 2741, 0, lp), 0);
    EXPECT_TRUE(VlMain->pnlWeb.Visible) << "LParam " << lp;
  }
  // Sent from another thread, the message is handled when the window's thread takes messages.
  std::atomic<bool> done{false};
  LRESULT result = -1;
  std::thread other([&] {
    result = SendMessageW(hwnd, 2741, 0, 1);
    done = true;
  });
  while (!done) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(1);
  }
  other.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(VlMain->pnlWeb.Visible);
  EXPECT_EQ(writer.block->Command, 2);
}

TEST(AlbumChannelWin, ABlockNameTakenByAnotherKindOfObjectClosesTheWindowUnshown) {
  Ole ole;
  vcl::ManualLoop loop;
  // A mutex holds the name: the block can be neither opened nor created.
  HANDLE squatter = CreateMutexW(nullptr, FALSE, Name());
  ASSERT_NE(squatter, nullptr);
  ASSERT_EQ(OpenFileMappingW(FILE_MAP_WRITE, FALSE, Name()), nullptr);
  {
    TVlMainWindow window;
    ASSERT_TRUE(window.Created());
    EXPECT_TRUE(window.Closed());
    EXPECT_FALSE(IsWindowVisible(window.Window()));
    EXPECT_EQ(ShareData, nullptr);
    EXPECT_EQ(ShareMapHandle, 0u);
    // FormCreate stopped after the block: no engine was made.
    EXPECT_EQ(MainAudioEngine.load(), nullptr);
    EXPECT_TRUE(loop.Terminated());
    // A message now finds no block and does nothing.
    EXPECT_EQ(SendMessageW(window.Window(), 2741, 0, 1), 0);
  }
  CloseHandle(squatter);
}

}  // namespace
