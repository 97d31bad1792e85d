// The song list's fill measured natively (not a test): the main window on the scene model, its
// frames drawn by the portable renderer with the plain rasteriser, so the model's and the
// renderer's own share of a fill can be profiled (perf, callgrind) apart from GDI+ and wine.
//
//   bench-fill-native [runs]          median of runs, split into parse, layout and first frame
//   bench-fill-native loop N          N fills of alternating albums with their first frames,
//                                     nothing printed (for a profiler)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/compose/BasicRasterizer.h"
#include "platform/scene/compose/SceneRenderer.h"
#include "platform/vcl/ManualLoop.h"
#include "player/untMain.h"
#include "tests/player/PlayerFakes.h"
#include "tools/bench-common/Timing.h"
#include "tools/bench-songlist/FullSongList.h"

using bench::Median;
using bench::TimeMs;

namespace {

struct Stage {
  vcl::ManualLoop loop;
  fakes::Host host;
  TVlMain form{&host, nullptr};
  scene::compose::BasicRasterizer raster;
  scene::compose::SceneRenderer renderer{form.dxscnMain.Scene, raster};
  scene::compose::Surface frame{TVlMain::kClientWidth, TVlMain::kClientHeight};

  Stage() {
    scene::SetImageDecoder(fakes::DecodePngSize);
    form.btnListClick(&form);
    form.albumlist->SetVisible(true);
    form.medialist->SetVisible(false);
  }
  ~Stage() { scene::SetImageDecoder(nullptr); }
  scene::compose::FrameStats Draw() { return renderer.DrawFrame(frame.View()); }
};

}  // namespace

int main(int argc, char** argv) {
  Stage s;
  if (argc > 2 && strcmp(argv[1], "loop") == 0) {
    const int n = atoi(argv[2]);
    const std::u16string texts[2] = {FullSongList(1), FullSongList(2)};
    for (int i = 0; i < n; ++i) {
      s.form.ParseSongList(texts[i % 2]);
      s.Draw();
    }
    return 0;
  }
  const int runs = argc > 1 ? atoi(argv[1]) : 50;
  const std::u16string text = FullSongList(0);
  s.form.ParseSongList(text);
  s.Draw();
  std::vector<double> frame, fill, parse, draw;
  scene::compose::FrameStats stats;
  for (int i = 0; i < runs; ++i) {
    frame.push_back(TimeMs([&] {
      s.renderer.InvalidateAll();
      s.Draw();
    }));
    const std::u16string other = FullSongList(i + 1);
    double p = 0, d = 0;
    fill.push_back(TimeMs([&] {
      p = TimeMs([&] { s.form.ParseSongList(other); });
      d = TimeMs([&] { stats = s.Draw(); });
    }));
    parse.push_back(p);
    draw.push_back(d);
  }
  printf("song list: %d rows from %zu units\n", s.form.ListBoxAlbum->Count(), text.size());
  printf("full frame (baseline): median %.3f ms\n", Median(frame));
  printf("another album's fill + first frame: median %.3f ms = %.2f frames\n", Median(fill),
         Median(fill) / Median(frame));
  printf(
      "  fill alone %.3f ms, first frame %.3f ms (last: %d bitmaps drawn, %d of them in memory "
      "the old rows left; %lld pixels composed)\n",
      Median(parse), Median(draw), stats.bitmapsDrawn, stats.bitmapsRecycled,
      static_cast<long long>(stats.pixelsComposed));
  return 0;
}
