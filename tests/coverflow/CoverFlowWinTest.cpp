// The cover flow under Windows: cover pictures really downloaded from a loopback server, decoded
// by GDI+ and drawn by the scene's renderer; downloads that fail; a hundred covers at once
// leaving no handle or thread behind; and frames in the middle of each flip.
#include <gtest/gtest.h>

#include "tests/download/WinImages.h"

#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/scene/compose/SceneRenderer.h"
#include "platform/scene/win32/GdiRasterizer.h"
#include "platform/scene/win32/Graphics.h"
#include "platform/vcl/ManualLoop.h"
#include "player/FileDownLoadThread.h"
#include "player/untMain.h"
#include "tools/loopback-http/LoopbackHttp.h"

namespace {

// Host for a form with no window: the handle is 0, the executable name is fixed, and any resource
// read throws.
class Host : public TVlMainHost {
 public:
  uintptr_t Handle() override { return 0; }
  std::u16string ExeName() override { return u"C:\\vlapp.exe"; }
  std::vector<uint8_t> ReadResource(const std::u16string&) override {
    throw std::runtime_error("no resources here");
  }
  void ControlsChanged() override {}
};

// Browser whose navigation does nothing, so the form can be built without loading any page.
class Browser : public browser::WebBrowser {
 protected:
  void Navigate(const std::u16string&) override {}
};

// Widens each char to one char16_t, which is right only for ASCII text such as the loopback URLs
// built here.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// The Toolhelp snapshot holds the threads of every process, so entries are filtered on this
// process's id; the snapshot handle is closed before returning, so it is never part of a later
// HandleCount.
int ThreadCount() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 te{};
  te.dwSize = sizeof(te);
  int n = 0;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snap);
  return n;
}

// If the call fails, n stays 0.
int HandleCount() {
  DWORD n = 0;
  GetProcessHandleCount(GetCurrentProcess(), &n);
  return int(n);
}

// The GDI+ bitmap reads the surface's own pixels as premultiplied 32-bit ARGB with a stride of 4
// bytes per pixel, e.g. 1200 bytes per row at width 300; with no PNG encoder, nothing is written.
void SavePng(const scene::compose::Surface& s, const std::string& name) {
  CLSID png;
  if (!winimages::EncoderClsid(L"image/png", &png)) return;
  std::filesystem::create_directories("shots");
  Gdiplus::Bitmap bmp(s.Width(), s.Height(), s.Width() * 4, PixelFormat32bppPARGB,
                      reinterpret_cast<BYTE*>(const_cast<uint32_t*>(s.View().data)));
  const std::wstring path = L"shots\\" + std::wstring(name.begin(), name.end()) + L".png";
  bmp.Save(path.c_str(), &png, nullptr);
}

class CoverFlowWin : public ::testing::Test {
 protected:
  // Order matters: graphics start before the form is built, the list click switches to the player
  // view so the cover list exists, and only then is the renderer bound to the form's scene and the
  // frame sized to the client area.
  void SetUp() override {
    scene::win32::StartGraphics();
    form = std::make_unique<TVlMain>(&host, &web);
    form->btnListClick(nullptr);  // the player view, with the cover flow
    renderer = std::make_unique<scene::compose::SceneRenderer>(form->dxscnMain.Scene, rasterizer);
    frame.Resize(TVlMain::kClientWidth, TVlMain::kClientHeight);
  }
  // The renderer and form go first; pumping for up to 60 s then lets every download thread end
  // while the loop it hands work to still exists.
  void TearDown() override {
    renderer.reset();
    form.reset();
    loop.PumpUntil([] { return TFileDownLoadThread::Live() == 0; }, 60000);
  }
  void Draw() { renderer->DrawFrame(frame.View()); }
  // The frame's colour (0xRRGGBB) at the centre of cover i's picture.
  uint32_t CoverColour(int i) {
    auto* pic = form->ListAlbumPic->ItemByIndex(i)->FindBinding(u"AlbumPic");
    const scene::RectF r = pic->AbsoluteRect();
    const scene::RectF layer = form->objLayerMiddle->SceneRect();
    // The picture's rect is relative to the middle layer, so the layer's offset is added: with the
    // layer at Left 40 and the picture from 100 to 300, x = 40 + 200 = 240; the mask drops the
    // alpha byte.
    const int x = int(layer.Left + (r.Left + r.Right) / 2);
    const int y = int(layer.Top + (r.Top + r.Bottom) / 2);
    return frame.View().At(x, y) & 0xFFFFFF;
  }
  // False if a download thread is still live after ms of pumping.
  bool AllDownloadsEnded(unsigned ms = 60000) {
    return loop.PumpUntil([] { return TFileDownLoadThread::Live() == 0; }, ms);
  }

  vcl::ManualLoop loop;
  Host host;
  Browser web;
  std::unique_ptr<TVlMain> form;
  scene::win32::GdiRasterizer rasterizer;
  std::unique_ptr<scene::compose::SceneRenderer> renderer;
  scene::compose::Surface frame;
};

// Two covers get solid 300x300 pictures, one PNG and one JPEG; the third asks for a path with no
// route on the server.
TEST_F(CoverFlowWin, PngAndJpegCoversAreDownloadedAndShown) {
  loopback::Server server;
  loopback::Route r;
  r.contentType = "image/png";
  r.body = winimages::Solid(L"image/png", 300, 300, 0xD02020);
  server.Set("/pic/a.png", r);
  r.contentType = "image/jpeg";
  r.body = winimages::Solid(L"image/jpeg", 300, 300, 0x20A040);
  server.Set("/pic/b.jpg", r);
  form->HostUrl = U16(server.Url("/"));
  form->AddAlbumPic(1, u"Red", u"pic/a.png", u"");
  form->AddAlbumPic(2, u"Green", u"pic/b.jpg", u"");
  form->AddAlbumPic(3, u"Missing", u"pic/c.png", u"");
  Draw();
  // Taken before any download has ended, so this is the look of a cover without a picture.
  const uint32_t empty = CoverColour(0);
  ASSERT_TRUE(AllDownloadsEnded());
  loop.Advance(200);
  Draw();
  SavePng(frame, "coverflow");
  // PNG is lossless, so a tolerance of 2 is enough; JPEG compression shifts the colour, so 8 is
  // allowed.
  EXPECT_TRUE(winimages::Near(CoverColour(0), 0xD02020, 2)) << std::hex << CoverColour(0);
  EXPECT_TRUE(winimages::Near(CoverColour(1), 0x20A040, 8)) << std::hex << CoverColour(1);
  EXPECT_EQ(CoverColour(2), empty);  // a cover without a picture shows what was there before
  // One request per cover, the one that failed included.
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(CoverFlowWin, FailedDownloadsAndNonPicturesLeaveCoversWithoutPictures) {
  loopback::Server server;
  loopback::Route page;
  page.contentType = "text/html";
  page.body = "<html>moved</html>";
  server.Set("/pic/page.png", page);
  form->HostUrl = U16(server.Url("/"));
  form->AddAlbumPic(1, u"Not found", u"pic/none.png", u"");
  form->AddAlbumPic(2, u"Page", u"pic/page.png", u"");
  // Only the third cover uses this URL, which points at a port with nothing listening, so its
  // connection is refused.
  form->HostUrl = U16("http://127.0.0.1:" + std::to_string(loopback::UnusedPort()) + "/");
  form->AddAlbumPic(3, u"Refused", u"pic/a.png", u"");
  ASSERT_TRUE(AllDownloadsEnded());
  loop.Advance(200);
  for (int i = 0; i < 3; ++i) {
    auto* pic =
        static_cast<scene::TvxImage*>(form->ListAlbumPic->ItemByIndex(i)->FindBinding(u"AlbumPic"));
    // A missing route, an HTML body under a .png name and a refused connection must each leave the
    // bitmap empty.
    EXPECT_TRUE(pic->Bitmap().IsEmpty()) << i;
  }
}

TEST_F(CoverFlowWin, AHundredCoversLeaveNoHandleOrThreadBehind) {
  const std::string jpg = winimages::Solid(L"image/jpeg", 300, 300, 0x3050A0);
  loopback::Route r;
  r.contentType = "image/jpeg";
  r.body = jpg;
  {
    // The first download sets up what the system keeps for the process's life.
    loopback::Server server;
    server.Set("/c.jpg", r);
    form->HostUrl = U16(server.Url("/"));
    form->AddAlbumPic(-1, u"warm-up", u"c.jpg", u"");
    ASSERT_TRUE(AllDownloadsEnded());
  }
  loop.Advance(200);
  // The baseline is taken after the warm-up, so whatever the first download sets up for good is
  // not counted as left behind.
  const int threads = ThreadCount(), handles = HandleCount();
  {
    loopback::Server server;
    server.Set("/c.jpg", r);
    form->HostUrl = U16(server.Url("/"));
    // Ids 0 to 99, after the warm-up's -1, give a hundred downloads started back to back.
    for (int i = 0; i < 100; ++i) form->AddAlbumPic(i, u"cover", u"c.jpg", u"");
    // Checked before the loop is pumped, so threads are still running at that point.
    EXPECT_GT(TFileDownLoadThread::Live(), 0);
    ASSERT_TRUE(AllDownloadsEnded(120000));
    EXPECT_EQ(server.Requests().size(), 100u);
  }
  loop.Advance(200);
  // The system's own worker threads may linger a little after the last download.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 100 ms for up to 20 s until both counts are back at or below the baseline.
  while ((ThreadCount() > threads || HandleCount() > handles) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LE(ThreadCount(), threads);
  EXPECT_LE(HandleCount(), handles);
  int shown = 0;
  // 101 items: the warm-up cover plus the hundred.
  for (int i = 0; i < 101; ++i) {
    auto* pic =
        static_cast<scene::TvxImage*>(form->ListAlbumPic->ItemByIndex(i)->FindBinding(u"AlbumPic"));
    shown += pic->Bitmap().IsEmpty() ? 0 : 1;
  }
  EXPECT_GT(shown, 2);    // the covers on screen show their pictures
  EXPECT_LT(shown, 101);  // the far ones keep just their files
}

TEST_F(CoverFlowWin, FramesInTheMiddleOfEachFlipShowATurningFadingLayer) {
  loopback::Server server;
  loopback::Route r;
  r.contentType = "image/png";
  r.body = winimages::Solid(L"image/png", 300, 300, 0xE0A020);
  server.Set("/a.png", r);
  form->HostUrl = U16(server.Url("/"));
  for (int i = 0; i < 4; ++i) form->AddAlbumPic(i, u"Album", u"a.png", u"");
  ASSERT_TRUE(AllDownloadsEnded());
  loop.Advance(200);
  Draw();
  // The resting frame with four covers showing, against which each mid-flip frame is counted.
  const std::vector<uint32_t> rest(frame.View().data,
                                   frame.View().data + frame.Width() * frame.Height());
  auto differs = [&] {
    size_t n = 0;
    for (int i = 0; i < frame.Width() * frame.Height(); ++i) n += frame.View().data[i] != rest[i];
    return n;
  };
  std::vector<size_t> changed;
  // One-shot timer: the id is only known after StartTimer returns, so it is shared into the
  // callback through a shared_ptr, and the callback stops its own timer before drawing, saving and
  // counting changed pixels.
  auto at = [&](unsigned ms, const char* name) {
    auto id = std::make_shared<int>(0);
    *id = loop.StartTimer(ms, [this, id, name, &changed, &differs] {
      loop.StopTimer(*id);
      Draw();
      SavePng(frame, name);
      changed.push_back(differs());
    });
  };
  // 250 and 750 ms after the click stand for the first and the second half of the flip.
  at(250, "to-page-1st-half");
  at(750, "to-page-2nd-half");
  form->ListAlbumPic->ItemByIndex(0)->OnClick(form->ListAlbumPic->ItemByIndex(0));
  Draw();
  SavePng(frame, "album-page");
  at(250, "to-covers-1st-half");
  at(750, "to-covers-2nd-half");
  form->btnBreak->OnClick(form->btnBreak);
  Draw();
  SavePng(frame, "covers-again");
  // All four timers, two per flip, must have fired by the time the break button's click and its
  // draw have returned.
  ASSERT_EQ(changed.size(), 4u);
  // Each mid-flip frame shows the layer turned and faded: far from the resting cover flow.
  for (size_t n : changed) EXPECT_GT(n, size_t(frame.Width() * 100));
}

}  // namespace
