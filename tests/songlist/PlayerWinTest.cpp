// The play list in the real window on the real audio library under wine: what reaches the sound
// device is captured through ALSA's file device, and the player bar's buttons are pressed with
// the mouse through the scene's window.
#include <windows.h>

#include <gtest/gtest.h>
#include <ole2.h>
#include <sys/stat.h>

#include <string>

#include "audio/AudioEngine.h"
#include "platform/vcl/ManualLoop.h"
#include "player/untMain.h"
#include "player/untMain_win32.h"
#include "tests/basswin/Analysis.h"

namespace {

constexpr char kCapture[] = "capture-player.wav";
constexpr size_t kRate = 44100;

std::u16string TonesFolder() {
  wchar_t dir[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, dir);
  const std::wstring w = std::wstring(dir) + L"\\tones\\";
  return std::u16string(w.begin(), w.end());
}

// Frames the device has taken so far.
size_t CapturedFrames() {
  struct _stat64 st;
  if (_stat64(kCapture, &st) != 0 || st.st_size < 44) return 0;
  return static_cast<size_t>(st.st_size - 44) / 4;
}

class PlayerOnLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    DeleteFileA(kCapture);
    window = std::make_unique<TVlMainWindow>();
    ASSERT_TRUE(window->Created());
    form = VlMain;
    ASSERT_NE(form, nullptr);
    window->Show();
    form->btnListClick(form);
    form->SongUrl = TonesFolder();
    Pump();
  }
  void TearDown() override {
    window.reset();
    loop.PumpUntil([] { return TStreamCreateURLThread::LiveCount() == 0; });
    OleUninitialize();
  }

  // Window messages and the engine's hand-overs.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    loop.ProcessMessages();
  }
  bool PumpUntil(const std::function<bool()>& done, unsigned ms = 20000) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done()) {
      if (GetTickCount64() > end) return false;
      Pump();
      Sleep(5);
    }
    return true;
  }
  TAudioEngine& Engine() { return *MainAudioEngine.load(); }

  // The button pressed and released with the mouse, where the scene's window shows it.
  void Click(scene::TvxObject* button) {
    HWND host = FindWindowExW(window->Window(), nullptr, L"VlSceneHost", nullptr);
    ASSERT_NE(host, nullptr);
    const scene::RectF layer = button->Layer()->SceneRect();
    const scene::RectF r = button->AbsoluteRect();
    const int x = static_cast<int>(layer.Left + (r.Left + r.Right) / 2);
    const int y = static_cast<int>(layer.Top + (r.Top + r.Bottom) / 2);
    const LPARAM at = MAKELPARAM(x, y);
    SendMessageW(host, WM_MOUSEMOVE, 0, at);
    SendMessageW(host, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(host, WM_LBUTTONUP, 0, at);
    Pump();
  }

  // Waits until the device has taken `frames` more, then measures the newest `window` frames.
  basstest::Tone Listen(size_t frames, size_t window = kRate / 5) {
    const size_t from = CapturedFrames();
    EXPECT_TRUE(PumpUntil([&] { return CapturedFrames() >= from + frames; }))
        << "the device took no sound";
    basstest::Capture c;
    EXPECT_TRUE(basstest::ReadCapture(kCapture, c));
    const size_t end = c.Frames();
    return basstest::Measure(c, end > window ? end - window : 0, end);
  }
  // The song that plays now, once it has started: its tone.
  double PlayingTone() {
    EXPECT_TRUE(PumpUntil([&] { return Engine().EngineState() == stPlaying; }));
    return Listen(kRate / 4, kRate / 10).frequency;
  }
  std::string Playing() {
    const std::u16string& s = Engine().CurSong();
    const size_t slash = s.find_last_of(u'\\');
    return std::string(s.begin() + static_cast<long>(slash + 1), s.end());
  }

  vcl::ManualLoop loop;
  std::unique_ptr<TVlMainWindow> window;
  TVlMain* form = nullptr;
};

TEST_F(PlayerOnLibrary, ThreeToneAlbumFollowsTheButtonsAndWrapsAtTheEnd) {
  form->ParseSongList(u"/song1.mp3|One|1,/song2.mp3|Two|2,/song3.mp3|Three|3");
  form->btnPlayAlbmuClick(nullptr);
  EXPECT_NEAR(PlayingTone(), 440, 5);
  EXPECT_EQ(Playing(), "song1.mp3");

  Click(form->btnNext);
  EXPECT_EQ(Playing(), "song2.mp3");
  EXPECT_NEAR(PlayingTone(), 660, 5);

  Click(form->btnLast);
  EXPECT_EQ(Playing(), "song1.mp3");
  EXPECT_NEAR(PlayingTone(), 440, 5);

  // Previous from the first song plays the last; when it ends, the first comes again.
  Click(form->btnLast);
  EXPECT_EQ(Playing(), "song3.mp3");
  EXPECT_NEAR(PlayingTone(), 990, 5);
  ASSERT_TRUE(PumpUntil([&] { return Playing() == "song1.mp3"; }));
  EXPECT_NEAR(PlayingTone(), 440, 5);

  // The play button pauses: the device gets silence, or nothing at all, until it resumes.
  Click(form->btnPlay);
  EXPECT_EQ(Engine().EngineState(), stPaused);
  Sleep(100);
  Pump();
  const size_t paused = CapturedFrames();
  Sleep(500);
  Pump();
  basstest::Capture c;
  ASSERT_TRUE(basstest::ReadCapture(kCapture, c));
  if (c.Frames() > paused) {
    EXPECT_LT(basstest::Measure(c, paused).peak, 0.01);
  }
  Click(form->btnPlay);
  EXPECT_EQ(Engine().EngineState(), stPlaying);
  EXPECT_NEAR(Listen(kRate / 10, kRate / 20).frequency, 440, 5);
}

TEST_F(PlayerOnLibrary, VolumeUpRaisesTheLevelMuteSilencesUnmuteRestores) {
  form->ParseSongList(u"/long.mp3|Long|1");
  form->btnPlayAlbmuClick(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Engine().EngineState() == stPlaying; }));
  const double start = Listen(kRate / 2).peak;
  EXPECT_NEAR(start, 0.5 * 0.8, 0.05);

  for (int i = 0; i < 4; ++i) Click(form->btnvMax);
  EXPECT_EQ(form->TxtVolume->Text(), u"100");
  const double loud = Listen(kRate / 2).peak;
  EXPECT_NEAR(loud / start, 1.0 / 0.8, 0.05);

  Click(form->btnV);
  EXPECT_TRUE(IsMute);
  EXPECT_LT(Listen(kRate / 2).peak, 0.01);

  Click(form->btnV);
  EXPECT_FALSE(IsMute);
  EXPECT_NEAR(Listen(kRate / 2).peak, loud, 0.02);
}

}  // namespace
