// The album page's rows drawn by the Windows rasteriser: after another album's fill, the frame
// drawn from the fill's damage, with new titles drawn into the bitmaps the old rows left, equals
// a frame drawn whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/scene/compose/SceneRenderer.h"
#include "platform/scene/win32/GdiRasterizer.h"
#include "platform/scene/win32/Graphics.h"
#include "platform/vcl/ManualLoop.h"
#include "player/untMain.h"
#include "player/untMain_win32.h"

namespace {

using scene::compose::FrameStats;
using scene::compose::SceneRenderer;
using scene::compose::Surface;

// The program's own resources; no window.
class Host : public TVlMainHost {
 public:
  uintptr_t Handle() override { return 0; }
  std::u16string ExeName() override { return u"vlapp.exe"; }
  std::vector<uint8_t> ReadResource(const std::u16string& name) override {
    return ReadProgramResource(name);
  }
  void ControlsChanged() override {}
};

// Twenty songs whose titles start with the given word.
std::u16string Album(const std::u16string& word) {
  std::u16string text;
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    if (i > 1) text += u',';
    text += u"/s" + std::u16string(n.begin(), n.end()) + u".mp3|" + word + u"+" +
            std::u16string(n.begin(), n.end()) + u"|" + std::u16string(n.begin(), n.end());
  }
  return text;
}

TEST(SongRowsDrawn, AnotherAlbumShowsNothingOfTheRowsBefore) {
  vcl::ManualLoop loop;
  scene::win32::StartGraphics();
  Host host;
  TVlMain form(&host, nullptr);
  form.btnListClick(&form);
  form.albumlist->SetVisible(true);
  form.medialist->SetVisible(false);
  scene::win32::GdiRasterizer raster;
  SceneRenderer renderer(form.dxscnMain.Scene, raster);
  Surface frame(TVlMain::kClientWidth, TVlMain::kClientHeight);
  auto stale = [&] {
    Surface whole(TVlMain::kClientWidth, TVlMain::kClientHeight);
    scene::win32::GdiRasterizer raster2;
    SceneRenderer fresh(form.dxscnMain.Scene, raster2);
    fresh.DrawFrame(whole.View());
    int differ = 0;
    for (int y = 0; y < whole.Height(); ++y)
      for (int x = 0; x < whole.Width(); ++x) differ += frame.At(x, y) != whole.At(x, y);
    return differ;
  };
  renderer.DrawFrame(frame.View());

  const struct {
    const char* what;
    std::u16string text;
  } albums[] = {
      {"first album", Album(u"Morning")},
      {"another album", Album(u"WWWWWWWWWWWWWWWWWWWW")},
      {"shorter titles", Album(u"i")},
      {"no rows", u""},
  };
  int recycled = 0;
  for (const auto& a : albums) {
    SCOPED_TRACE(a.what);
    form.ParseSongList(a.text);
    const FrameStats s = renderer.DrawFrame(frame.View());
    recycled += s.bitmapsRecycled;
    EXPECT_EQ(stale(), 0);
  }
  EXPECT_GT(recycled, 0);
}

}  // namespace
