// Benchmark of the song list and the play list under wine64 (not a test).
//
//   bench-songlist fill [runs]     the fill of a full album block's song list (10001 units) into
//                                  the album page and the first frame drawn after it, median of
//                                  runs, beside one full frame of the player view (same run)
//   bench-songlist first [runs]    the main window's first frames in this fresh process (as it
//                                  opens, and the player view's), beside one full frame of the
//                                  player view drawn again, median of runs
//   bench-songlist player FILE S   the player window showing the player view and playing FILE as
//                                  a one-song album for S seconds; prints the process's CPU time
//   bench-songlist bare FILE S     the audio library alone playing FILE for S seconds; the same
//   bench-songlist reads FILE S    the same with the position, wave and spectrum read every 50 ms
//                                  on a timer of the program's message loop; the same
//   bench-songlist timer FILE S    the same with that timer empty; the same
//
// run.sh makes the song, paces the sound device at real time and runs the three.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "platform/bass/Bass.h"
#include "platform/scene/win32/GdiRasterizer.h"
#include "platform/scene/win32/Graphics.h"
#include "platform/scene/win32/SceneHost.h"
#include "platform/vcl/ManualLoop.h"
#include "platform/vcl/Win32Loop.h"
#include "player/untMain.h"
#include "player/untMain_win32.h"
#include "tools/bench-common/Timing.h"
#include "tools/bench-songlist/FullSongList.h"

using bench::Median;
using bench::TimeMs;

namespace {

double CpuSeconds() {
  FILETIME c, e, k, u;
  GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
  auto s = [](FILETIME f) {
    return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7;
  };
  return s(k) + s(u);
}

// Where threads.py reads the threads' counters.
void Mark(const char* what) {
  printf("measure: %s\n", what);
  fflush(stdout);
  // For a trace of the wine server's requests (WINEDEBUG=+server,+debugstr), the same mark.
  OutputDebugStringA((std::string("measure: ") + what + "\n").c_str());
}

// The program's own resources and a plain top-level window for the scene.
class Host : public TVlMainHost {
 public:
  explicit Host(HWND w) : window(w) {}
  uintptr_t Handle() override { return reinterpret_cast<uintptr_t>(window); }
  std::u16string ExeName() override {
    wchar_t p[MAX_PATH];
    GetModuleFileNameW(nullptr, p, MAX_PATH);
    return std::u16string(p, p + wcslen(p));
  }
  std::vector<uint8_t> ReadResource(const std::u16string& name) override {
    return ReadProgramResource(name);
  }
  void ControlsChanged() override {}
  HWND window;
};

HWND TopWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VlBenchSongList";
  RegisterClassW(&wc);
  RECT r{0, 0, TVlMain::kClientWidth, TVlMain::kClientHeight};
  AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
  HWND w = CreateWindowW(L"VlBenchSongList", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                         r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  return w;
}

// The main window's logic on a plain top-level window, made and ended as the program does.
struct Stage {
  vcl::ManualLoop loop;
  HWND top = (scene::win32::StartGraphics(), TopWindow());
  Host host{top};
  TVlMain form{&host, nullptr};
  Stage() { form.FormCreate(&form); }
  ~Stage() {
    form.FormDestroy(&form);
    DestroyWindow(top);
  }
};

// One full frame of what the view shows, drawn again.
double FullFrameMs(scene::win32::SceneHost& view) {
  return TimeMs([&] {
    view.Renderer().InvalidateAll();
    view.DrawNow();
  });
}

// The platform rasteriser, timed: how much of a frame goes to drawing texts and the other
// controls' looks, apart from walking the scene and composing the frame.
class TimedRasterizer : public scene::compose::Rasterizer {
 public:
  bool DrawsItself(const scene::TvxObject& o) const override { return inner.DrawsItself(o); }
  void Draw(const scene::TvxObject& o, scene::compose::SurfaceView out, float x, float y) override {
    const bool text = o.Kind() == scene::ObjectKind::Label || o.Kind() == scene::ObjectKind::Text;
    (text ? textMs : otherMs) += TimeMs([&] { inner.Draw(o, out, x, y); });
  }
  scene::win32::GdiRasterizer inner;
  double textMs = 0, otherMs = 0;
};

// Another album's fill split into its steps: the fill, then the first frame drawn by the
// portable renderer into a frame of the window's size (no window: what the host adds is a
// GdiFlush and the invalidation), with the rasteriser's share of it.
void FillSplit(TVlMain& form, int runs) {
  TimedRasterizer raster;
  scene::compose::SceneRenderer renderer(form.dxscnMain.Scene, raster);
  scene::compose::Surface frame(TVlMain::kClientWidth, TVlMain::kClientHeight);
  renderer.DrawFrame(frame.View());
  std::vector<double> parse, draw, text, other, composed;
  std::vector<double> bitmaps, recycled;
  for (int i = 0; i < runs; ++i) {
    // Album numbers no other part of the run used: every title is new.
    const std::u16string t = FullSongList(1000 + i);
    parse.push_back(TimeMs([&] { form.ParseSongList(t); }));
    raster.textMs = raster.otherMs = 0;
    scene::compose::FrameStats st;
    draw.push_back(TimeMs([&] { st = renderer.DrawFrame(frame.View()); }));
    text.push_back(raster.textMs);
    other.push_back(raster.otherMs);
    composed.push_back(double(st.pixelsComposed));
    bitmaps.push_back(st.bitmapsDrawn);
    recycled.push_back(st.bitmapsRecycled);
  }
  printf(
      "  split, median of %d: fill %.2f ms; first frame %.2f ms, of which rasterising texts "
      "%.2f ms and other looks %.2f ms (%.0f bitmaps, %.0f of them in memory the old rows "
      "left), the rest (walk, cache, compose of %.0f pixels) %.2f ms\n",
      runs, Median(parse), Median(draw), Median(text), Median(other), Median(bitmaps),
      Median(recycled), Median(composed), Median(draw) - Median(text) - Median(other));
}

int Fill(int runs) {
  Stage stage;
  TVlMain& form = stage.form;
  form.btnListClick(&form);
  // The album page in front, as a flip leaves it.
  form.albumlist->SetVisible(true);
  form.medialist->SetVisible(false);
  auto view = scene::win32::SceneHost::CreateChild(form.dxscnMain.Scene, stage.top, 0, 0,
                                                   TVlMain::kClientWidth, TVlMain::kClientHeight);
  const std::u16string text = FullSongList();
  form.ParseSongList(text);
  const int rows = form.ListBoxAlbum->Count();
  view->DrawNow();
  std::vector<double> frame, fill, parse;
  for (int i = 0; i < runs; ++i) {
    frame.push_back(FullFrameMs(*view));
    double parseMs = 0;
    fill.push_back(TimeMs([&] {
      parseMs = TimeMs([&] { form.ParseSongList(text); });
      view->DrawNow();
    }));
    parse.push_back(parseMs);
  }
  // Another album each time: no text of the titles was drawn before.
  std::vector<std::u16string> others;
  for (int i = 0; i < runs; ++i) others.push_back(FullSongList(i + 1));
  std::vector<double> otherFill, otherParse;
  int drawn = 0;
  for (int i = 0; i < runs; ++i) {
    double parseMs = 0;
    otherFill.push_back(TimeMs([&] {
      parseMs = TimeMs([&] { form.ParseSongList(others[size_t(i)]); });
      drawn = view->DrawNow().bitmapsDrawn;
    }));
    otherParse.push_back(parseMs);
  }
  printf("song list: %d rows from %zu units\n", rows, text.size());
  const double f = Median(frame), s = Median(fill);
  printf("full frame of the player view (baseline): median %.2f ms (min %.2f, max %.2f)\n", f,
         *std::min_element(frame.begin(), frame.end()),
         *std::max_element(frame.begin(), frame.end()));
  printf(
      "same album's fill + first frame: median %.2f ms (min %.2f, max %.2f) = %.2f frames (target "
      "<= 3)\n",
      s, *std::min_element(fill.begin(), fill.end()), *std::max_element(fill.begin(), fill.end()),
      s / f);
  printf("  of which the fill alone: median %.2f ms\n", Median(parse));
  const double o = Median(otherFill);
  printf("another album's fill + first frame: median %.2f ms (min %.2f, max %.2f) = %.2f frames\n",
         o, *std::min_element(otherFill.begin(), otherFill.end()),
         *std::max_element(otherFill.begin(), otherFill.end()), o / f);
  printf("  of which the fill alone: median %.2f ms; control bitmaps drawn: %d\n",
         Median(otherParse), drawn);
  view.reset();
  FillSplit(form, runs);
  return 0;
}

// The main window's first frames in a fresh process: the scene as the window opens (the tool
// bar over the browser), then the player view when first shown, beside one full frame of the
// player view drawn again (baseline). One line of figures in milliseconds.
int First(int runs) {
  Stage stage;
  TVlMain& form = stage.form;
  double opening = 0, player = 0;
  {
    auto view = scene::win32::SceneHost::CreateChild(form.dxscnMain.Scene, stage.top, 0, 0,
                                                     form.dxscnMain.Width, form.dxscnMain.Height);
    opening = TimeMs([&] { view->DrawNow(); });
  }
  form.btnListClick(&form);
  auto view = scene::win32::SceneHost::CreateChild(form.dxscnMain.Scene, stage.top, 0, 0,
                                                   TVlMain::kClientWidth, TVlMain::kClientHeight);
  player = TimeMs([&] { view->DrawNow(); });
  std::vector<double> frame;
  for (int i = 0; i < runs; ++i) frame.push_back(FullFrameMs(*view));
  printf("first frame: opening %.2f ms, player view %.2f ms, full frame again %.2f ms\n", opening,
         player, Median(frame));
  view.reset();
  return 0;
}

int Player(const std::u16string& file, int seconds) {
  vcl::Win32Loop loop;
  OleInitialize(nullptr);
  {
    TVlMainWindow window;
    if (!window.Created()) return 1;
    window.Show();
    VlMain->btnListClick(VlMain);
    const size_t slash = file.find_last_of(u"\\/");
    VlMain->SongUrl = file.substr(0, slash + 1);
    VlMain->ParseSongList(u"/" + file.substr(slash + 1) + u"|Bench|1");
    Mark("start");
    const double cpu0 = CpuSeconds();
    VlMain->btnPlayAlbmuClick(nullptr);
    // The program's own message loop, ended by a timer, so the loop adds no wake-up of its own.
    int stop = 0;
    stop = loop.StartTimer(static_cast<unsigned>(seconds) * 1000, [&] {
      loop.StopTimer(stop);
      loop.Terminate();
    });
    loop.Run();
    Mark("end");
    const double cpu = CpuSeconds() - cpu0;
    // What one progress report costs on the UI thread, apart from the message that brings it.
    TAudioEngine* engine = MainAudioEngine.load();
    auto perCall = [](const std::function<void()>& fn) {
      std::vector<double> us;
      for (int i = 0; i < 200; ++i) us.push_back(1000 * TimeMs(fn));
      return Median(us);
    };
    printf(
        "one progress report while playing: median %.1f us (position %.1f us, wave %.1f us, "
        "spectrum %.1f us)\n",
        perCall([&] { engine->OnTimer(nullptr); }), perCall([&] { engine->GetSongPos(); }),
        perCall([&] { engine->GetWaveBuffer(); }), perCall([&] { engine->GetFFTData(); }));
    printf("player: %.2f s CPU over %d s, state %d\n", cpu, seconds, engine->EngineState());
  }
  OleUninitialize();
  return 0;
}

int Bare(const std::u16string& file, int seconds) {
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 1;
  Mark("start");
  const double cpu0 = CpuSeconds();
  HSTREAM s = BASS_StreamCreateFile(false, file.c_str(), 0, 0, BASS_UNICODE);
  if (!s || !BASS_ChannelPlay(s, false)) return 1;
  Sleep(static_cast<DWORD>(seconds) * 1000);
  Mark("end");
  printf("bare library: %.2f s CPU over %d s\n", CpuSeconds() - cpu0, seconds);
  BASS_Free();
  return 0;
}

// The bare library with what the player's progress report must do at the least: every 50 ms, on
// a timer of the program's message loop, the position, the wave data and the spectrum are read.
// The difference to the player is what the player adds beyond that. Without the reads ("timer"):
// what the loop's 50 ms wake-ups cost by themselves.
int Reads(const std::u16string& file, int seconds, bool read = true) {
  vcl::Win32Loop loop;
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) return 1;
  Mark("start");
  const double cpu0 = CpuSeconds();
  HSTREAM s = BASS_StreamCreateFile(false, file.c_str(), 0, 0, BASS_UNICODE);
  if (!s || !BASS_ChannelPlay(s, false)) return 1;
  static uint32_t wave[512];
  static float spectrum[512];
  double sink = 0;
  const int tick = loop.StartTimer(50, [&] {
    if (!read) return;
    sink += BASS_ChannelBytes2Seconds(s, BASS_ChannelGetPosition(s, BASS_POS_BYTE));
    BASS_ChannelGetData(s, wave, 2048);
    BASS_ChannelGetData(s, spectrum, BASS_DATA_FFT1024);
  });
  int stop = 0;
  stop = loop.StartTimer(static_cast<unsigned>(seconds) * 1000, [&] {
    loop.StopTimer(stop);
    loop.Terminate();
  });
  loop.Run();
  loop.StopTimer(tick);
  Mark("end");
  printf("bare library with the %s: %.2f s CPU over %d s (%.0f)\n", read ? "reads" : "timer",
         CpuSeconds() - cpu0, seconds, sink > 0 ? 1.0 : 0.0);
  BASS_Free();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"fill";
  if (mode == L"fill") return Fill(argc > 2 ? _wtoi(argv[2]) : 50);
  if (mode == L"first") return First(argc > 2 ? _wtoi(argv[2]) : 50);
  if (argc < 4) return 2;
  const std::wstring f = argv[2];
  const std::u16string file(f.begin(), f.end());
  if (mode == L"player") return Player(file, _wtoi(argv[3]));
  if (mode == L"bare") return Bare(file, _wtoi(argv[3]));
  if (mode == L"reads") return Reads(file, _wtoi(argv[3]));
  if (mode == L"timer") return Reads(file, _wtoi(argv[3]), false);
  return 2;
}
