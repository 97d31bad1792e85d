// The Windows audio library for real: decoding, playing through ALSA (which writes what it plays
// to capture.wav, see CMakeLists.txt), transport, effects, tags, plug-ins and internet streams
// from a loopback server.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "platform/bass/Bass.h"
#include "platform/bass/win32/Internal.h"
#include "platform/sys/CodePage.h"
#include "tests/basswin/Analysis.h"
#include "tools/loopback-http/LoopbackHttp.h"

using basstest::Capture;
using basstest::Measure;
using basstest::ReadFileBytes;

namespace {

const std::string kFixtures = "fixtures/";
constexpr double kBytesPerSecond = 44100.0 * 4;

std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s = path;
  return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// Counts end syncs and remembers the thread they ran on.
struct EndSync {
  std::atomic<int> calls{0};
  std::atomic<DWORD> thread{0};
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~EndSync() { CloseHandle(event); }
  static void Proc(HSYNC, uint32_t, uint32_t, void* user) {
    auto* self = static_cast<EndSync*>(user);
    self->thread = GetCurrentThreadId();
    ++self->calls;
    SetEvent(self->event);
  }
  bool Wait(DWORD ms = 20000) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }
};

// Where the 2 kHz tone at the end of what was heard begins, after a 1 kHz one: rising zero
// crossings 22 frames apart instead of 44. Silent gaps (before the tone, or where a test device
// ran dry) are passed over.
size_t HighToneStart(const Capture& c, const basstest::Tone& t) {
  size_t start = t.end, prev = 0;
  for (size_t i = t.end; i-- > t.first + 1;) {
    if (c.samples[2 * (i - 1)] < 0 && c.samples[2 * i] >= 0) {
      if (prev == 0) {
        prev = i;  // the last crossing: no period ends there
        continue;
      }
      if (prev - i <= 33) {
        start = i;
      } else if (prev - i < 55) {
        break;
      }
      prev = i;
    }
  }
  return start;
}

class BassWin : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA("capture.wav");
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
  }
  void TearDown() override { BASS_Free(); }

  HSTREAM OpenFile(const std::string& name) {
    const std::string path = kFixtures + name;
    return BASS_StreamCreateFile(false, path.c_str(), 0, 0, 0);
  }
  HSTREAM OpenMemory(const std::vector<uint8_t>& bytes) {
    return BASS_StreamCreateFile(true, bytes.data(), 0, bytes.size(), 0);
  }

  // Plays the stream to its end (started by playing `start`, itself by default), closes the
  // device and reads what ALSA was given.
  Capture PlayToEnd(HSTREAM s, HSTREAM start = 0) {
    EndSync end;
    EXPECT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &EndSync::Proc, &end), 0u);
    EXPECT_TRUE(BASS_ChannelPlay(start ? start : s, false));
    EXPECT_TRUE(end.Wait()) << "the end sync did not come";
    EXPECT_TRUE(BASS_Free());
    Capture c;
    EXPECT_TRUE(basstest::ReadCapture("capture.wav", c));
    EXPECT_EQ(c.rate, 44100u);
    EXPECT_EQ(c.channels, 2u);
    return c;
  }
};

TEST(BassWinBasics, VersionConfigAndPerThreadErrors) {
  EXPECT_EQ(BASS_GetVersion() >> 16, 0x0204u);
  EXPECT_FALSE(BASS_StreamFree(12345));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  std::thread([] {
    EXPECT_FALSE(BASS_SetVolume(2.0f));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  }).join();
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  // Streams need the device.
  EXPECT_EQ(BASS_StreamCreateFile(false, "fixtures/tone1k.wav", 0, 0, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1));
  EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0));
  EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 2000));
  EXPECT_FALSE(BASS_SetConfig(9999, 1));
}

TEST(BassWinNoDevice, InitFailsWithTheDriverCode) {
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DRIVER);
  EXPECT_FALSE(BASS_Start());
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

TEST_F(BassWin, InitTwiceAndOtherRatesAreRefused) {
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  EXPECT_TRUE(BASS_Stop());
  EXPECT_TRUE(BASS_Start());
  EXPECT_TRUE(BASS_SetVolume(0.0f));
  EXPECT_TRUE(BASS_SetVolume(1.0f));
  EXPECT_FALSE(BASS_SetVolume(-0.05f));
  EXPECT_FALSE(BASS_SetVolume(1.2f));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

TEST_F(BassWin, BadHandlesAreRefusedNeverCrash) {
  const HSTREAM s = OpenFile("tone1k.wav");
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(BASS_StreamFree(s));
  uint8_t buf[4096];
  BASS_DX8_PARAMEQ p{};
  for (uint32_t h : {0u, s, 0xdeadbeefu}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(BASS_StreamFree(h));
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), ~0ull);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), ~0ull);
    EXPECT_FALSE(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE));
    EXPECT_LT(BASS_ChannelBytes2Seconds(h, 1000), 0.0);
    EXPECT_FALSE(BASS_ChannelPlay(h, false));
    EXPECT_FALSE(BASS_ChannelPause(h));
    EXPECT_FALSE(BASS_ChannelStop(h));
    EXPECT_FALSE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0.5f));
    EXPECT_EQ(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, &EndSync::Proc, nullptr), 0u);
    EXPECT_EQ(BASS_ChannelGetData(h, buf, 2048), 0xffffffffu);
    EXPECT_EQ(BASS_ChannelGetLevel(h), 0xffffffffu);
    EXPECT_EQ(BASS_ChannelSetFX(h, BASS_FX_DX8_PARAMEQ, 1), 0u);
    EXPECT_FALSE(BASS_FXSetParameters(h, &p));
    EXPECT_FALSE(BASS_FXGetParameters(h, &p));
    EXPECT_EQ(BASS_StreamGetFilePosition(h, BASS_FILEPOS_END), ~0ull);
    EXPECT_EQ(TAGS_Read(h, "%TITL"), nullptr);
    EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  }
}

struct FileCase {
  const char* name;
  double seconds;  // of the decoded stream, at the output rate
  double tolerance;
};

TEST_F(BassWin, OpensEveryFormatWithItsLength) {
  const FileCase cases[] = {
      {"tone1k.wav", 2.0, 0.0001},
      {"tone1k_u8.wav", 1.0, 0.0001},
      {"tone1k_s24.wav", 1.0, 0.0001},
      {"tone1k_f32.wav", 1.0, 0.0001},
      {"tone1k_f64.wav", 1.0, 0.0001},
      {"tone1k_f32ext.wav", 1.0, 0.0001},
      {"tone1k_rf64.wav", 2.0, 0.0001},
      {"tone1k_mono.wav", 1.0, 0.0001},
      {"tone1k_48k.wav", 1.0, 0.0001},
      {"tone1k.aiff", 1.0, 0.0001},
      {"tone1k_22k_mono.wav", 2.0, 0.0001},
      // lame's Info frame says what it added before and after the sound; the layer II encoder
      // writes none, so its delay and last frame's padding are played.
      {"tone1k.mp3", 2.0, 0.0001},
      {"tone1k_22k_mono.mp3", 2.0, 0.0001},
      {"steps_notag.mp3", 78 * 1152 / 44100.0, 0.0001},
      {"tone1k.mp2", 2.0, 0.04},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HSTREAM s = OpenFile(c.name);
    ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
    const uint64_t bytes = BASS_ChannelGetLength(s, BASS_POS_BYTE);
    EXPECT_EQ(bytes % 4, 0u);
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(s, bytes), c.seconds, c.tolerance);
    EXPECT_EQ(BASS_StreamGetFilePosition(s, BASS_FILEPOS_END),
              ReadFileBytes(kFixtures + c.name).size());
    EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), 0u);
    EXPECT_TRUE(BASS_StreamFree(s));
  }
}

TEST_F(BassWin, RefusesWhatItCannotOpen) {
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"missing.wav", BASS_ERROR_FILEOPEN},
      {"empty.wav", BASS_ERROR_FILEFORM},
      {"notsound.ogg", BASS_ERROR_FILEFORM},
      {"truncated.wav", BASS_ERROR_FILEFORM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenFile(c.name), 0u);
    EXPECT_EQ(BASS_ErrorGetCode(), c.code);
  }
  EXPECT_EQ(BASS_StreamCreateFile(false, "fixtures/tone1k.wav", 0, 0, 0x4), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
}

// MPEG-1 layer I frames at 128 kbit/s, 44.1 kHz, stereo, with every allocation 0: silence.
std::vector<uint8_t> SilentLayer1(size_t frames) {
  const size_t bytes = (12 * 128000 / 44100) * 4;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t header[4] = {0xff, 0xff, 0x40, 0x00};
    out.insert(out.end(), header, header + 4);
    out.resize(out.size() + bytes - 4, 0);
  }
  return out;
}

TEST_F(BassWin, DamagedInputIsRefusedOrPlaysWhatIsThere) {
  const std::vector<uint8_t> wav = ReadFileBytes(kFixtures + "tone1k.wav");
  const std::vector<uint8_t> mp3 = ReadFileBytes(kFixtures + "tone1k.mp3");

  // A data chunk that claims far more than the file has: the samples that are there.
  std::vector<uint8_t> lying = wav;
  const uint32_t huge = 0x7ffffff0;
  std::memcpy(&lying[40], &huge, 4);
  HSTREAM s = OpenMemory(lying);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), wav.size() - 44);

  // An MP3 cut in the middle of a frame, and one with garbage in the middle: the whole frames.
  std::vector<uint8_t> cut(mp3.begin(), mp3.begin() + static_cast<ptrdiff_t>(mp3.size() / 2 + 77));
  s = OpenMemory(cut);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(s, BASS_ChannelGetLength(s, BASS_POS_BYTE)), 1.0, 0.06);
  std::vector<uint8_t> holed = mp3;
  for (size_t i = mp3.size() / 3; i < mp3.size() / 3 + 3000; ++i)
    holed[i] = static_cast<uint8_t>(i * 7);
  s = OpenMemory(holed);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  // The frames lost in the hole splice the tone, so its pitch is measured on either side.
  const basstest::Capture c = PlayToEnd(s);
  const basstest::Tone whole = Measure(c);
  ASSERT_GT(whole.end, whole.first);
  const size_t len = whole.end - whole.first;
  EXPECT_NEAR(Measure(c, whole.first, whole.first + len / 4).frequency, 1000.0, 2.0);
  EXPECT_NEAR(Measure(c, whole.end - len / 4, whole.end).frequency, 1000.0, 2.0);
}

TEST_F(BassWin, MpegLayerOneGoesToTheSystemCodec) {
  const std::vector<uint8_t> l1 = SilentLayer1(200);
  const HSTREAM s = OpenMemory(l1);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), 200u * 384 * 4);
  EndSync end;
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &EndSync::Proc, &end), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  EXPECT_TRUE(end.Wait());
}

TEST_F(BassWin, Utf16PathOpensWithTheUnicodeFlag) {
  const std::wstring name = L"fixtures\\\u4e50\u66f2.wav";
  ASSERT_TRUE(CopyFileW(L"fixtures\\tone1k.wav", name.c_str(), FALSE));
  const HSTREAM s = BASS_StreamCreateFile(false, name.c_str(), 0, 0, BASS_UNICODE);
  EXPECT_NE(s, 0u) << BASS_ErrorGetCode();
  BASS_StreamFree(s);
  DeleteFileW(name.c_str());
}

TEST_F(BassWin, PlaysAWavFileThroughTheDevice) {
  const HSTREAM s = OpenFile("tone1k.wav");
  ASSERT_NE(s, 0u);
  Capture c = PlayToEnd(s);
  const basstest::Tone t = Measure(c);
  EXPECT_NEAR(t.frequency, 1000.0, 1.0);
  EXPECT_NEAR(t.peak, 0.5, 0.01);
  EXPECT_NEAR(double(t.heard), 88200.0, 30.0);
}

TEST_F(BassWin, PlaysWavFilesOfFloatAndRf64Shapes) {
  const struct {
    const char* name;
    double frames;
  } cases[] = {{"tone1k_f64.wav", 44100}, {"tone1k_f32ext.wav", 44100}, {"tone1k_rf64.wav", 88200}};
  bool first = true;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    if (!first) {
      ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }
    first = false;
    const HSTREAM s = OpenFile(k.name);
    ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
    const basstest::Tone t = Measure(PlayToEnd(s));
    EXPECT_NEAR(t.frequency, 1000.0, 1.0);
    EXPECT_NEAR(t.peak, 0.5, 0.01);
    EXPECT_NEAR(double(t.heard), k.frames, 30.0);
  }
}

TEST_F(BassWin, PlaysThroughWaveOutWhereTheAudioClientIsMissing) {
  ASSERT_TRUE(BASS_Free());
  vlbass::output::ForceWaveOut(true);
  const bool opened = BASS_Init(-1, 44100, 0, nullptr, nullptr);
  vlbass::output::ForceWaveOut(false);
  ASSERT_TRUE(opened);
  const HSTREAM s = OpenFile("tone1k.wav");
  ASSERT_NE(s, 0u);
  const basstest::Tone t = Measure(PlayToEnd(s));
  EXPECT_NEAR(t.frequency, 1000.0, 1.0);
  EXPECT_NEAR(t.peak, 0.5, 0.01);
  EXPECT_NEAR(double(t.heard), 88200.0, 30.0);
}

TEST_F(BassWin, PlaysMpegFilesThroughTheDevice) {
  for (const char* name : {"tone1k.mp3", "tone1k_22k_mono.mp3", "tone1k.mp2"}) {
    SCOPED_TRACE(name);
    if (std::strcmp(name, "tone1k.mp3") != 0) {
      ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }
    const HSTREAM s = OpenFile(name);
    ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
    Capture c = PlayToEnd(s);
    const basstest::Tone t = Measure(c);
    EXPECT_NEAR(t.frequency, 1000.0, 2.0);
    EXPECT_NEAR(t.peak, 0.5, 0.05);
    EXPECT_NEAR(double(t.heard) / 44100.0, 2.0, 0.03);
  }
}

TEST_F(BassWin, ChannelAndOutputVolumeScaleWhatIsPlayed) {
  const std::vector<uint8_t> wav = basstest::MakeWav(44100, 0.5, {1000}, 0.8);
  const HSTREAM s = OpenMemory(wav);
  ASSERT_NE(s, 0u);
  EXPECT_FALSE(BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOL, 1.2f));
  EXPECT_FALSE(BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOL, -0.05f));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  ASSERT_TRUE(BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOL, 0.5f));
  ASSERT_TRUE(BASS_SetVolume(0.5f));
  const basstest::Tone t = Measure(PlayToEnd(s));
  EXPECT_NEAR(t.peak, 0.2, 0.005);
}

TEST_F(BassWin, EqualiserBandRaisesItsCentreOnly) {
  // Half a second of 1 kHz, then half a second of 100 Hz, both at -18 dB.
  const std::vector<uint8_t> wav = basstest::MakeWav(44100, 0.5, {1000, 100}, 0.125);
  const HSTREAM s = OpenMemory(wav);
  ASSERT_NE(s, 0u);
  const HFX fx = BASS_ChannelSetFX(s, BASS_FX_DX8_PARAMEQ, 1);
  ASSERT_NE(fx, 0u);
  const BASS_DX8_PARAMEQ band{1000.0f, 5.0f, 12.0f};
  ASSERT_TRUE(BASS_FXSetParameters(fx, &band));
  const Capture c = PlayToEnd(s);
  const basstest::Tone high = Measure(c, 4410, 17640);
  const basstest::Tone low = Measure(c, 22050 + 4410, 44100 - 4410);
  EXPECT_NEAR(20 * std::log10(high.peak / 0.125), 12.0, 0.5);
  EXPECT_NEAR(20 * std::log10(low.peak / 0.125), 0.0, 0.5);
  EXPECT_NEAR(low.frequency, 100.0, 1.0);
}

TEST_F(BassWin, EffectParametersRoundTripAndGoWithTheStream) {
  const HSTREAM s = OpenFile("tone1k.wav");
  ASSERT_NE(s, 0u);
  std::vector<HFX> bands;
  for (int i = 0; i < 10; ++i) bands.push_back(BASS_ChannelSetFX(s, BASS_FX_DX8_PARAMEQ, 1));
  for (HFX fx : bands) ASSERT_NE(fx, 0u);
  EXPECT_EQ(BASS_ChannelSetFX(s, 3, 1), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);

  const BASS_DX8_PARAMEQ set{3000.0f, 5.0f, -6.0f};
  ASSERT_TRUE(BASS_FXSetParameters(bands[5], &set));
  BASS_DX8_PARAMEQ got{};
  ASSERT_TRUE(BASS_FXGetParameters(bands[5], &got));
  EXPECT_EQ(got.fCenter, 3000.0f);
  EXPECT_EQ(got.fBandwidth, 5.0f);
  EXPECT_EQ(got.fGain, -6.0f);
  // A gain beyond what the band applies still reads back as written.
  const BASS_DX8_PARAMEQ loud{3000.0f, 5.0f, 40.0f};
  ASSERT_TRUE(BASS_FXSetParameters(bands[5], &loud));
  ASSERT_TRUE(BASS_FXGetParameters(bands[5], &got));
  EXPECT_EQ(got.fGain, 40.0f);

  const BASS_DX8_PARAMEQ aboveNyquist{23000.0f, 5.0f, 3.0f};
  EXPECT_FALSE(BASS_FXSetParameters(bands[5], &aboveNyquist));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  ASSERT_TRUE(BASS_FXGetParameters(bands[5], &got));
  EXPECT_EQ(got.fCenter, 3000.0f);

  ASSERT_TRUE(BASS_StreamFree(s));
  EXPECT_FALSE(BASS_FXGetParameters(bands[5], &got));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(BassWin, EndSyncRunsOnALibraryThreadOnce) {
  const std::vector<uint8_t> wav = basstest::MakeWav(44100, 0.3, {440}, 0.5);
  const HSTREAM s = OpenMemory(wav);
  ASSERT_NE(s, 0u);
  EndSync end;
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &EndSync::Proc, &end), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  ASSERT_TRUE(end.Wait());
  EXPECT_NE(end.thread.load(), GetCurrentThreadId());
  EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), BASS_ChannelGetLength(s, BASS_POS_BYTE));
  // Played to its end: a play without restart does not start it again.
  EXPECT_TRUE(BASS_ChannelPlay(s, false));
  Sleep(100);
  EXPECT_EQ(end.calls.load(), 1);
}

TEST_F(BassWin, AnEndSyncMayFreeTheLibrary) {
  struct FreeingSync {
    std::atomic<bool> freed{false};
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~FreeingSync() { CloseHandle(event); }
    static void Proc(HSYNC, uint32_t, uint32_t, void* user) {
      auto* self = static_cast<FreeingSync*>(user);
      self->freed = BASS_Free();
      SetEvent(self->event);
    }
  } sync;
  const std::vector<uint8_t> wav = basstest::MakeWav(44100, 0.2, {440}, 0.5);
  const HSTREAM s = OpenMemory(wav);
  ASSERT_NE(s, 0u);
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &FreeingSync::Proc, &sync), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  ASSERT_EQ(WaitForSingleObject(sync.event, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(sync.freed.load());
  EXPECT_FALSE(BASS_ChannelPlay(s, false));
  // The sync thread ends on its own; the library opens again.
  EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
}

TEST_F(BassWin, SeekPositionAndPlayFromThere) {
  const HSTREAM s = OpenFile("tone1k.wav");
  ASSERT_NE(s, 0u);
  const uint64_t length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
  EXPECT_EQ(length, 88200u * 4);
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(s, 1.5), 66150u * 4);
  EXPECT_FALSE(BASS_ChannelSetPosition(s, length + 4, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
  ASSERT_TRUE(BASS_ChannelSetPosition(s, BASS_ChannelSeconds2Bytes(s, 1.5), BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), 66150u * 4);
  const basstest::Tone t = Measure(PlayToEnd(s));
  EXPECT_NEAR(double(t.heard), 22050.0, 30.0);
}

TEST_F(BassWin, SeekInsideAnMp3LandsOnTheRightSample) {
  const HSTREAM s = OpenFile("tone1k.mp3");
  ASSERT_NE(s, 0u);
  const uint64_t length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
  ASSERT_TRUE(BASS_ChannelSetPosition(s, length - 44100 * 4, BASS_POS_BYTE));
  const basstest::Tone t = Measure(PlayToEnd(s));
  // The last second of the stream, of which the encoder's padding is silence.
  EXPECT_GT(double(t.heard), 0.9 * 44100);
  EXPECT_LE(double(t.heard), 44100.0);
  EXPECT_NEAR(t.frequency, 1000.0, 2.0);
}

// Played from a place inside an MPEG frame, or inside a source frame of a file at a quarter of
// the output rate, the stream sounds as it does there when played through.
TEST_F(BassWin, AfterASeekItSoundsAsWhenPlayedThrough) {
  const struct {
    const char* name;
    size_t target;  // output frames
  } cases[] = {
      {"sweep.mp3", 44100 + 1234},
      {"sweep_11k.wav", 44100 + 1234},
      {"sweep_11k.wav", 44100 + 1235},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.name << " at " << k.target);
    BASS_Free();  // each play below ends with the device closed
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    HSTREAM s = OpenFile(k.name);
    ASSERT_NE(s, 0u);
    Capture whole = PlayToEnd(s);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    s = OpenFile(k.name);
    const size_t target = k.target;
    ASSERT_TRUE(BASS_ChannelSetPosition(s, target * 4, BASS_POS_BYTE));
    Capture part = PlayToEnd(s);
    basstest::DropGaps(whole);
    basstest::DropGaps(part);
    ASSERT_GT(part.Frames(), 22050u);
    ASSERT_GT(whole.Frames(), target + 22050);
    // Where in the whole the part's first 10000 frames fit best, past the few that a resampler
    // starts with no history.
    size_t best = 0;
    double bestDiff = 1e30;
    for (size_t at = target - 3000; at < target + 3000; ++at) {
      double diff = 0;
      for (size_t i = 200; i < 10200; i += 7)
        diff += std::abs(part.samples[2 * i] - whole.samples[2 * (at + i)]);
      if (diff < bestDiff) {
        bestDiff = diff;
        best = at;
      }
    }
    EXPECT_EQ(best, target);
    EXPECT_LT(bestDiff / (10000 / 7), 20.0) << "the samples differ";
  }
}

// lame's Info frame tells the samples it added before and after the sound: the stream is the
// sound alone, so the tone changes at 1 s on its timeline, played through or after a seek. Without
// that frame the decoder's output plays as it is, its delay before the sound (576 + 529 samples)
// and its last frame's end.
TEST_F(BassWin, Mp3EncoderDelayAndPaddingAreTrimmed) {
  const struct {
    const char* name;
    uint64_t seek;    // frames
    uint64_t length;  // frames
    size_t lead;      // silent frames heard before the 1 kHz
    size_t low;       // frames of 1 kHz heard, then of 2 kHz
    size_t high;
  } cases[] = {
      {"steps.mp3", 0, 88200, 0, 44100, 44100},
      {"steps.mp3", 22067, 88200, 0, 22033, 44100},
      {"steps_notag.mp3", 0, 78 * 1152, 1105, 44100, 44100},
      {"steps_notag.mp3", 22050, 78 * 1152, 0, 23155, 44100},
  };
  bool first = true;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.name << " from " << k.seek);
    if (!first) {
      ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }
    first = false;
    const HSTREAM s = OpenFile(k.name);
    ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), k.length * 4);
    ASSERT_TRUE(BASS_ChannelSetPosition(s, k.seek * 4, BASS_POS_BYTE));
    Capture c = PlayToEnd(s);
    basstest::DropGaps(c);
    const size_t change = HighToneStart(c, Measure(c));
    const basstest::Tone low = Measure(c, 0, change);
    const basstest::Tone high = Measure(c, change);
    EXPECT_NEAR(double(low.first), double(k.lead), 2.0);
    EXPECT_NEAR(double(low.heard), double(k.low), 10.0);
    EXPECT_NEAR(double(high.heard), double(k.high), 10.0);
  }
}

TEST_F(BassWin, PauseStopAndPlayContinueWithoutRestart) {
  const std::vector<uint8_t> wav = basstest::MakeWav(44100, 20.0, {1000}, 0.5);
  const HSTREAM s = OpenMemory(wav);
  ASSERT_NE(s, 0u);
  EXPECT_FALSE(BASS_ChannelPause(s));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOPLAY);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  while (BASS_ChannelGetPosition(s, BASS_POS_BYTE) < 44100 * 4) Sleep(5);

  // While playing: the latest samples, their spectrum and their level.
  uint32_t wave[512] = {};
  EXPECT_EQ(BASS_ChannelGetData(s, wave, 2048), 2048u);
  int16_t left = 0;
  for (uint32_t w : wave) left = std::max<int16_t>(left, static_cast<int16_t>(w & 0xffff));
  EXPECT_NEAR(left, 16383, 200);
  float fft[512] = {};
  EXPECT_EQ(BASS_ChannelGetData(s, fft, BASS_DATA_FFT1024), 2048u);
  const int peak = static_cast<int>(std::max_element(fft, fft + 512) - fft);
  EXPECT_NEAR(peak, 1000.0 * 1024 / 44100, 1.0);
  const uint32_t level = BASS_ChannelGetLevel(s);
  EXPECT_NEAR(double(level & 0xffff), 16384.0, 300.0);
  EXPECT_NEAR(double(level >> 16), 16384.0, 300.0);

  ASSERT_TRUE(BASS_ChannelPause(s));
  const uint64_t paused = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
  Sleep(50);
  EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), paused);
  EXPECT_EQ(BASS_ChannelGetLevel(s), 0xffffffffu);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  while (BASS_ChannelGetPosition(s, BASS_POS_BYTE) == paused) Sleep(2);
  EXPECT_GT(BASS_ChannelGetPosition(s, BASS_POS_BYTE), paused);
  ASSERT_TRUE(BASS_ChannelStop(s));
  const uint64_t stopped = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  EXPECT_GE(BASS_ChannelGetPosition(s, BASS_POS_BYTE), stopped);
  ASSERT_TRUE(BASS_ChannelPlay(s, true));
  EXPECT_LT(BASS_ChannelGetPosition(s, BASS_POS_BYTE), stopped);
  // Freed while wav is still there: a stream reads its memory in place as it plays.
  EXPECT_TRUE(BASS_StreamFree(s));
}

TEST_F(BassWin, AStreamFreedAtItsEndIsHeardWhole) {
  const HSTREAM s = OpenFile("tone1k.wav");
  ASSERT_NE(s, 0u);
  EndSync end;
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &EndSync::Proc, &end), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  ASSERT_TRUE(end.Wait());
  // Freed at once, as the player frees a stream that ended.
  ASSERT_TRUE(BASS_StreamFree(s));
  ASSERT_TRUE(BASS_Free());
  Capture c;
  ASSERT_TRUE(basstest::ReadCapture("capture.wav", c));
  const basstest::Tone t = Measure(c);
  EXPECT_NEAR(double(t.heard), 88200.0, 30.0);
}

// The test device takes its sound in periods, faster than real time: what it wrote may differ by
// this much from what it reports played.
constexpr double kHeardSlack = 1000;

// The position is the frame being heard: with the device stopped, the position reads where what
// it played ends. Right after a seek it reads the seek's target until the device plays from there.
TEST_F(BassWin, PositionIsWhatIsHeard) {
  struct Case {
    uint64_t seek;   // output frames; 0: none
    uint64_t until;  // played past this position
  };
  // 1 kHz, then 2 kHz from frame 441000: played from the start, and after a seek into the 2 kHz.
  const std::vector<uint8_t> wav = basstest::MakeWav(44100, 10.0, {1000, 2000}, 0.5);
  for (const Case& k : {Case{0, 22050}, Case{441000, 441000 + 11025}}) {
    SCOPED_TRACE(k.seek);
    if (k.seek) {
      ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }
    const HSTREAM s = OpenMemory(wav);
    ASSERT_NE(s, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(s, false));
    if (k.seek) {
      while (BASS_ChannelGetPosition(s, BASS_POS_BYTE) < 22050 * 4) Sleep(1);
      ASSERT_TRUE(BASS_ChannelSetPosition(s, k.seek * 4, BASS_POS_BYTE));
    }
    uint64_t pos = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
    if (k.seek) {
      EXPECT_EQ(pos, k.seek * 4);
    }
    while (pos < k.until * 4) {
      Sleep(1);
      pos = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
      ASSERT_GE(pos, k.seek * 4);
    }
    // Stopped, the device keeps what it has not played.
    ASSERT_TRUE(BASS_Stop());
    Sleep(50);
    pos = BASS_ChannelGetPosition(s, BASS_POS_BYTE) / 4;
    ASSERT_TRUE(BASS_Free());
    Capture c;
    ASSERT_TRUE(basstest::ReadCapture("capture.wav", c));
    const basstest::Tone t = Measure(c);
    // What was heard of the tone the position is in.
    const size_t high = t.end - HighToneStart(c, t);
    if (k.seek) {
      EXPECT_NEAR(double(high), double(pos - k.seek), kHeardSlack);
    } else {
      EXPECT_NEAR(double(t.heard), double(pos), kHeardSlack);
      EXPECT_EQ(high, 0u);
    }
  }
}

// The end sync comes when the stream's last frame has been played: stopped then, the device has
// played the whole stream. The player starts the next song on it, which follows the end uncut.
TEST_F(BassWin, EndSyncComesWhenTheLastFrameIsHeard) {
  struct StopOnEnd {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~StopOnEnd() { CloseHandle(event); }
    static void Proc(HSYNC, uint32_t, uint32_t, void* user) {
      BASS_Stop();
      SetEvent(static_cast<StopOnEnd*>(user)->event);
    }
  } sync;
  const HSTREAM s = OpenFile("tone1k.wav");
  ASSERT_NE(s, 0u);
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &StopOnEnd::Proc, &sync), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  ASSERT_EQ(WaitForSingleObject(sync.event, 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(BASS_Free());
  Capture c;
  ASSERT_TRUE(basstest::ReadCapture("capture.wav", c));
  EXPECT_NEAR(double(Measure(c).heard), 88200.0, 30.0);

  // As the player does: the ended stream is freed and the next one played.
  struct NextSong {
    HSTREAM next = 0;
    static void Proc(HSYNC, uint32_t channel, uint32_t, void* user) {
      BASS_StreamFree(channel);
      BASS_ChannelPlay(static_cast<NextSong*>(user)->next, false);
    }
  } song;
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  const HSTREAM first = OpenFile("tone1k.wav");
  const std::vector<uint8_t> wav = basstest::MakeWav(44100, 0.5, {2000}, 0.5);
  song.next = OpenMemory(wav);
  ASSERT_NE(first, 0u);
  ASSERT_NE(song.next, 0u);
  ASSERT_NE(BASS_ChannelSetSync(first, BASS_SYNC_END, 0, &NextSong::Proc, &song), 0u);
  c = PlayToEnd(song.next, first);
  const basstest::Tone t = Measure(c);
  const size_t next = HighToneStart(c, t);
  EXPECT_NEAR(double(Measure(c, 0, next).heard), 88200.0, 30.0);
  EXPECT_NEAR(double(t.end - next), 22050.0, 30.0);
}

TEST_F(BassWin, PauseKeepsWhatTheDeviceHeld) {
  const std::vector<uint8_t> wav = basstest::MakeWav(44100, 2.0, {1000}, 0.5);
  // During the pause another stream, one that never played, is left alone, stopped or freed.
  enum class Other { Untouched, Stopped, Freed };
  for (Other other : {Other::Untouched, Other::Stopped, Other::Freed}) {
    SCOPED_TRACE(static_cast<int>(other));
    if (other != Other::Untouched) {
      ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }
    const HSTREAM s = OpenMemory(wav);
    const HSTREAM idle = OpenMemory(wav);
    ASSERT_NE(s, 0u);
    ASSERT_NE(idle, 0u);
    ASSERT_TRUE(BASS_ChannelPlay(s, false));
    while (BASS_ChannelGetPosition(s, BASS_POS_BYTE) < 22050 * 4) Sleep(2);
    ASSERT_TRUE(BASS_ChannelPause(s));
    if (other == Other::Stopped) {
      EXPECT_TRUE(BASS_ChannelStop(idle));
    } else if (other == Other::Freed) {
      EXPECT_TRUE(BASS_StreamFree(idle));
    }
    Sleep(100);
    const Capture c = PlayToEnd(s);
    // Every period of the tone was heard once: the device's buffer (a fifth of a second) was not
    // lost over the pause, and nothing repeated. The device itself may drop a few milliseconds.
    size_t periods = 0;
    for (size_t i = 1; i < c.Frames(); ++i)
      if (c.samples[2 * (i - 1)] < 0 && c.samples[2 * i] >= 0) ++periods;
    EXPECT_NEAR(double(periods), 2000.0, 10.0);
  }
}

TEST_F(BassWin, TagsComeInTheAnsiCodePage) {
  const HSTREAM tagged = OpenFile("tagged.mp3");
  ASSERT_NE(tagged, 0u);
  EXPECT_STREQ(TAGS_Read(tagged, "%TITL"), "Test Title");
  EXPECT_STREQ(TAGS_Read(tagged, "%ARTI"), "Test Artist");
  EXPECT_STREQ(TAGS_Read(tagged, "%ALBM"), "Test Album");

  // An ID3v2.3 tag with a UTF-16 title in front of the same sound.
  const std::u16string title = u"Caf\u00e9 \u00c0 la carte";
  std::vector<uint8_t> frame = {1, 0xff, 0xfe};
  for (char16_t ch : title) {
    frame.push_back(static_cast<uint8_t>(ch & 0xff));
    frame.push_back(static_cast<uint8_t>(ch >> 8));
  }
  std::vector<uint8_t> tag = {'I', 'D', '3', 3,   0,   0, 0, 0, 0,
                              0,   'T', 'I', 'T', '2', 0, 0, 0, static_cast<uint8_t>(frame.size()),
                              0,   0};
  tag.insert(tag.end(), frame.begin(), frame.end());
  const size_t body = tag.size() - 10;
  tag[9] = static_cast<uint8_t>(body & 0x7f);
  tag[8] = static_cast<uint8_t>(body >> 7);
  std::vector<uint8_t> file = tag;
  const std::vector<uint8_t> mp3 = ReadFileBytes(kFixtures + "tone1k.mp3");
  file.insert(file.end(), mp3.begin(), mp3.end());
  const HSTREAM s = OpenMemory(file);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(std::string(TAGS_Read(s, "%TITL")), sys::ToAnsi(title));
  EXPECT_STREQ(TAGS_Read(s, "%ARTI"), "");

  const HSTREAM plain = OpenFile("tone1k.wav");
  EXPECT_STREQ(TAGS_Read(plain, "%ALBM"), "");
}

TEST_F(BassWin, PluginsLoadByFullPathOnlyWithTheEntry) {
  const std::wstring plugin = ExeFolder() + L"b_testformats.dll";
  const HPLUGIN p = BASS_PluginLoad(plugin.c_str(), BASS_UNICODE);
  ASSERT_NE(p, 0u) << BASS_ErrorGetCode();
  const BASS_PLUGININFO* info = BASS_PluginGetInfo(p);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->formatc, 2u);
  EXPECT_STREQ(info->formats[0].exts, "*.tf1");
  EXPECT_STREQ(info->formats[1].exts, "*.tf2;*.tf2x");
  EXPECT_EQ(BASS_PluginLoad(plugin.c_str(), BASS_UNICODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  EXPECT_TRUE(BASS_PluginFree(p));
  EXPECT_FALSE(BASS_PluginFree(p));
  EXPECT_FALSE(BASS_PluginFree(0));
  EXPECT_EQ(BASS_PluginGetInfo(p), nullptr);

  const std::wstring noEntry = ExeFolder() + L"b_noentry.dll";
  EXPECT_EQ(BASS_PluginLoad(noEntry.c_str(), BASS_UNICODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  EXPECT_EQ(BASS_PluginLoad(L"b_testformats.dll", BASS_UNICODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
  std::u16string ansiPath(plugin.begin(), plugin.end());
  const std::string ansi = sys::ToAnsi(ansiPath);
  const HPLUGIN again = BASS_PluginLoad(ansi.c_str(), 0);
  EXPECT_NE(again, 0u);
  BASS_PluginFree(again);
}

// Internet streams ------------------------------------------------------------------------------

struct Downloads {
  std::atomic<uint64_t> bytes{0};
  std::atomic<int> blocks{0};
  static void Proc(const void* buffer, uint32_t length, void* user) {
    auto* self = static_cast<Downloads*>(user);
    if (buffer && length) {
      self->bytes += length;
      ++self->blocks;
    }
  }
};

class BassWinNet : public BassWin {
 protected:
  void SetUp() override {
    BassWin::SetUp();
    BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 1000);
    mp3 = ReadFileBytes(kFixtures + "tone1k.mp3");
    loopback::Route song;
    song.body.assign(mp3.begin(), mp3.end());
    server.Set("/song.mp3", song);
  }
  HSTREAM Open(const std::string& path, Downloads* d = nullptr) {
    return BASS_StreamCreateURL(server.Url(path).c_str(), 0, 0, d ? &Downloads::Proc : nullptr, d);
  }
  std::vector<uint8_t> mp3;
  loopback::Server server;
};

TEST_F(BassWinNet, StreamsAnMp3WithItsLengthAndCallbacks) {
  Downloads d;
  const HSTREAM s = Open("/song.mp3", &d);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_StreamGetFilePosition(s, BASS_FILEPOS_END), mp3.size());
  const basstest::Tone t = Measure(PlayToEnd(s));
  EXPECT_NEAR(t.frequency, 1000.0, 2.0);
  EXPECT_NEAR(double(t.heard) / 44100.0, 2.0, 0.03);
  EXPECT_EQ(d.bytes.load(), mp3.size());
  EXPECT_GT(d.blocks.load(), 0);
}

TEST_F(BassWinNet, UnknownLengthAndPlaylistsAreFollowed) {
  loopback::Route noLength;
  noLength.body.assign(mp3.begin(), mp3.end());
  noLength.sendLength = false;
  server.Set("/live", noLength);
  loopback::Route pls;
  pls.contentType = "audio/x-scpls";
  pls.body = "[playlist]\nNumberOfEntries=2\nFile1=" + server.Url("/live") + "\nFile2=/other\n";
  server.Set("/list.pls", pls);
  loopback::Route m3u;
  m3u.contentType = "text/plain";
  m3u.body = "#EXTM3U\n#EXTINF:-1,Song\nsong.mp3\n";
  server.Set("/list.m3u", m3u);

  HSTREAM s = Open("/live");
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_StreamGetFilePosition(s, BASS_FILEPOS_END) & 0xffffffffu, 0xffffffffu);
  BASS_StreamFree(s);

  s = Open("/list.pls");
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  BASS_StreamFree(s);
  s = Open("/list.m3u");
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_StreamGetFilePosition(s, BASS_FILEPOS_END), mp3.size());
  BASS_StreamFree(s);
  const auto requests = server.Requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), "/song.mp3"), requests.end());

  // A play list known by its content type alone: its text does not reach the download callback.
  loopback::Route radio;
  radio.contentType = "audio/x-mpegurl";
  radio.body = "song.mp3\n";
  server.Set("/radio", radio);
  Downloads d;
  s = Open("/radio", &d);
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  for (int i = 0; i < 500 && BASS_StreamGetFilePosition(s, BASS_FILEPOS_DOWNLOAD) < mp3.size(); ++i)
    Sleep(10);
  EXPECT_EQ(d.bytes.load(), mp3.size());
  BASS_StreamFree(s);

  BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 0);
  EXPECT_EQ(Open("/list.pls"), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
}

TEST_F(BassWinNet, FailuresHaveTheirCodes) {
  loopback::Route text;
  text.contentType = "text/html";
  text.body = std::string(20000, 'x');
  server.Set("/page", text);
  loopback::Route silent;
  silent.noAnswer = true;
  server.Set("/silent", silent);

  EXPECT_EQ(Open("/missing.mp3"), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HTTP);
  EXPECT_EQ(Open("/page"), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  const DWORD start = GetTickCount();
  EXPECT_EQ(Open("/silent"), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_TIMEOUT);
  EXPECT_LT(GetTickCount() - start, 5000u);
  const std::string refused = "http://127.0.0.1:" + std::to_string(loopback::UnusedPort()) + "/x";
  EXPECT_EQ(BASS_StreamCreateURL(refused.c_str(), 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NONET);
  EXPECT_EQ(BASS_StreamCreateURL("ftp://127.0.0.1/x.mp3", 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
}

// Frees the library from its first download callback, while the open still waits for the format.
struct FreeingDownloads {
  std::atomic<uint64_t> bytes{0};
  static void Proc(const void*, uint32_t length, void* user) {
    auto* self = static_cast<FreeingDownloads*>(user);
    if (self->bytes.fetch_add(length) == 0) BASS_Free();
  }
};

TEST_F(BassWinNet, AnOpenThatOutlivesTheLibraryStopsItsDownload) {
  loopback::Route endless;
  endless.body.assign(mp3.begin(), mp3.end());
  endless.endless = true;
  server.Set("/endless", endless);
  FreeingDownloads d;
  EXPECT_EQ(BASS_StreamCreateURL(server.Url("/endless").c_str(), 0, 0, &FreeingDownloads::Proc, &d),
            0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  const uint64_t atReturn = d.bytes.load();
  EXPECT_GT(atReturn, 0u);
  Sleep(300);
  EXPECT_EQ(d.bytes.load(), atReturn) << "the download called back after the open failed";
}

TEST_F(BassWinNet, EndlessAndStalledBodiesStayBounded) {
  // The song's frames without its first, the Info frame whose frame count would give the stream
  // a length, over and over: a live stream.
  const size_t info = 144 * 128000 / 44100 + ((mp3[2] >> 1) & 1);
  ASSERT_EQ(mp3[info], 0xff);
  loopback::Route endless;
  endless.body.assign(mp3.begin() + static_cast<ptrdiff_t>(info), mp3.end());
  endless.endless = true;
  server.Set("/endless", endless);
  loopback::Route stall;
  stall.body.assign(mp3.begin(), mp3.end());
  stall.stallAfter = mp3.size() / 2;
  server.Set("/stall", stall);

  const HSTREAM s = Open("/endless");
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_StreamGetFilePosition(s, BASS_FILEPOS_END) & 0xffffffffu, 0xffffffffu);
  // Not playing: the download stops once its buffer is full.
  Sleep(300);
  const uint64_t sent = server.EndlessBytesSent();
  Sleep(300);
  EXPECT_LT(server.EndlessBytesSent() - sent, 4u * 1024 * 1024) << "the download did not wait";
  EXPECT_LE(BASS_StreamGetFilePosition(s, BASS_FILEPOS_DOWNLOAD) -
                BASS_StreamGetFilePosition(s, BASS_FILEPOS_CURRENT),
            600u * 1024);
  EXPECT_EQ(BASS_ChannelGetLength(s, BASS_POS_BYTE), ~0ull);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  const DWORD start = GetTickCount();
  while (BASS_ChannelGetPosition(s, BASS_POS_BYTE) < 5 * 44100 * 4 &&
         GetTickCount() - start < 15000)
    Sleep(10);
  EXPECT_GE(BASS_ChannelGetPosition(s, BASS_POS_BYTE), 5u * 44100 * 4) << "it did not play on";
  EXPECT_TRUE(BASS_StreamFree(s));

  // A server that stops half-way: the stream ends after the time-out with what it had.
  const HSTREAM st = Open("/stall");
  ASSERT_NE(st, 0u) << BASS_ErrorGetCode();
  EndSync end;
  ASSERT_NE(BASS_ChannelSetSync(st, BASS_SYNC_END, 0, &EndSync::Proc, &end), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(st, false));
  EXPECT_TRUE(end.Wait(10000));
  EXPECT_LT(BASS_ChannelGetPosition(st, BASS_POS_BYTE), BASS_ChannelGetLength(st, BASS_POS_BYTE));
}

}  // namespace
