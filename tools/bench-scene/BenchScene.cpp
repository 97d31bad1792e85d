// Frame times of the player's scene: 836 x 619, three layers, the middle layer (the album page)
// turned 45 degrees about Y. Prints the median full frame beside a baseline measured in the
// same run (one plain full-frame blend plus one perspective warp of the middle layer), the
// cost of a frame when nothing changed, and of a time-text update with the pixels it drew.
// On Windows the controls are drawn by GDI+ and a host window's frame with its blit is timed
// too. Not a test: it reports, and says whether the targets were met.
//
//   bench-scene [frames] [picture.bmp]   (the picture: the measured frame, for a look)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/compose/BasicRasterizer.h"
#include "platform/scene/compose/Blend.h"
#include "platform/scene/compose/SceneRenderer.h"
#include "platform/scene/compose/Warp.h"
#include "platform/vcl/ManualLoop.h"
#include "tests/scene/PlayerScene.h"
#include "tools/bench-common/Bmp.h"
#include "tools/bench-common/Timing.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/scene/win32/GdiRasterizer.h"
#include "platform/scene/win32/SceneHost.h"
#endif

using namespace scene;
using namespace scene::compose;

using bench::Median;
using bench::TimeMs;

namespace {

// A round picture with a soft edge, premultiplied.
std::vector<uint32_t> Disc(int n, uint32_t rgb) {
  std::vector<uint32_t> px(size_t(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float d = std::hypot(x + 0.5f - n / 2.0f, y + 0.5f - n / 2.0f) / (n / 2.0f);
      float a = std::clamp((1.0f - d) * 8, 0.0f, 1.0f);
      px[size_t(y) * n + x] = Premultiply((uint32_t(a * 255) << 24) | rgb);
    }
  return px;
}

// The player's scene with pictures on its buttons and an album page of songs.
void Dress(PlayerScene& p) {
  for (TvxToolButton* b : p.toolButtons) b->Bitmap().SetPixels(128, 128, Disc(128, 0x3C8CDC));
  p.btnPlay->Bitmap().SetPixels(256, 256, Disc(256, 0xE0E0E0));
  p.btnBreak->Bitmap().SetPixels(256, 256, Disc(256, 0xE0A040));
  const int xs[] = {21, 129, 183, 230, 278};
  for (int x : xs) {
    auto* b = new TvxBitmapButton();
    b->SetParent(p.layoutBottomRight);
    b->SetBounds(float(x), 24, 30, 30);
    b->SetBitmapSize(25);
    b->SetResource(u"playaction");
    b->Bitmap().SetPixels(256, 256, Disc(256, 0xC0C0C0));
  }
  p.txtTitle->SetText(u"Veloro音乐 分享音乐 分享快乐");
  p.txtTitle->SetColor(0xFFFFFFFF);
  p.txtTitle->SetFontBold(true);
  p.txtTimer->SetColor(0xFF906938);
  p.txtTimer->SetFontSize(12);
  p.txtTimer->SetFontBold(true);
  p.txtVolume->SetColor(0xFF906938);
  p.txtVolume->SetFontBold(true);
  p.txtAlbumTitle->SetText(u"专辑标题");
  p.txtAlbumTitle->SetColor(0xFFFFFFFF);
  p.txtAlbumTitle->SetFontSize(16);
  p.btnPlayAlbmu->SetText(u"播放专辑");
  p.listBoxAlbum->BeginUpdate();
  for (int i = 0; i < 12; ++i) {
    auto* row = new TvxListBoxItem();
    row->SetParent(p.listBoxAlbum);
    row->SetHeight(35);
    row->SetPadding({0, 5, 0, 0});
    auto* title = new TvxLabel();
    title->SetParent(row);
    title->SetAlign(vaClient);
    title->SetText(u"歌曲 " + std::u16string(1, char16_t(u'A' + i)));
    title->SetColor(0xFFFFFFFF);
    title->SetHitTest(false);
  }
  p.listBoxAlbum->EndUpdate();
  p.medialist->SetOpacity(0.2f);
  p.albumlist->SetVisible(true);
  p.albumlist->BringToFront();
  p.layerMiddle->SetFloatProperty("RotateAngle.Y", 45);
}

struct Figures {
  double frame = 0, baseline = 0, unchanged = 0, timeText = 0, first = 0;
  int firstBitmaps = 0;
  int64_t unchangedPixels = -1, timeTextPixels = 0;
  IRect timeTextBounds;
};

Figures Measure(TdxScene& scene, Rasterizer& raster, TvxText* timer, int frames,
                const char* picture) {
  Figures f;
  Surface frame(836, 619);
  SceneRenderer renderer(scene, raster);
  f.first = TimeMs([&] { f.firstBitmaps = renderer.DrawFrame(frame.View()).bitmapsDrawn; });

  std::vector<double> t;
  for (int i = 0; i < frames; ++i) {
    renderer.InvalidateAll();
    t.push_back(TimeMs([&] { renderer.DrawFrame(frame.View()); }));
  }
  f.frame = Median(t);
  if (picture) bench::WriteBmp(picture, frame.View());

  // Baseline: a plain full-frame blend and a warp of the 836 x 475 layer turned 45 degrees.
  Surface layer(836, 475), full(836, 619), out(836, 619);
  for (int y = 0; y < 619; ++y)
    for (int x = 0; x < 836; ++x) full.Row(y)[x] = Premultiply(0xC0000000u | uint32_t(x * y));
  for (int y = 0; y < 475; ++y)
    for (int x = 0; x < 836; ++x) layer.Row(y)[x] = Premultiply(0xFF000000u | uint32_t(x ^ y));
  LayerPose pose;
  pose.width = 836;
  pose.height = 475;
  pose.centerX = 418;
  pose.centerY = 74 + 237.5f;
  pose.rotateY = 45;
  const Projection proj = Project(pose, Camera{418, 309.5f, renderer.cameraDistance}, true);
  t.clear();
  for (int i = 0; i < frames; ++i)
    t.push_back(TimeMs([&] {
      Blend(out.View(), 0, 0, full.View(), 256, out.View().Rect());
      Warp(out.View(), out.View().Rect(), layer.View(), proj, 256);
    }));
  f.baseline = Median(t);

  renderer.DrawFrame(frame.View());
  t.clear();
  int64_t px = 0;
  for (int i = 0; i < frames; ++i)
    t.push_back(TimeMs([&] { px += renderer.DrawFrame(frame.View()).pixelsComposed; }));
  f.unchanged = Median(t);
  f.unchangedPixels = px;

  t.clear();
  for (int i = 0; i < frames; ++i) {
    const int s = i % 60;
    std::u16string text = u"00:";
    text += char16_t(u'0' + s / 10);
    text += char16_t(u'0' + s % 10);
    text += u" / 03:25";
    timer->SetText(text);
    FrameStats st;
    t.push_back(TimeMs([&] { st = renderer.DrawFrame(frame.View()); }));
    f.timeTextPixels = std::max(f.timeTextPixels, st.pixelsComposed);
    f.timeTextBounds = Bounds(f.timeTextBounds, renderer.LastDamage().Bounds());
  }
  f.timeText = Median(t);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
  vcl::ManualLoop loop;
  PlayerScene p;
  Dress(p);
#ifdef _WIN32
  win32::GdiRasterizer raster;
  const char* where = "Windows (GDI+ controls)";
#else
  BasicRasterizer raster;
  const char* where = "portable (plain controls)";
#endif
  Figures f = Measure(p.scene, raster, p.txtTimer, frames, argc > 2 ? argv[2] : nullptr);
  const RectF timerRect = p.txtTimer->AbsoluteRect();
  std::printf("scene 836x619, middle layer turned 45 degrees; %s; median of %d\n", where, frames);
  std::printf("  first frame (controls drawn)    %7.3f ms   bitmaps drawn %d\n", f.first,
              f.firstBitmaps);
  std::printf("  full frame                      %7.3f ms\n", f.frame);
  std::printf("  baseline (blend + warp)         %7.3f ms   frame/baseline %.2f\n", f.baseline,
              f.baseline > 0 ? f.frame / f.baseline : 0);
  std::printf("  unchanged scene                 %7.3f ms   pixels drawn %lld\n", f.unchanged,
              (long long)f.unchangedPixels);
  std::printf(
      "  time-text update                %7.3f ms   pixels drawn %lld, region %d,%d-%d,%d"
      " (text at %.0f,%.0f %.0fx%.0f)\n",
      f.timeText, (long long)f.timeTextPixels, f.timeTextBounds.left, f.timeTextBounds.top,
      f.timeTextBounds.right, f.timeTextBounds.bottom, timerRect.Left,
      timerRect.Top + p.layerBottom->SceneRect().Top, timerRect.Width(), timerRect.Height());
  bool ok = f.frame <= 3 * f.baseline && f.unchangedPixels == 0 && f.timeTextPixels < 200 * 60;
#ifdef _WIN32
  {
    // The same frame through a host window: composed, then blitted in WM_PAINT.
    RECT rc{0, 0, 836, 619};
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    HWND top = CreateWindowW(L"STATIC", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, rc.right - rc.left,
                             rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(top, SW_SHOW);
    PlayerScene q;
    Dress(q);
    auto host = win32::SceneHost::CreateChild(q.scene, top, 0, 0, 836, 619);
    host->DrawNow();
    UpdateWindow(host->Handle());
    std::vector<double> t;
    for (int i = 0; i < frames; ++i) {
      host->Renderer().InvalidateAll();
      t.push_back(TimeMs([&] {
        host->DrawNow();
        UpdateWindow(host->Handle());  // WM_PAINT now: the one BitBlt
      }));
    }
    const double hosted = Median(t);
    std::printf("  full frame with blit (host)     %7.3f ms\n", hosted);
    ok = ok && f.frame <= 9;
    host.reset();
    DestroyWindow(top);
  }
  std::printf(
      "targets (<= 9 ms, <= 3x baseline, unchanged draws nothing, text redraws its own "
      "region): %s\n",
      ok ? "met" : "NOT met");
#else
  std::printf(
      "targets (<= 3x baseline, unchanged draws nothing, text redraws its own region): "
      "%s\n",
      ok ? "met" : "NOT met");
#endif
  return 0;
}
