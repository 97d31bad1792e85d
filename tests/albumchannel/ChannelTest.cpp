// The main window's album channel on the in-memory block: opening and clearing it at start, the
// start that cannot map it, the message's effect on the window, and closing it at shut-down.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "audio/AudioEngine.h"
#include "platform/bass/fake/FakeBass.h"
#include "platform/sys/FileMapping.h"
#include "platform/vcl/ManualLoop.h"
#include "player/mapshare.h"
#include "player/untMain.h"
#include "tests/player/PlayerFakes.h"

namespace {

class ClosingHost : public fakes::Host {
 public:
  void Close() override { ++Closes; }
  int Closes = 0;
};

// The outside writer's side: its own handle and view of the block.
struct Writer {
  explicit Writer(uint32_t size = sizeof(TShareData)) {
    handle = sys::CreateMapping(kShareDataName, size);
    view = sys::MapView(handle).Address;
  }
  ~Writer() {
    sys::UnmapView(view);
    sys::CloseMapping(handle);
  }
  TShareData* Block() { return static_cast<TShareData*>(view); }
  sys::MappingHandle handle;
  void* view;
};

bool AllZero(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

class AlbumChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    fakebass::Reset();
    sys::fakemap::Reset();
    scene::SetImageDecoder(fakes::DecodePngSize);
    form = std::make_unique<TVlMain>(&host, &web);
  }
  void TearDown() override {
    form->FormDestroy(form.get());
    form.reset();
    scene::SetImageDecoder(nullptr);
    sys::fakemap::Reset();
  }

  intptr_t Send(intptr_t lParam) {
    TMessage m{WM_SHAREDATA, 0, lParam, 0};
    form->WMShareData(m);
    return m.Result;
  }

  bool PlayerViewShown() const { return !form->pnlWeb.Visible; }

  vcl::ManualLoop loop;
  ClosingHost host;
  fakes::Browser web;
  std::unique_ptr<TVlMain> form;
};

TEST_F(AlbumChannel, StartClearsACommandTheWriterLeftInTheBlock) {
  Writer writer;
  writer.Block()->Command = 2;
  writer.Block()->AlbumId = 9;
  writer.Block()->AlbumTitle[0] = u'x';
  writer.Block()->Reserved2[1] = 0xFF;
  form->FormCreate(form.get());
  ASSERT_NE(ShareData, nullptr);
  EXPECT_NE(ShareMapHandle, 0u);
  EXPECT_TRUE(AllZero(writer.view, sizeof(TShareData)));
  EXPECT_EQ(host.Closes, 0);
  // The cleared block reads as command 0: the message finds nothing to do.
  EXPECT_EQ(Send(1), 0);
  EXPECT_FALSE(PlayerViewShown());
}

TEST_F(AlbumChannel, StartCreatesTheBlockWhenNoWriterHasOne) {
  form->FormCreate(form.get());
  ASSERT_NE(ShareData, nullptr);
  EXPECT_TRUE(sys::fakemap::Exists(kShareDataName));
  EXPECT_TRUE(AllZero(ShareData, sizeof(TShareData)));
  EXPECT_NE(MainAudioEngine.load(), nullptr);
}

TEST_F(AlbumChannel, ABlockThatCannotBeMappedClosesTheWindowAndStopsTheStart) {
  struct Case {
    const char* what;
    bool failOpen, failCreate, failMap;
    uint32_t writerSize;  // 0: no writer holds a block
  } cases[] = {
      {"neither opened nor created", true, true, false, 0},
      {"created but not mapped", false, false, true, 0},
      {"the writer's block not mapped", false, false, true, sizeof(TShareData)},
      {"the writer's block too small", false, false, false, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sys::fakemap::Reset();
    fakebass::Reset();
    std::unique_ptr<Writer> writer;
    if (c.writerSize) {
      writer = std::make_unique<Writer>(c.writerSize);
      memset(writer->view, 0x5A, c.writerSize);
    }
    sys::fakemap::Fail() = {c.failOpen, c.failCreate, c.failMap};
    ClosingHost closing;
    fakes::Browser browser;
    TVlMain window(&closing, &browser);
    window.FormCreate(&window);
    EXPECT_EQ(closing.Closes, 1);
    EXPECT_EQ(ShareData, nullptr);
    EXPECT_EQ(ShareMapHandle, 0u);
    // No later step ran: no engine, no button images, the web view not set up.
    EXPECT_EQ(MainAudioEngine.load(), nullptr);
    EXPECT_TRUE(fakebass::Calls("BASS_Init").empty());
    EXPECT_TRUE(closing.Reads.empty());
    // Only the writer's own handle and view are left, its block untouched.
    EXPECT_EQ(sys::fakemap::OpenHandles(), writer ? 1u : 0u);
    if (writer) {
      EXPECT_EQ(static_cast<uint8_t*>(writer->view)[c.writerSize - 1], 0x5A);
    }
    sys::fakemap::Fail() = {};
    window.FormDestroy(&window);
  }
}

TEST_F(AlbumChannel, PlayShowsThePlayerViewAddOnlyLeavesTheViewAlone) {
  Writer writer;
  form->FormCreate(form.get());
  ASSERT_FALSE(PlayerViewShown());

  writer.Block()->Command = 22;
  writer.Block()->AlbumId = 1;
  EXPECT_EQ(Send(1), 0);
  EXPECT_FALSE(PlayerViewShown());

  writer.Block()->Command = 2;
  for (intptr_t lParam : {0, 2}) {
    EXPECT_EQ(Send(lParam), 0);
    EXPECT_FALSE(PlayerViewShown());
  }
  EXPECT_EQ(Send(1), 0);
  EXPECT_TRUE(PlayerViewShown());
  // The handler leaves the block as the writer wrote it.
  EXPECT_EQ(writer.Block()->Command, 2);
}

TEST_F(AlbumChannel, ShutDownReleasesTheBlockAndLaterMessagesFindNone) {
  Writer writer;
  form->FormCreate(form.get());
  EXPECT_EQ(sys::fakemap::OpenHandles(), 2u);
  EXPECT_EQ(sys::fakemap::MappedViews(), 2u);
  form->FormDestroy(form.get());
  EXPECT_EQ(ShareData, nullptr);
  EXPECT_EQ(ShareMapHandle, 0u);
  EXPECT_EQ(sys::fakemap::OpenHandles(), 1u);
  EXPECT_EQ(sys::fakemap::MappedViews(), 1u);
  writer.Block()->Command = 2;
  EXPECT_EQ(Send(1), 0);
  EXPECT_FALSE(PlayerViewShown());
  // A second shut-down finds nothing left to close.
  form->CloseShareMem();
  EXPECT_EQ(sys::fakemap::OpenHandles(), 1u);
}

}  // namespace
