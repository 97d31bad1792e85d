// The download threads against the system's URL download and a loopback HTTP server, and the
// picture load through GDI+.
#include <gtest/gtest.h>

#include "tests/download/WinImages.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/win32/Graphics.h"
#include "platform/vcl/ManualLoop.h"
#include "player/FileDownLoadThread.h"
#include "tools/loopback-http/LoopbackHttp.h"
#include "update/FileUpdateThread.h"

namespace {

// Each byte becomes one UTF-16 unit, which keeps the text only when it is ASCII, as the loopback
// URLs here are.
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// The process id keeps parallel test processes off each other's files. Any file left from an
// earlier run is deleted first, so every name starts out absent, which the missing-file case
// relies on.
std::u16string TempName(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  std::wstring p =
      std::wstring(dir) + L"vl-dlw-" + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
  DeleteFileW(p.c_str());
  // On Windows wchar_t is 16 bits, so each unit is copied as it stands.
  return std::u16string(p.begin(), p.end());
}

std::string ReadAll(const std::u16string& path) {
  // The file is opened in binary so bytes come back unchanged; a file that cannot be opened reads
  // as an empty string.
  std::ifstream in(reinterpret_cast<const wchar_t*>(path.c_str()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(reinterpret_cast<const wchar_t*>(path.c_str()), std::ios::binary);
  out << bytes;
}

// The top-left pixel as 0xRRGGBB (premultiplied, opaque pictures only).
uint32_t Rgb(const scene::TvxBitmap& b) {
  return b.Pixels()[0] & 0xFFFFFF;
}

class DownloadWin : public ::testing::Test {
 protected:
  // GDI+ must be started before any picture is encoded by the winimages helpers or decoded by a
  // load.
  void SetUp() override { scene::win32::StartGraphics(); }

  // The threads' events are delivered only while this loop is pumped, so every wait below goes
  // through PumpUntil, which gives up after a time limit.
  vcl::ManualLoop loop;
};

struct Format {
  const wchar_t* mime;
  // The tolerance is per channel, as Near takes it; 0 asks for the exact colour.
  int tol;  // lossy formats change colours a little
};
const Format kFormats[] = {
    {L"image/png", 0}, {L"image/jpeg", 6}, {L"image/gif", 8}, {L"image/bmp", 0}};

TEST_F(DownloadWin, PicturesLoadFromFilesInEveryFormatAndOtherFilesLeaveTheBitmap) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(testing::Message() << std::string(f.mime, f.mime + wcslen(f.mime)));
    // The system's GIF encoder writes files its own decoder refuses under wine: ours is made by
    // hand.
    const std::string bytes = wcscmp(f.mime, L"image/gif") == 0
                                  ? winimages::SolidGif(30, 20, 0x3366CC)
                                  : winimages::Solid(f.mime, 30, 20, 0x3366CC);
    // Solid returns an empty string when no encoder for that MIME type exists.
    ASSERT_FALSE(bytes.empty());
    const std::u16string file = TempName(L"fmt");
    WriteAll(file, bytes);
    scene::TvxBitmap bmp;
    EXPECT_NO_THROW(bmp.LoadFromFile(file, 0));
    ASSERT_EQ(bmp.Width(), 30);
    EXPECT_EQ(bmp.Height(), 20);
    EXPECT_TRUE(winimages::Near(Rgb(bmp), 0x3366CC, f.tol)) << std::hex << Rgb(bmp);
    EXPECT_EQ(bmp.Pixels()[0] >> 24, 0xFFu);
    DeleteFileW(reinterpret_cast<const wchar_t*>(file.c_str()));
  }
  // An HTML page such as a server error page, an empty file, four zero bytes, and a PNG signature
  // with nothing valid after it: each must be refused, not loaded in part.
  const std::string notPictures[] = {"<html><body>404</body></html>", "", std::string(4, '\0'),
                                     std::string("\x89PNG\r\n\x1a\n", 8) + "truncated"};
  for (const std::string& bytes : notPictures) {
    const std::u16string file = TempName(L"bad");
    WriteAll(file, bytes);
    // A known 2x3 green bitmap, so a failed load can be seen to leave both its size and its
    // version untouched.
    scene::TvxBitmap bmp(2, 3);
    bmp.Clear(0xFF00FF00);
    const uint64_t version = bmp.Version();
    EXPECT_THROW(bmp.LoadFromFile(file, 0), std::runtime_error);
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Version(), version);
    DeleteFileW(reinterpret_cast<const wchar_t*>(file.c_str()));
  }
  scene::TvxBitmap bmp;
  // TempName deleted any file of that name, so this load meets a path that does not exist.
  EXPECT_THROW(bmp.LoadFromFile(TempName(L"missing"), 0), std::runtime_error);
}

TEST_F(DownloadWin, APictureIsDownloadedAndLoadedWithEventsOnTheUiThread) {
  loopback::Server server;
  // At 300x300 each file outgrows one 1024-byte chunk, so progress arrives in several reports.
  const std::string png = winimages::Solid(L"image/png", 300, 300, 0xCC3311);
  const std::string jpg = winimages::Solid(L"image/jpeg", 300, 300, 0x11AA55);
  loopback::Route r;
  r.contentType = "image/png";
  r.body = png;
  r.chunk = 1024;
  server.Set("/pic/a.png", r);
  // r is reused, so the JPEG route keeps the 1024-byte chunks.
  r.contentType = "image/jpeg";
  r.body = jpg;
  server.Set("/pic/b.jpg", r);
  struct Case {
    const char* path;
    const std::string* bytes;
    uint32_t rgb;
    int tol;
  };
  const Case cases[] = {{"/pic/a.png", &png, 0xCC3311, 0}, {"/pic/b.jpg", &jpg, 0x11AA55, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    scene::TvxBitmap bmp;
    std::vector<std::string> log;
    bool allOnUi = true;
    uint32_t lastProgress = 0;
    const std::u16string file = TempName(L"dl");
    TFileDownLoadThread t(
        U16(server.Url(c.path)), file, &bmp,
        [&](TFileDownLoadThread*, uint32_t p, uint32_t) {
          allOnUi &= loop.IsUiThread();
          lastProgress = p;
          // Consecutive reports fold into one entry, so the log does not depend on how many chunks
          // arrive.
          if (log.empty() || log.back() != "progress") log.push_back("progress");
        },
        [&](TFileDownLoadThread* s) {
          allOnUi &= loop.IsUiThread();
          EXPECT_EQ(s, &t);
          // The width is logged so the test shows the picture is already loaded when completion
          // fires.
          log.push_back("complete " + std::to_string(bmp.Width()));
        },
        [&](TFileDownLoadThread*, int32_t reason) {
          log.push_back("fail " + std::to_string(reason));
        },
        false);
    // A false result means the time limit ran out before the thread finished.
    ASSERT_TRUE(loop.PumpUntil([&] { return t.Finished(); }, 30000));
    EXPECT_TRUE(allOnUi);
    EXPECT_EQ(log, (std::vector<std::string>{"progress", "complete 300"}));
    // The last report carries the whole byte count, the encoded file's size.
    EXPECT_EQ(lastProgress, c.bytes->size());
    EXPECT_EQ(ReadAll(file), *c.bytes);
    EXPECT_TRUE(winimages::Near(Rgb(bmp), c.rgb, c.tol)) << std::hex << Rgb(bmp);
    DeleteFileW(reinterpret_cast<const wchar_t*>(file.c_str()));
  }
}

TEST_F(DownloadWin, FailuresAndNonPicturesLeaveTheBitmapWithoutAPicture) {
  loopback::Server server;
  loopback::Route html;
  html.contentType = "text/html";
  html.body = "<html>no picture here</html>";
  // HTML served under a .png path: the transfer succeeds but the load must fail.
  server.Set("/pic/page.png", html);
  // Under wine the system's download takes a 404 with its error page for a success; the load of
  // that page then fails like any other file that holds no picture.
  struct Case {
    std::string url;
    bool mustFail;
  };
  // The first two cases may finish without a failure event; nothing listens on the unused port, so
  // the third must report a failure.
  const Case cases[] = {
      {server.Url("/pic/missing.png"), false},
      {server.Url("/pic/page.png"), false},
      {"http://127.0.0.1:" + std::to_string(loopback::UnusedPort()) + "/pic/a.png", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    scene::TvxBitmap bmp;
    std::vector<std::string> log;
    int32_t reason = 0;
    TFileDownLoadThread t(
        U16(c.url), TempName(L"nf"), &bmp, [](TFileDownLoadThread*, uint32_t, uint32_t) {},
        [&](TFileDownLoadThread*) { log.push_back("complete"); },
        [&](TFileDownLoadThread*, int32_t r) {
          reason = r;
          log.push_back("fail");
        },
        false);
    ASSERT_TRUE(loop.PumpUntil([&] { return t.Finished(); }, 30000));
    EXPECT_TRUE(bmp.IsEmpty());
    // No event at all is allowed only where failure is not required, and then the thread must hold
    // a fatal exception from the load.
    if (log.empty()) {
      EXPECT_FALSE(c.mustFail);
      EXPECT_TRUE(t.FatalException);  // the load failed: no completion, nothing reported
    } else {
      EXPECT_EQ(log, (std::vector<std::string>{"fail"}));
      EXPECT_LT(reason, 0);  // a failure code
    }
    // The name was built inline, so the thread is asked for it.
    DeleteFileW(reinterpret_cast<const wchar_t*>(t.SaveFileName().c_str()));
  }
}

TEST_F(DownloadWin, ATerminateRequestOnASlowServerAbortsAtTheNextReport) {
  loopback::Server server;
  loopback::Route slow;
  slow.contentType = "application/octet-stream";
  // 200 KiB sent as 200 chunks of 1 KiB with 20 ms between them takes about four seconds, leaving
  // time to terminate mid-transfer.
  slow.body = std::string(200 * 1024, 'x');
  slow.chunk = 1024;
  slow.chunkDelayMs = 20;
  server.Set("/setup.exe", slow);
  std::vector<std::string> log;
  // A report with bytes shows the transfer has begun before Terminate is sent.
  std::atomic<bool> started{false};
  bool terminated = false;
  int reportsAfterTerminate = 0;
  TFileUpdateThread* self = nullptr;
  TFileUpdateThread t(
      U16(server.Url("/setup.exe")), TempName(L"slow"),
      [&](TFileUpdateThread* s, uint32_t p, uint32_t) {
        self = s;
        if (p > 0) started = true;
        if (terminated) ++reportsAfterTerminate;
      },
      [&](TFileUpdateThread*) { log.push_back("complete"); },
      [&](TFileUpdateThread*, int32_t r) { log.push_back("fail " + std::to_string(r)); }, false);
  ASSERT_TRUE(loop.PumpUntil([&] { return started.load(); }, 30000));
  t.Terminate();
  // Set after Terminate so only later reports are counted.
  terminated = true;
  ASSERT_TRUE(loop.PumpUntil([&] { return t.Finished(); }, 60000));
  EXPECT_EQ(self, &t);
  // The next report still reached OnProcess, and its answer stopped the download.
  EXPECT_GE(reportsAfterTerminate, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"fail " + std::to_string(int32_t(E_ABORT))}));
  // A saved file shorter than the body shows the transfer stopped before its end.
  EXPECT_LT(ReadAll(t.SaveFileName()).size(), slow.body.size());
  DeleteFileW(reinterpret_cast<const wchar_t*>(t.SaveFileName().c_str()));
}

}  // namespace
