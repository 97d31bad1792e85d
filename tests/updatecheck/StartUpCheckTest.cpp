// The main window's side of the update check: FormCreate starts it, ChkNetTerminate hands over to
// the update window and opens the home page; a window that goes first is left alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "platform/bass/fake/FakeBass.h"
#include "platform/net/HttpFake.h"
#include "platform/sys/FileVersionStandIn.h"
#include "platform/vcl/ManualLoop.h"
#include "player/untMain.h"
#include "tests/player/PlayerFakes.h"
#include "update/UntCkUpThread.h"

namespace {

// Records the update step's calls, with what the update window would read.
class UpdateHost : public fakes::Host {
 public:
  void HideMainWindow() override { Log.push_back("hide"); }
  void ShowUpdateWindow() override {
    Log.push_back("update " + fakes::Narrow(VlMain->NewFilePath) +
                  (Navigated->empty() ? "" : " after navigation"));
  }
  void Close() override { Log.push_back("close"); }

  std::vector<std::string> Log;
  const std::vector<std::u16string>* Navigated = nullptr;
};

class StartUpCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    fakebass::Reset();
    scene::SetImageDecoder(fakes::DecodePngSize);
    sys::standin::SetFileVersion(host.ExeName(), sys::TFileVersion{1, 0, 0, 1});
    host.Navigated = &web.Navigated;
    form = std::make_unique<TVlMain>(&host, &web);
    VlMain = form.get();
  }
  void TearDown() override {
    if (form && MainAudioEngine) form->FormDestroy(form.get());
    form.reset();
    scene::SetImageDecoder(nullptr);
    net::fake::SetHttpHandler(nullptr);
    sys::standin::ClearFileVersions();
  }

  void Serve(std::u16string body) {
    net::fake::SetHttpHandler([this, body](std::u16string_view url) {
      std::lock_guard lock(mu);
      requests.emplace_back(url);
      return body;
    });
  }

  // FormCreate, then the loop runs until the check's handler has set IsOnline as expected (it is
  // set to the other value first, so the change shows the handler ran).
  void StartAndWait(bool online) {
    IsOnline = !online;
    form->FormCreate(form.get());
    ASSERT_TRUE(loop.PumpUntil([&] { return IsOnline == online; }));
  }

  vcl::ManualLoop loop;
  UpdateHost host;
  fakes::Browser web;
  std::unique_ptr<TVlMain> form;
  std::mutex mu;
  std::vector<std::u16string> requests;
};

const std::u16string kManifest =
    u"<vlmain><ver value=\"1001\"/><newfile value=\"http://up/vl.exe\"/>"
    u"<host value=\"http://Site/Index.asp\"/><murl value=\"http://site/music/\"/></vlmain>";

TEST_F(StartUpCheck, OnlineOpensTheHomePageAndKeepsTheAddresses) {
  Serve(kManifest);  // same version as the program: no update
  StartAndWait(true);
  EXPECT_EQ(web.Navigated, std::vector<std::u16string>{u"http://site/index.asp"});
  EXPECT_EQ(form->HostUrl, u"http://site/index.asp");
  EXPECT_EQ(form->SongUrl, u"http://site/music/");
  EXPECT_EQ(form->NewFilePath, u"");
  EXPECT_TRUE(host.Log.empty());
  std::lock_guard lock(mu);
  EXPECT_EQ(requests, std::vector<std::u16string>{UpdateManifestUrl()});
}

TEST_F(StartUpCheck, NewerVersionHidesRunsTheUpdateWindowClosesAndStillOpensTheHomePage) {
  Serve(
      u"<VLMain><ver value=\"1002\"/><newfile value=\"http://Up/VL.exe\"/>"
      u"<host value=\"http://site/\"/><murl value=\"http://site/m/\"/></VLMain>");
  StartAndWait(true);
  EXPECT_EQ(host.Log, (std::vector<std::string>{"hide", "update http://up/vl.exe", "close"}));
  EXPECT_EQ(form->NewFilePath, u"http://up/vl.exe");
  EXPECT_EQ(web.Navigated, std::vector<std::u16string>{u"http://site/"});
  EXPECT_EQ(form->SongUrl, u"http://site/m/");
}

TEST_F(StartUpCheck, OfflineLeavesTheBrowserBlankAndTheAddressesEmpty) {
  net::fake::SetHttpHandler(nullptr);  // every request fails
  StartAndWait(false);
  EXPECT_TRUE(web.Navigated.empty());
  EXPECT_EQ(form->HostUrl, u"");
  EXPECT_EQ(form->SongUrl, u"");
  EXPECT_TRUE(host.Log.empty());
}

TEST_F(StartUpCheck, ManifestWithoutHostLeavesTheBrowserBlank) {
  Serve(u"<vlmain><ver value=\"1001\"/><murl value=\"http://site/m/\"/></vlmain>");
  StartAndWait(true);
  EXPECT_TRUE(web.Navigated.empty());
  EXPECT_EQ(form->HostUrl, u"");
  EXPECT_EQ(form->SongUrl, u"http://site/m/");
}

// The check's answer is held back until the test lets it go.
class HeldCheck : public StartUpCheck {
 protected:
  void SetUp() override {
    StartUpCheck::SetUp();
    net::fake::SetHttpHandler([this](std::u16string_view) {
      std::unique_lock lock(mu);
      asked = true;
      cv.notify_all();
      cv.wait(lock, [this] { return released; });
      return kManifest;
    });
  }
  void TearDown() override {
    Release();
    StartUpCheck::TearDown();
  }
  void WaitUntilAsked() {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [this] { return asked; }));
  }
  void Release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
  // Waits in real time for the check's hand-over to reach the loop.
  bool WaitForHandOver() {
    for (int i = 0; i < 1000 && loop.Pending() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return loop.Pending() > 0;
  }

  std::condition_variable cv;
  bool asked = false;
  bool released = false;
};

TEST_F(HeldCheck, WindowClosedWhileTheCheckRunsEndsWithoutWaitingAndTheHandlerNeverRuns) {
  IsOnline = false;
  form->FormCreate(form.get());
  WaitUntilAsked();
  // The loop ends and the window goes while the check still waits for its answer.
  loop.Terminate();
  form->FormDestroy(form.get());
  form.reset();
  Release();
  ASSERT_TRUE(WaitForHandOver());
  loop.ProcessMessages();
  EXPECT_FALSE(IsOnline);
  EXPECT_TRUE(web.Navigated.empty());
  EXPECT_TRUE(host.Log.empty());
}

TEST_F(HeldCheck, CheckEndingAfterTheLoopHasEndedIsIgnored) {
  IsOnline = false;
  form->FormCreate(form.get());
  WaitUntilAsked();
  loop.Terminate();
  Release();
  ASSERT_TRUE(WaitForHandOver());
  loop.ProcessMessages();
  EXPECT_FALSE(IsOnline);
  EXPECT_TRUE(web.Navigated.empty());
}

}  // namespace
