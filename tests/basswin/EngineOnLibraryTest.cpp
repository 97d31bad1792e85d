// The engine on the real audio library under wine: a local WAV and MP3 and an MP3 over HTTP play to
// their end with the engine's reports in order, and a missing address fails with the library's
// code.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "platform/vcl/ManualLoop.h"
#include "tests/basswin/Analysis.h"
#include "tools/loopback-http/LoopbackHttp.h"

namespace {

std::vector<uint8_t> ReadAll(const std::wstring& path) {
  std::vector<uint8_t> d;
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return d;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) d.insert(d.end(), buf, buf + n);
  fclose(f);
  return d;
}

std::wstring Fixture(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, dir);
  return std::wstring(dir) + L"\\fixtures\\" + name;
}

std::u16string U16(const std::wstring& w) {
  return std::u16string(w.begin(), w.end());
}
std::u16string U16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

class EngineOnLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    StreamCreateLock = std::make_unique<vcl::TCriticalSection>();
    engine = new TAudioEngine(0, u"");
    MainAudioEngine = engine;
    engine->SetOnAudioEvent([this](int s) { events.push_back(s); });
    engine->SetOnAudioFinish([this](int s) { events.push_back(-s); });
    engine->SetOnAudioFail([this](int s, int code) {
      events.push_back(-10 * s);
      failCode = code;
    });
    engine->SetOnAudioProcess([this](int, float maxPos, float curPos, TFFTData&, TWaveData&) {
      lastMax = maxPos;
      lastCur = curPos;
    });
    engine->SetOnAudioStreamDown([this](const void*, uint32_t len, uint32_t) { down += len; });
    engine->SetVolume(0.8f);
  }
  void TearDown() override {
    MainAudioEngine = nullptr;
    delete engine;
    loop.PumpUntil([] { return TStreamCreateURLThread::LiveCount() == 0; });
    StreamCreateLock.reset();
  }
  bool WaitState(int state, unsigned ms = 15000) {
    return loop.PumpUntil([&] { return engine->EngineState() == state; }, ms);
  }

  vcl::ManualLoop loop;
  TAudioEngine* engine = nullptr;
  std::vector<int> events;
  int failCode = 0;
  float lastMax = -1, lastCur = -1;
  std::atomic<uint64_t> down{0};
};

struct LocalSong {
  const wchar_t* file;
  float lengthMs, lengthSlackMs;
  // kbit/s as the engine reports it: the file's bytes over the length, which for an MP3 with
  // lame's Info frame leaves out the encoder's delay and padding.
  int bitrate;
  double peakSlack;
};

class EngineOnLibraryLocal : public EngineOnLibrary,
                             public ::testing::WithParamInterface<LocalSong> {};

TEST_P(EngineOnLibraryLocal, PlaysALocalFileToItsEnd) {
  const LocalSong& song = GetParam();
  engine->Play(U16(Fixture(song.file)));
  ASSERT_TRUE(WaitState(stPlaying));
  loop.Advance(50);
  EXPECT_NEAR(lastMax, song.lengthMs, song.lengthSlackMs);
  EXPECT_GE(lastCur, 0.0f);
  EXPECT_NEAR(engine->Bitrate(), song.bitrate, 2);
  ASSERT_TRUE(WaitState(stFinished));
  EXPECT_EQ(events, (std::vector<int>{stPlaying, -stFinished}));
  // What reached the device: the 1 kHz tone at the engine's volume.
  basstest::Capture c;
  ASSERT_TRUE(basstest::ReadCapture("capture-engine.wav", c));
  const basstest::Tone t = basstest::Measure(c);
  EXPECT_NEAR(t.frequency, 1000.0, 2.0);
  EXPECT_NEAR(t.peak, 0.5 * 0.8, song.peakSlack);
}

// 16-bit stereo at 44.1 kHz is 1411.2 kbit/s, plus the header.
INSTANTIATE_TEST_SUITE_P(Formats, EngineOnLibraryLocal,
                         ::testing::Values(LocalSong{L"tone1k.wav", 2000, 5, 1412, 0.03},
                                           LocalSong{L"tone1k.mp3", 2000, 1, 133, 0.05}));

TEST_F(EngineOnLibrary, PlaysAnMp3OverHttpToItsEnd) {
  loopback::Server server;
  loopback::Route song;
  const std::vector<uint8_t> mp3 = ReadAll(Fixture(L"tone1k.mp3"));
  ASSERT_FALSE(mp3.empty());
  song.body.assign(mp3.begin(), mp3.end());
  server.Set("/song.mp3", song);
  engine->Play(U16(server.Url("/song.mp3")));
  ASSERT_TRUE(WaitState(stPlaying));
  EXPECT_NEAR(engine->Bitrate(), 128, 2);
  ASSERT_TRUE(WaitState(stFinished));
  EXPECT_EQ(events, (std::vector<int>{stConnecting, stPlaying, -stFinished}));
  EXPECT_EQ(down.load(), mp3.size());
}

TEST_F(EngineOnLibrary, AMissingAddressFailsWithTheLibrarysCode) {
  loopback::Server server;
  loopback::Route missing;
  missing.status = 404;
  server.Set("/none.mp3", missing);
  engine->Play(U16(server.Url("/none.mp3")));
  ASSERT_TRUE(WaitState(stOpenFailed));
  loop.PumpUntil([&] { return events.size() >= 3; }, 5000);
  EXPECT_EQ(events, (std::vector<int>{stConnecting, -stOpenFailed, -10 * stOpenFailed}));
  EXPECT_EQ(failCode, BASS_ERROR_HTTP);
}

}  // namespace
