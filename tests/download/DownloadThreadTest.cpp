// The download threads (cover picture and setup program) against the fake downloader and the
// manual UI loop: construction rule, progress hand-over, abort after a terminate request,
// failures, the picture load and self-freeing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/FakeDownloader.h"
#include "platform/vcl/ManualLoop.h"
#include "player/FileDownLoadThread.h"
#include "update/FileUpdateThread.h"

namespace {

// A picture format for the tests: "PIC" then width and height bytes; pixels all 0xFF112233.
bool DecodeTestPicture(const uint8_t* data, size_t size, scene::DecodedImage* out) {
  // Exactly five bytes are accepted; e.g. "PIC\x04\x02" decodes to 4x2 with 8 pixels, and any
  // other size or prefix fails.
  if (size != 5 || data[0] != 'P' || data[1] != 'I' || data[2] != 'C') return false;
  out->Width = data[3];
  out->Height = data[4];
  out->Pixels.assign(size_t(out->Width) * out->Height, 0xFF112233u);
  return true;
}

// The name is unique per process and case; a file left from an earlier run is removed first, so
// existence checks start clean.
std::u16string TempFile(const char* name) {
  auto p = std::filesystem::temp_directory_path() /
           (std::string("vl-dl-") + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove(p);
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// Result code the fake downloads finish with in the failure cases.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x800C0005u);

class DownloadThreadTest : public ::testing::Test {
 protected:
  // The fake is reset and the test decoder installed before any thread is built, so every download
  // reaches the fake and decodes through DecodeTestPicture.
  void SetUp() override {
    net::fake::Reset();
    scene::SetImageDecoder(DecodeTestPicture);
  }
  // Downloads still waiting in the fake are aborted so their threads can end, then both thread
  // kinds must be gone before the decoder is restored.
  void TearDown() override {
    net::fake::AbortAll();
    EXPECT_TRUE(loop.PumpUntil(
        [] { return TFileDownLoadThread::Live() == 0 && TFileUpdateThread::Live() == 0; }));
    net::fake::Reset();
    scene::SetImageDecoder(nullptr);
  }
  // Full set of events recording into log.
  TFileUpdateProcessEvent Progress() {
    return [this](TFileUpdateThread* s, uint32_t p, uint32_t m) {
      // Each handler checks that it runs on the UI thread and records its sender, so tests can see
      // that events were handed over from the download thread.
      EXPECT_TRUE(loop.IsUiThread());
      senders.push_back(s);
      log.push_back("progress " + std::to_string(p) + "/" + std::to_string(m));
    };
  }
  TFileUpdateCompleteEvent Complete() {
    return [this](TFileUpdateThread* s) {
      EXPECT_TRUE(loop.IsUiThread());
      senders.push_back(s);
      log.push_back("complete");
    };
  }
  TFileUpdateFailEvent Fail() {
    return [this](TFileUpdateThread* s, int32_t reason) {
      EXPECT_TRUE(loop.IsUiThread());
      senders.push_back(s);
      log.push_back("fail " + std::to_string(reason));
    };
  }
  // Pumping while waiting lets events queued by the thread reach the UI thread before it is seen
  // as finished.
  void Finish(vcl::TThread& t) {
    ASSERT_TRUE(loop.PumpUntil([&] { return t.Finished(); }));
  }

  vcl::ManualLoop loop;
  std::vector<std::string> log;
  std::vector<TFileUpdateThread*> senders;
};

TEST_F(DownloadThreadTest, StartsByItselfOnlyWithAllThreeEventsAndNotSuspended) {
  struct Case {
    bool progress, complete, fail, createSuspended, runsAtOnce;
  };
  // Only the first case, with all three events and not suspended, runs at once; any missing event
  // or a suspended request leaves the thread waiting for Start.
  const Case cases[] = {
      {true, true, true, false, true},    {true, true, true, true, false},
      {false, true, true, false, false},  {true, false, true, false, false},
      {true, true, false, false, false},  {false, false, false, false, false},
      {false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.progress << c.complete << c.fail << c.createSuspended);
    TFileUpdateThread t(u"http://127.0.0.1/setup.exe", u"/tmp/x.exe",
                        c.progress ? Progress() : nullptr, c.complete ? Complete() : nullptr,
                        c.fail ? Fail() : nullptr, c.createSuspended);
    EXPECT_EQ(t.Suspended(), !c.runsAtOnce);
    EXPECT_EQ(t.SourceURL(), u"http://127.0.0.1/setup.exe");
    EXPECT_EQ(t.SaveFileName(), u"/tmp/x.exe");
    EXPECT_FALSE(t.FreeOnTerminate);
    if (!c.runsAtOnce) {
      // Waiting 50 ms with no download arriving shows the body has not begun.
      EXPECT_EQ(net::fake::Next(50), nullptr);  // nothing is downloaded until it is started
      t.Start();
    }
    // The body saw the fields the constructor stored.
    auto d = net::fake::Next();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Url(), u"http://127.0.0.1/setup.exe");
    EXPECT_EQ(d->File(), u"/tmp/x.exe");
    // Ending with a failure lets the thread finish; cases without a failure event end silently.
    d->Finish(kNotFound);
    Finish(t);
  }
}

TEST_F(DownloadThreadTest, ProgressReachesOnProcessOnTheUiThreadWhileTheDownloadWaits) {
  TFileUpdateThread t(u"http://h/a", TempFile("p"), Progress(), Complete(), Fail(), false);
  auto d = net::fake::Next();
  ASSERT_NE(d, nullptr);
  // Report returns once the callback answered, which is after OnProcess ran.
  EXPECT_EQ(d->Report(10, 100), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"progress 10/100"}));
  EXPECT_EQ(t.Progress(), 10u);
  // Both extremes pass through unchanged; 0xFFFFFFFF shows up as 4294967295 in the log.
  EXPECT_EQ(d->Report(0, 0), S_OK);  // a total not known yet is passed on as 0
  EXPECT_EQ(d->Report(0xFFFFFFFFu, 0xFFFFFFFFu), S_OK);
  d->Finish(S_OK, "data");
  Finish(t);
  // The completion comes after every report, in order.
  EXPECT_EQ(log, (std::vector<std::string>{"progress 10/100", "progress 0/0",
                                           "progress 4294967295/4294967295", "complete"}));
  for (auto* s : senders) EXPECT_EQ(s, &t);
  std::filesystem::remove(std::filesystem::path(t.SaveFileName()));
}

TEST_F(DownloadThreadTest, ATerminateRequestAbortsAtTheNextReportWhichStillReachesOnProcess) {
  TFileUpdateThread t(u"http://h/slow", TempFile("t"), Progress(), Complete(), Fail(), false);
  auto d = net::fake::Next();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Report(1, 9), S_OK);
  // Terminate changes nothing at once: the next report is still relayed as progress 2/9 and only
  // then answered with E_ABORT.
  t.Terminate();
  EXPECT_EQ(d->Report(2, 9), E_ABORT);
  ASSERT_TRUE(d->WaitEnded());
  // The abort becomes the download's result, which reaches the failure event as its reason.
  EXPECT_EQ(d->Result(), E_ABORT);
  Finish(t);
  EXPECT_EQ(log, (std::vector<std::string>{"progress 1/9", "progress 2/9",
                                           "fail " + std::to_string(int32_t(E_ABORT))}));
}

TEST_F(DownloadThreadTest, ATerminateRequestAfterTheLastReportLetsTheDownloadFinish) {
  auto* bmp = new scene::TvxBitmap;
  bool completed = false;
  // The bitmap is on the heap so it can be deleted once the thread has finished with it; the
  // completion event records whether the picture was loaded by then.
  TFileDownLoadThread t(
      u"http://h/c.png", TempFile("late"), bmp, [](TFileDownLoadThread*, uint32_t, uint32_t) {},
      [&](TFileDownLoadThread*) { completed = !bmp->IsEmpty(); },
      [](TFileDownLoadThread*, int32_t) {}, false);
  auto d = net::fake::Next();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Report(5, 5), S_OK);
  t.Terminate();
  d->Finish(S_OK, "PIC\x03\x02");
  Finish(t);
  EXPECT_TRUE(completed);
  // Width 3 from "PIC\x03\x02": Terminate came after the last report, so nothing was aborted.
  EXPECT_EQ(bmp->Width(), 3);
  delete bmp;
  std::filesystem::remove(std::filesystem::path(t.SaveFileName()));
}

TEST_F(DownloadThreadTest, TerminatedBeforeItsBodyBeganItDownloadsNothingAndReportsNothing) {
  // Created suspended and terminated before Start, so its body begins with the request already
  // set.
  TFileUpdateThread t(u"http://h/a", u"/tmp/none", Progress(), Complete(), Fail(), true);
  t.Terminate();
  t.Start();
  Finish(t);
  EXPECT_TRUE(net::fake::Started().empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(DownloadThreadTest, ShouldAbortSetThroughItsPropertyAbortsAtTheNextReport) {
  // Captured inside the progress handler while the download runs.
  TFileUpdateMonitor* monitor = nullptr;
  TFileUpdateThread t(
      u"http://h/a", TempFile("sa"),
      [&](TFileUpdateThread* s, uint32_t p, uint32_t) {
        monitor = s->CurrentMonitor();
        log.push_back("progress " + std::to_string(p));
      },
      Complete(), Fail(), false);
  auto d = net::fake::Next();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Report(1, 3), S_OK);
  ASSERT_NE(monitor, nullptr);
  EXPECT_FALSE(monitor->ShouldAbort());
  // The system holds a reference of its own beside the thread's during the call.
  EXPECT_EQ(monitor->RefCount(), 2u);
  monitor->SetShouldAbort(true);  // the download thread waits in the fake meanwhile
  EXPECT_EQ(d->Report(2, 3), E_ABORT);
  Finish(t);
  EXPECT_EQ(log, (std::vector<std::string>{"progress 1", "progress 2",
                                           "fail " + std::to_string(int32_t(E_ABORT))}));
  // Once the download has ended, the thread no longer gives out a monitor.
  EXPECT_EQ(t.CurrentMonitor(), nullptr);
}

TEST_F(DownloadThreadTest, FailuresGoToOnFailWithTheResultCodeOrEndSilently) {
  {
    TFileUpdateThread t(u"http://h/missing", u"/tmp/none", Progress(), Complete(), Fail(), false);
    auto d = net::fake::Next();
    ASSERT_NE(d, nullptr);
    d->Finish(kNotFound);
    Finish(t);
    EXPECT_EQ(log, (std::vector<std::string>{"fail " + std::to_string(int32_t(kNotFound))}));
    // One failure event, sent by the thread itself.
    EXPECT_EQ(senders, (std::vector<TFileUpdateThread*>{&t}));
  }
  log.clear();
  {
    // As the update window creates it: no failure event, so it waits for its creator.
    TFileUpdateThread t(u"http://h/missing", u"/tmp/none", Progress(), Complete(), nullptr, false);
    // Without a failure event it is created suspended, as the first test's table shows.
    EXPECT_TRUE(t.Suspended());
    t.Start();
    auto d = net::fake::Next();
    ASSERT_NE(d, nullptr);
    d->Finish(kNotFound);
    Finish(t);
    EXPECT_TRUE(log.empty());
    // A silent failure is not recorded as an exception.
    EXPECT_FALSE(t.FatalException);
  }
}

TEST_F(DownloadThreadTest, AnExceptionFromAHandlerEndsTheThreadWithoutAReport) {
  TFileUpdateThread t(
      u"http://h/a", u"/tmp/none",
      [](TFileUpdateThread*, uint32_t, uint32_t) { throw std::runtime_error("handler"); },
      Complete(), Fail(), false);
  auto d = net::fake::Next();
  ASSERT_NE(d, nullptr);
  // The exception does not go through the system's download: the report is aborted.
  EXPECT_EQ(d->Report(1, 2), E_ABORT);
  Finish(t);
  // Neither failure nor completion is reported after the handler threw; FatalException holds the
  // exception instead.
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(t.FatalException);
}

TEST_F(DownloadThreadTest, ThePictureIsLoadedOnTheUiThreadBeforeOnComplete) {
  scene::TvxBitmap bmp;
  std::vector<std::string> seen;
  const std::u16string file = TempFile("pic");
  TFileDownLoadThread t(
      u"http://h/c.png", file, &bmp,
      [&](TFileDownLoadThread*, uint32_t, uint32_t) { seen.push_back("progress"); },
      [&](TFileDownLoadThread* s) {
        EXPECT_EQ(s, &t);
        EXPECT_TRUE(loop.IsUiThread());
        seen.push_back("complete " + std::to_string(bmp.Width()) + "x" +
                       std::to_string(bmp.Height()));
      },
      [&](TFileDownLoadThread*, int32_t) { seen.push_back("fail"); }, false);
  auto d = net::fake::Next();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Report(5, 5), S_OK);
  // Even after the last report the bitmap is empty: the picture is loaded only once the download
  // ends.
  EXPECT_TRUE(bmp.IsEmpty());
  d->Finish(S_OK, "PIC\x04\x02");
  Finish(t);
  // "complete 4x2" shows the bitmap was filled before the completion event ran.
  EXPECT_EQ(seen, (std::vector<std::string>{"progress", "complete 4x2"}));
  EXPECT_EQ(bmp.Pixels()[0], 0xFF112233u);
  // The downloaded file stays.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(file)));
  std::filesystem::remove(std::filesystem::path(file));
}

TEST_F(DownloadThreadTest, PictureCasesWithoutCompletionEventWithNoPictureAndWithTheBitmapGone) {
  struct Case {
    const char* name;
    std::string contents;
    bool deleteBitmapFirst;
    int width;  // -1: the bitmap is gone
  };
  // The HTML body is not five bytes, so decoding fails and the 1x1 bitmap keeps width 1.
  const Case cases[] = {
      {"no OnComplete still loads", std::string("PIC\x02\x02", 5), false, 2},
      {"no picture leaves the bitmap as it was", "<html>not found</html>", false, 1},
      {"bitmap gone loads nothing", std::string("PIC\x02\x02", 5), true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1x1 at the start, so a bitmap left untouched is told apart from a loaded 2x2 one.
    auto* bmp = new scene::TvxBitmap(1, 1);
    const std::u16string file = TempFile("case");
    // With no events at all it is created suspended and must be started.
    auto* t = new TFileDownLoadThread(u"http://h/c", file, bmp, nullptr, nullptr, nullptr, false);
    std::atomic<bool> gone{false};
    // A self-freeing thread may be deleted once it ends, so the test waits on its terminate event
    // through an atomic flag instead of calling Finish on it.
    t->FreeOnTerminate = true;
    t->OnTerminate = [&](vcl::TThread*) { gone = true; };
    EXPECT_TRUE(t->Suspended());
    t->Start();
    auto d = net::fake::Next();
    ASSERT_NE(d, nullptr);
    // The bitmap is deleted before the download ends; the thread must not load into it.
    if (c.deleteBitmapFirst) {
      delete bmp;
      bmp = nullptr;
    }
    d->Finish(S_OK, c.contents);
    ASSERT_TRUE(loop.PumpUntil([&] { return gone.load(); }));
    if (bmp) {
      EXPECT_EQ(bmp->Width(), c.width);
      delete bmp;
    }
    std::filesystem::remove(std::filesystem::path(file));
  }
  // Self-freeing threads leave nothing behind (the leak checker watches the thread objects and
  // their monitors).
  ASSERT_TRUE(loop.PumpUntil([] { return net::fake::Running() == 0; }));
}

TEST(DownloadMonitor, AnswersOnlyForWhatItImplementsAndCountsItsReferences) {
  auto* m = new TDownLoadMonitor(nullptr);
  // No reference is counted until an interface is asked for.
  EXPECT_EQ(m->RefCount(), 0u);
  EXPECT_FALSE(m->ShouldAbort());
  // Set to non-null so the test sees a failed query clear it.
  void* out = reinterpret_cast<void*>(1);
  // An interface id the monitor does not implement.
  const IID other = {0x79eac9e4, 0xbaf9, 0x11ce, {0x8c, 0x82, 0x00, 0xaa, 0x00, 0x4b, 0xa9, 0x0b}};
  EXPECT_EQ(m->QueryInterface(other, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(m->QueryInterface(IID_IBindStatusCallback, nullptr), E_POINTER);
  EXPECT_EQ(m->QueryInterface(IID_IBindStatusCallback, &out), S_OK);
  EXPECT_EQ(out, static_cast<IBindStatusCallback*>(m));
  EXPECT_EQ(m->QueryInterface(IID_IUnknown, &out), S_OK);
  // Each successful query adds a reference: two queries give 2.
  EXPECT_EQ(m->RefCount(), 2u);
  LONG priority = 7;
  EXPECT_EQ(m->GetPriority(&priority), S_OK);
  // GetPriority leaves the value as it was passed.
  EXPECT_EQ(priority, 7);  // left as it was passed
  EXPECT_EQ(m->OnStartBinding(0, nullptr), S_OK);
  EXPECT_EQ(m->OnLowResource(0), S_OK);
  EXPECT_EQ(m->OnProgress(1, 2, 5, nullptr), S_OK);  // no thread: nothing relayed
  EXPECT_EQ(m->OnStopBinding(S_OK, nullptr), S_OK);
  DWORD flags = 0x55;
  EXPECT_EQ(m->GetBindInfo(&flags, nullptr), S_OK);
  // The bind flags stay as they were passed.
  EXPECT_EQ(flags, 0x55u);
  EXPECT_EQ(m->OnDataAvailable(0, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(m->OnObjectAvailable(IID_IUnknown, nullptr), S_OK);
  m->SetShouldAbort(true);
  // Once set, every later report is answered with E_ABORT.
  EXPECT_EQ(m->OnProgress(1, 2, 5, nullptr), E_ABORT);
  EXPECT_EQ(m->OnProgress(2, 2, 5, nullptr), E_ABORT);  // never goes back
  EXPECT_EQ(m->Release(), 1u);
  EXPECT_EQ(m->Release(), 0u);  // freed here (the leak checker would see it otherwise)
}

}  // namespace
