// The cover flow with a thousand covers: the time to add them (each starts its picture
// download), the process's resident memory with the empty cover flow and after every picture
// has arrived (300 x 300 JPEG pictures from a loopback server), the median frame time while the
// cover flow scrolls and during a flip, each beside a baseline measured in the same run (one
// plain full-frame blend plus one perspective warp of the middle layer). Runs are repeated and
// given as min / median / max. Not a test: it reports, and says whether the targets were met.
//
//   bench-coverflow [covers] [runs]
#include <windows.h>

#include <objidl.h>
#include <ole2.h>

#include <gdiplus.h>
#include <psapi.h>
#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/compose/Blend.h"
#include "platform/scene/compose/SceneRenderer.h"
#include "platform/scene/compose/Warp.h"
#include "platform/scene/win32/GdiRasterizer.h"
#include "platform/scene/win32/Graphics.h"
#include "platform/vcl/ManualLoop.h"
#include "player/FileDownLoadThread.h"
#include "player/untMain.h"
#include "tools/bench-common/Timing.h"
#include "tools/loopback-http/LoopbackHttp.h"

using namespace scene::compose;

using bench::Median;

namespace {

class Host : public TVlMainHost {
 public:
  uintptr_t Handle() override { return 0; }
  std::u16string ExeName() override { return u"C:\\vlapp.exe"; }
  std::vector<uint8_t> ReadResource(const std::u16string&) override {
    throw std::runtime_error("no resources");
  }
  void ControlsChanged() override {}
};

class NoBrowser : public browser::WebBrowser {
 protected:
  void Navigate(const std::u16string&) override {}
};

double Ms(const std::function<void()>& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double ResidentMb() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof(pmc);
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
  return double(pmc.WorkingSetSize) / (1024.0 * 1024.0);
}

// A 300 x 300 JPEG with detail, so it is about as large as a real cover.
std::string CoverJpeg() {
  Gdiplus::Bitmap bmp(300, 300, PixelFormat24bppRGB);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x)
      bmp.SetPixel(x, y, Gdiplus::Color(255, BYTE(x * 7 ^ y), BYTE(y * 3 + x), BYTE((x * y) >> 4)));
  UINT n = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&n, &size);
  std::vector<uint8_t> buf(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buf.data());
  Gdiplus::GetImageEncoders(n, size, codecs);
  CLSID jpeg{};
  for (UINT i = 0; i < n; ++i)
    if (wcscmp(codecs[i].MimeType, L"image/jpeg") == 0) jpeg = codecs[i].Clsid;
  IStream* s = SHCreateMemStream(nullptr, 0);
  bmp.Save(s, &jpeg, nullptr);
  STATSTG st{};
  s->Stat(&st, STATFLAG_NONAME);
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  std::string out(size_t(st.cbSize.QuadPart), '\0');
  ULONG got = 0;
  s->Read(out.data(), ULONG(out.size()), &got);
  s->Release();
  return out;
}

// One full-frame blend and one warp of the middle layer turned 45 degrees.
double Baseline(float cameraDistance) {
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
  const Projection proj = Project(pose, Camera{418, 309.5f, cameraDistance}, true);
  std::vector<double> t;
  for (int i = 0; i < 60; ++i)
    t.push_back(Ms([&] {
      Blend(out.View(), 0, 0, full.View(), 256, out.View().Rect());
      Warp(out.View(), out.View().Rect(), layer.View(), proj, 256);
    }));
  return Median(t);
}

// Same-run baseline of what adding covers must do anyway: start as many download-sized threads.
double StartThreads(int n) {
  struct Idle : vcl::TThread {
    Idle() : TThread(true) { StackSize = TFileDownLoadThread::kStackSize; }
    void Execute() override {}
  };
  std::vector<std::unique_ptr<Idle>> threads;
  const double ms = Ms([&] {
    for (int i = 0; i < n; ++i) {
      threads.push_back(std::make_unique<Idle>());
      threads.back()->Start();
    }
  });
  threads.clear();
  return ms;
}

struct Run {
  double threads = 0, add = 0, arrive = 0, memEmpty = 0, memCovers = 0, memScrolled = 0;
  double scroll = 0, flip = 0, baseline = 0;
};

Run OneRun(int covers, const std::string& jpeg) {
  Run run;
  vcl::ManualLoop loop;
  Host host;
  NoBrowser web;
  loopback::Server server;
  loopback::Route route;
  route.contentType = "image/jpeg";
  route.body = jpeg;
  server.Set("/cover.jpg", route);

  {
    // The system's download code is loaded and set up by the first download (in the program,
    // the web view has done that before any cover arrives).
    TVlMain warmUp(&host, &web);
    const std::string url = server.Url("/");
    warmUp.HostUrl = std::u16string(url.begin(), url.end());
    warmUp.AddAlbumPic(-1, u"warm-up", u"cover.jpg", u"");
    loop.PumpUntil([] { return TFileDownLoadThread::Live() == 0; }, 60000);
  }
  const double memWarm = ResidentMb();
  run.threads = StartThreads(covers);
  std::fprintf(stderr, "  resident after warm-up %.1f MB, after %d threads %.1f MB\n", memWarm,
               covers, ResidentMb());

  auto form = std::make_unique<TVlMain>(&host, &web);
  form->btnListClick(nullptr);
  scene::win32::GdiRasterizer raster;
  SceneRenderer renderer(form->dxscnMain.Scene, raster);
  Surface frame(TVlMain::kClientWidth, TVlMain::kClientHeight);
  renderer.DrawFrame(frame.View());
  const std::string host16 = server.Url("/");
  form->HostUrl = std::u16string(host16.begin(), host16.end());
  run.memEmpty = ResidentMb();

  run.add = Ms([&] {
    for (int i = 0; i < covers; ++i) form->AddAlbumPic(i, u"Album", u"cover.jpg", u"");
  });
  std::fprintf(stderr, "  resident with every cover added %.1f MB\n", ResidentMb());
  run.arrive = Ms([&] { loop.PumpUntil([] { return TFileDownLoadThread::Live() == 0; }, 600000); });
  loop.Advance(200);
  renderer.DrawFrame(frame.View());
  run.memCovers = ResidentMb();
  std::fprintf(stderr, "  decoded pictures held %d\n", form->CoverPicturesLoaded());

  // Scrolling: 40 pixels a frame, the cover flow looking at its pictures as it does every
  // 100 ms, all the way to the last cover.
  std::vector<double> t;
  const float end = form->ListAlbumPic->MaxScroll();
  for (float pos = 0; pos <= end; pos += 40) {
    form->ListAlbumPic->SetScrollPosition(pos);
    loop.Advance(16);
    t.push_back(Ms([&] { renderer.DrawFrame(frame.View()); }));
  }
  run.scroll = Median(t);
  run.memScrolled = ResidentMb();

  // A flip, drawing a frame every 16 ms of its animation.
  t.clear();
  const int tick =
      loop.StartTimer(16, [&] { t.push_back(Ms([&] { renderer.DrawFrame(frame.View()); })); });
  form->btn2Click(nullptr);
  loop.StopTimer(tick);
  run.flip = Median(t);
  run.baseline = Baseline(renderer.cameraDistance);
  form.reset();
  return run;
}

void Print(const char* name, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  std::printf("%-34s min %9.2f  median %9.2f  max %9.2f %s\n", name, v.front(), v[v.size() / 2],
              v.back(), unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int covers = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  scene::win32::StartGraphics();
  const std::string jpeg = CoverJpeg();
  std::printf("cover flow with %d covers of a %zu-byte 300x300 JPEG, %d runs\n", covers,
              jpeg.size(), runs);
  std::vector<double> threads, add, arrive, memEmpty, growth, scrolledGrowth, scroll, flip, base;
  for (int i = 0; i < runs; ++i) {
    const Run r = OneRun(covers, jpeg);
    threads.push_back(r.threads);
    add.push_back(r.add);
    arrive.push_back(r.arrive);
    memEmpty.push_back(r.memEmpty);
    growth.push_back(r.memCovers - r.memEmpty);
    scrolledGrowth.push_back(r.memScrolled - r.memEmpty);
    scroll.push_back(r.scroll);
    flip.push_back(r.flip);
    base.push_back(r.baseline);
  }
  Print("adding the covers", add, "ms");
  Print("baseline: starting as many threads", threads, "ms");
  Print("until every picture arrived", arrive, "ms");
  Print("resident, empty cover flow", memEmpty, "MB");
  Print("resident growth, all covers", growth, "MB");
  Print("resident growth, after scrolling", scrolledGrowth, "MB");
  Print("median frame, scrolling", scroll, "ms");
  Print("median frame, flip", flip, "ms");
  Print("baseline: blend + warp", base, "ms");
  const double b = Median(base);
  const bool memOk = *std::max_element(scrolledGrowth.begin(), scrolledGrowth.end()) <= 40 &&
                     *std::max_element(growth.begin(), growth.end()) <= 40;
  std::printf("memory growth within 40 MB: %s\n", memOk ? "yes" : "NO");
  std::printf("scrolling within 3x baseline: %s (%.2f x)\n", Median(scroll) <= 3 * b ? "yes" : "NO",
              Median(scroll) / b);
  std::printf("flip within 3x baseline: %s (%.2f x)\n", Median(flip) <= 3 * b ? "yes" : "NO",
              Median(flip) / b);
  return 0;
}
