// An idle player wakes up for nothing: once started and settled (window made, update check
// ended, nothing playing, nothing moving) it runs no timer. The cover flow's picture timer runs
// only while a picture near the visible part waits to be decoded or a far one is held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "platform/bass/fake/FakeBass.h"
#include "platform/net/HttpFake.h"
#include "platform/sys/FileVersionStandIn.h"
#include "platform/vcl/ManualLoop.h"
#include "player/CoverPictures.h"
#include "player/untMain.h"
#include "tests/player/PlayerFakes.h"

namespace {

const std::u16string kManifest =
    u"<vlmain><ver value=\"1001\"/><newfile value=\"http://up/vl.exe\"/>"
    u"<host value=\"http://site/\"/><murl value=\"http://site/music/\"/></vlmain>";

class IdlePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    fakebass::Reset();
    scene::SetImageDecoder(fakes::DecodePngSize);
    sys::standin::SetFileVersion(host.ExeName(), sys::TFileVersion{1, 0, 0, 1});
    net::fake::SetHttpHandler([](std::u16string_view) { return kManifest; });
    form = std::make_unique<TVlMain>(&host, &web);
    VlMain = form.get();
  }
  void TearDown() override {
    if (form && MainAudioEngine) form->FormDestroy(form.get());
    form.reset();
    VlMain = nullptr;
    scene::SetImageDecoder(nullptr);
    net::fake::SetHttpHandler(nullptr);
    sys::standin::ClearFileVersions();
  }

  vcl::ManualLoop loop;
  fakes::Host host;
  fakes::Browser web;
  std::unique_ptr<TVlMain> form;
};

TEST_F(IdlePlayer, RunsNoTimerOnceSettled) {
  IsOnline = false;
  form->FormCreate(form.get());
  ASSERT_TRUE(loop.PumpUntil([] { return IsOnline; }));
  loop.Advance(5000);  // whatever the start moves has ended
  EXPECT_EQ(loop.Timers(), 0u);
  const uint64_t ticks = loop.TimerTicks();
  loop.Advance(60000);
  EXPECT_EQ(loop.TimerTicks(), ticks);
}

// A horizontal list of covers in a scene, as the cover flow lays them out.
class CoverTimer : public ::testing::Test {
 protected:
  static constexpr int kCovers = 20;

  void SetUp() override {
    scene::SetImageDecoder(Decode);
    scene.SetSize(836, 619);
    scene::TdxGUIObjectLayer* layer = scene.AddLayer();
    layer->SetWidth(836);
    layer->SetHeight(619);
    auto* root = new scene::TvxLayout();
    layer->SetRoot(root);
    list = new scene::TvxHorzListBox();
    list->SetParent(root);
    list->SetBounds(0, 0, 836, 300);
    pictures = std::make_unique<TCoverPictures>(list);
    for (int i = 0; i < kCovers; ++i) {
      auto* item = new scene::TvxListBoxItem();
      item->SetParent(list);
      item->SetWidth(256);
      auto* image = new scene::TvxImage();
      image->SetParent(item);
      image->SetAlign(scene::vaClient);
      pictures->Register(image);
      images.push_back(image);
    }
    file = (std::filesystem::temp_directory_path() /
            ("vl-idle-cover-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed())))
               .string();
    std::ofstream(file, std::ios::binary) << "PIC";
  }
  void TearDown() override {
    pictures.reset();
    std::filesystem::remove(file);
    scene::SetImageDecoder(nullptr);
  }

  static bool Decode(const uint8_t*, size_t size, scene::DecodedImage* out) {
    if (size != 3) return false;
    out->Width = 4;
    out->Height = 4;
    out->Pixels.assign(16, 0xFF336699u);
    return true;
  }
  void DownloadAll() {
    const std::u16string name(file.begin(), file.end());
    for (scene::TvxImage* image : images) pictures->Downloaded(&image->Bitmap(), name);
  }

  vcl::ManualLoop loop;
  scene::TdxScene scene;
  scene::TvxListBox* list = nullptr;
  std::unique_ptr<TCoverPictures> pictures;
  std::vector<scene::TvxImage*> images;
  std::string file;
};

TEST_F(CoverTimer, RunsOnlyWhileAPictureWaits) {
  // Covers whose pictures are still downloading: a scroll finds nothing to decode.
  list->SetScrollPosition(list->MaxScroll());
  list->SetScrollPosition(0);
  EXPECT_EQ(loop.Timers(), 0u);

  // Downloads that end load the near pictures at once; the far ones wait for a scroll.
  DownloadAll();
  const int nearStart = pictures->Loaded();
  EXPECT_GT(nearStart, 0);
  EXPECT_LT(nearStart, kCovers);
  EXPECT_FALSE(pictures->HasWork());
  EXPECT_EQ(loop.Timers(), 0u);

  // A scroll within the margin changes nothing held: no timer.
  list->SetScrollPosition(10);
  EXPECT_EQ(loop.Timers(), 0u);

  // Scrolled to the end: the timer swaps the pictures, then stops.
  list->SetScrollPosition(list->MaxScroll());
  EXPECT_TRUE(pictures->HasWork());
  EXPECT_EQ(loop.Timers(), 1u);
  loop.Advance(TCoverPictures::kInterval);
  EXPECT_FALSE(images.front()->Bitmap().IsEmpty() && images.back()->Bitmap().IsEmpty());
  EXPECT_TRUE(images.front()->Bitmap().IsEmpty());
  EXPECT_FALSE(images.back()->Bitmap().IsEmpty());
  EXPECT_FALSE(pictures->HasWork());
  EXPECT_EQ(loop.Timers(), 0u);
  const uint64_t ticks = loop.TimerTicks();
  loop.Advance(10000);
  EXPECT_EQ(loop.TimerTicks(), ticks);

  // A cover whose picture is not a picture is not tried again: no work is left behind by it.
  std::ofstream(file, std::ios::binary) << "not a picture";
  list->SetScrollPosition(0);
  loop.Advance(TCoverPictures::kInterval);
  EXPECT_EQ(loop.Timers(), 0u);
}

}  // namespace
