// The update window's logic on the scene model, with the test-driven download and a host that
// records what the window asks of the system.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/net/FakeDownloader.h"
#include "platform/vcl/ManualLoop.h"
#include "update/FileUpdateThread.h"
#include "update/untUpdate.h"

namespace {

std::tm Date(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 23;
  t.tm_min = 59;
  return t;
}

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

TEST(UpdateFileName, TempFolderVlDateExe) {
  struct Case {
    std::tm date;
    const char16_t* text;
  } cases[] = {
      {Date(2026, 12, 14), u"261214"},
      {Date(2009, 1, 5), u"090105"},
      {Date(2000, 10, 31), u"001031"},
      {Date(1999, 2, 28), u"990228"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(FormatDateYYMMDD(c.date), c.text);
    EXPECT_EQ(SetupFileName(u"C:\\Temp dir\\", c.date),
              u"C:\\Temp dir\\vl" + std::u16string(c.text) + u".exe");
  }
}

TEST(UpdateProgress, PercentIsFormedWideAndTruncated) {
  struct Case {
    uint32_t progress, max;
    uint64_t percent;
  } cases[] = {
      {199, 200, 99},
      {50'000'000, 100'000'000, 50},
      {0, 1, 0},
      {1, 3, 33},
      {200, 200, 100},
      // 100 x the count does not fit 32 bits.
      {4'294'967'295u, 4'294'967'295u, 100},
      {4'000'000'000u, 4'294'967'295u, 93},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.progress) + "/" + std::to_string(c.max));
    EXPECT_EQ(ProgressPercent(c.progress, c.max), c.percent);
  }
}

class RecordingHost : public TfrmUpdateHost {
 public:
  std::u16string temp;
  std::tm now = Date(2026, 12, 14);
  bool trusted = true;
  std::vector<std::u16string> verified;
  std::vector<std::pair<std::u16string, int>> started;
  int closes = 0;

  std::u16string TempFolder() override { return temp; }
  std::tm LocalNow() override { return now; }
  bool VerifySetup(const std::u16string& file) override {
    verified.push_back(file);
    return trusted;
  }
  bool StartProgram(const std::u16string& cmd, int show) override {
    started.emplace_back(cmd, show);
    return true;
  }
  void CloseWindow() override { ++closes; }
};

constexpr char16_t kUrl[] = u"http://127.0.0.1:8080/vlup/setup.exe";

class UpdateWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    net::fake::Install();
    net::fake::Reset();
    dir = std::filesystem::temp_directory_path() /
          ("vl update test " + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    std::string d = dir.string() + "/";
    host.temp.assign(d.begin(), d.end());
  }
  void TearDown() override {
    form.reset();
    net::fake::Reset();
    DrainLeftThreads();
    std::filesystem::remove_all(dir);
  }
  // Creates the window (FormCreate starts the download) and takes the download call.
  std::shared_ptr<net::fake::Download> Open() {
    form = std::make_unique<TfrmUpdate>(&host, kUrl);
    auto d = net::fake::Next();
    EXPECT_TRUE(d);
    return d;
  }
  // A thread that its window left behind frees itself on the UI thread once its download call
  // has returned; nothing tells the test when, so the loop runs for a while.
  void DrainLeftThreads() {
    loop.PumpUntil([] { return net::fake::Running() == 0; });
    loop.PumpUntil([] { return false; }, 300);
  }
  // Pumps until the download thread has ended and its OnTerminate has run.
  void Settle() {
    ASSERT_TRUE(loop.PumpUntil([this] { return form->Download()->Finished(); }));
    loop.ProcessMessages();
  }

  vcl::ManualLoop loop;
  std::filesystem::path dir;
  RecordingHost host;
  std::unique_ptr<TfrmUpdate> form;
};

TEST_F(UpdateWindow, DownloadsNewFilePathIntoTheDatedTempFile) {
  auto d = Open();
  EXPECT_EQ(d->Url(), kUrl);
  EXPECT_EQ(d->File(), host.temp + u"vl261214.exe");
  EXPECT_EQ(form->Filename(), host.temp + u"vl261214.exe");
  EXPECT_EQ(form->Download()->SourceURL(), kUrl);
  // Created as the window creates it (no failure event), it was suspended until FormCreate
  // started it.
  EXPECT_FALSE(form->Download()->OnFail());
  d->Finish(INET_E_DOWNLOAD_FAILURE);
  Settle();

  // A second update on the same day writes to the same file.
  form.reset();
  auto again = Open();
  EXPECT_EQ(again->File(), host.temp + u"vl261214.exe");
}

TEST_F(UpdateWindow, BarFollowsProgressAndIgnoresAnUnknownTotal) {
  auto d = Open();
  EXPECT_EQ(form->ProgressBar1->Value(), 0);
  EXPECT_EQ(d->Report(5, 0), S_OK);
  EXPECT_EQ(form->ProgressBar1->Value(), 0);
  EXPECT_EQ(d->Report(199, 200), S_OK);
  EXPECT_EQ(form->ProgressBar1->Value(), 99);
  EXPECT_EQ(d->Report(50'000'000, 100'000'000), S_OK);
  EXPECT_EQ(form->ProgressBar1->Value(), 50);
  EXPECT_EQ(d->Report(7, 0), S_OK);
  EXPECT_EQ(form->ProgressBar1->Value(), 50);
  EXPECT_EQ(form->ProgressBar1->Max(), 100);
}

TEST_F(UpdateWindow, VerifiedSetupIsStartedSilentlyAndTheWindowCloses) {
  auto d = Open();
  d->Finish(S_OK, "MZ");
  Settle();
  // The temp folder's name holds spaces: the quoted command line still names the whole path.
  const std::u16string file = host.temp + u"vl261214.exe";
  ASSERT_NE(file.find(u' '), std::u16string::npos);
  ASSERT_EQ(host.verified.size(), 1u);
  EXPECT_EQ(host.verified[0], file);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].first, u"\"" + file + u"\" /SILENT");
  EXPECT_EQ(host.started[0].second, 1);
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(host.closes, 1);
  EXPECT_FALSE(form->Failed());
}

TEST_F(UpdateWindow, RefusedSignatureStartsNothingAndLetsTheUserClose) {
  host.trusted = false;
  auto d = Open();
  d->Finish(S_OK, "MZ not really a program");
  Settle();
  EXPECT_EQ(host.verified.size(), 1u);
  EXPECT_TRUE(host.started.empty());
  EXPECT_TRUE(form->Failed());
  EXPECT_FALSE(form->Closed());
  EXPECT_EQ(form->Text1->Text(), TfrmUpdate::kFailedText);
  EXPECT_FALSE(form->AniIndicator1->Enabled());
  ASSERT_TRUE(form->btnClose->Visible());
  form->btnClose->OnClick(form->btnClose);
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(host.closes, 1);
}

TEST_F(UpdateWindow, FailedDownloadIsReportedAndNothingRuns) {
  auto d = Open();
  EXPECT_EQ(d->Report(10, 200), S_OK);
  d->Finish(INET_E_RESOURCE_NOT_FOUND);
  Settle();
  EXPECT_TRUE(host.verified.empty());
  EXPECT_TRUE(host.started.empty());
  EXPECT_TRUE(form->Failed());
  EXPECT_FALSE(form->Closed());
  EXPECT_EQ(form->ProgressBar1->Value(), 5);  // left at its last value
  EXPECT_FALSE(form->AniIndicator1->Enabled());
  EXPECT_TRUE(form->btnClose->Visible());
}

TEST_F(UpdateWindow, ClosedBeforeTheDownloadEndsStartsNothing) {
  auto d = Open();
  form->Close();
  EXPECT_EQ(host.closes, 1);
  d->Finish(S_OK);
  Settle();
  EXPECT_TRUE(host.verified.empty());
  EXPECT_TRUE(host.started.empty());
  EXPECT_FALSE(form->Failed());
}

TEST_F(UpdateWindow, FreedWhileDownloadingAbortsAndReleasesTheThread) {
  auto d = Open();
  EXPECT_EQ(d->Report(1, 100), S_OK);
  form.reset();  // does not wait for the download
  // The next report is aborted and reaches no window; the thread object frees itself (the
  // leak check of the sanitizer build would see it otherwise).
  EXPECT_EQ(d->Report(2, 100), E_ABORT);
  ASSERT_TRUE(d->WaitEnded());
  DrainLeftThreads();
  EXPECT_TRUE(host.verified.empty());
  EXPECT_TRUE(host.started.empty());
  EXPECT_EQ(host.closes, 0);
}

TEST_F(UpdateWindow, FreedAfterTheDownloadEnded) {
  auto d = Open();
  d->Finish(INET_E_DOWNLOAD_FAILURE);
  Settle();
  form.reset();
  loop.ProcessMessages();
  EXPECT_EQ(host.closes, 0);
}

TEST_F(UpdateWindow, LayoutAndFadeIn) {
  auto d = Open();
  using scene::RectF;
  EXPECT_EQ(form->Rectangle1->AbsoluteRect(), (RectF{25, 25, 417, 175}));
  EXPECT_EQ(form->Image1->AbsoluteRect(), (RectF{1, 3, 103, 85}));
  EXPECT_EQ(form->Text1->Text(), u"发现新的版本,正在升级中...");
  EXPECT_TRUE(form->Text1->Font().Italic);
  EXPECT_EQ(form->Text1->Font().Size, 16);
  EXPECT_TRUE(form->AniIndicator1->Enabled());
  EXPECT_FALSE(form->btnClose->Visible());
  EXPECT_TRUE(form->dxScene1.Transparency());
  EXPECT_TRUE(form->dxScene1.DragWindow());
  EXPECT_FLOAT_EQ(form->GUIObjectLayer1->Opacity(), 0.95f);

  form->Loaded();
  EXPECT_EQ(form->Root1->Opacity(), 0);
  loop.Advance(500);
  EXPECT_NEAR(form->Root1->Opacity(), 0.475f, 0.05f);
  loop.Advance(600);
  EXPECT_FLOAT_EQ(form->Root1->Opacity(), 0.95f);
  d->Finish(INET_E_DOWNLOAD_FAILURE);
  Settle();
}

}  // namespace
