// Internet streams against hostile loopback servers, on the real library under wine: every open
// ends with a clear code in bounded time, nothing of a failed or freed stream stays behind
// (threads, handles, memory), slow streams open at once and play on, and the engine's shut-down
// does not wait for a server that keeps an open going. What is played goes to capture-net.wav
// (see CMakeLists.txt).
#include <windows.h>
// clang-format off
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "platform/bass/Bass.h"
#include "platform/bass/dsp/Mpeg.h"
#include "platform/bass/dsp/Tags.h"
#include "platform/vcl/ManualLoop.h"
#include "tests/basswin/Analysis.h"
#include "tests/basswin/EndEvent.h"
#include "tools/loopback-http/LoopbackHttp.h"

namespace {

constexpr DWORD kTimeoutMs = 1000;  // the net time-out these tests set
// An open's bound in the library: the time-out plus its margin; some slack for a loaded machine.
constexpr DWORD kOpenBoundMs = kTimeoutMs + 3000 + 1500;

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A file's frames as a live stream sends them: no tag, and no Info frame that would give it a
// length.
std::string LiveBody(const std::vector<uint8_t>& mp3) {
  bassdsp::MpegStreamInfo info;
  EXPECT_EQ(bassdsp::ProbeMpeg(mp3, mp3.size(), false, info), bassdsp::ParseError::None);
  return std::string(mp3.begin() + static_cast<ptrdiff_t>(info.audioStart), mp3.end());
}

struct ProcessUse {
  int threads = 0;
  DWORD handles = 0;
  size_t memory = 0;  // private bytes
};

ProcessUse Use() {
  ProcessUse u;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 te{};
  te.dwSize = sizeof(te);
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == GetCurrentProcessId()) ++u.threads;
  CloseHandle(snap);
  GetProcessHandleCount(GetCurrentProcess(), &u.handles);
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                       sizeof(pmc));
  u.memory = pmc.PrivateUsage;
  return u;
}

class NetHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA("capture-net.wav");
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr)) << BASS_ErrorGetCode();
    BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
    BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
    BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, kTimeoutMs);
    mp3 = basstest::ReadFileBytes("fixtures/tone1k.mp3");
    ASSERT_FALSE(mp3.empty());
    loopback::Route song;
    song.body = Text(mp3);
    server.Set("/song.mp3", song);
  }
  void TearDown() override { BASS_Free(); }

  std::string Url(const std::string& path) const { return server.Url(path); }
  HSTREAM Open(const std::string& path) {
    return BASS_StreamCreateURL(Url(path).c_str(), 0, 0, nullptr, nullptr);
  }

  std::vector<uint8_t> mp3;
  loopback::Server server;
};

struct Hostile {
  const char* name;
  const char* path;
  std::function<loopback::Route(const std::vector<uint8_t>& mp3)> route;
  std::vector<int> codes;  // any of these
};

// An ID3v2 header that claims the largest size there is (some 256 MB) for a tag that never ends.
std::string HugeTagHead() {
  return std::string("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10);
}

const std::vector<Hostile>& HostileServers() {
  static const std::vector<Hostile> cases = {
      {"silent after its head",
       "/silent-body",
       [](const std::vector<uint8_t>& m) {
         loopback::Route r;
         r.body = Text(m);
         r.stallAfter = 0;
         return r;
       },
       {BASS_ERROR_TIMEOUT}},
      {"silent inside its head",
       "/silent-head",
       [](const std::vector<uint8_t>& m) {
         loopback::Route r;
         r.body = Text(m);
         r.headStallAfter = 20;
         return r;
       },
       {BASS_ERROR_TIMEOUT}},
      {"a body that trickles",
       "/trickle",
       [](const std::vector<uint8_t>& m) {
         loopback::Route r;
         r.body = Text(m);
         r.bytesPerSecond = 60;
         return r;
       },
       {BASS_ERROR_TIMEOUT}},
      {"a huge ID3v2 tag",
       "/huge-tag",
       [](const std::vector<uint8_t>&) {
         loopback::Route r;
         r.body = HugeTagHead();
         r.zerosAfter = true;
         r.bytesPerSecond = 4e6;
         return r;
       },
       {BASS_ERROR_TIMEOUT}},
      {"a redirect loop",
       "/loop",
       [](const std::vector<uint8_t>&) {
         loopback::Route r;
         r.status = 302;
         r.location = "/loop";
         return r;
       },
       {BASS_ERROR_HTTP}},
      {"a reset before the format shows",
       "/reset",
       [](const std::vector<uint8_t>& m) {
         loopback::Route r;
         r.body = Text(m);
         r.resetAfter = 200;
         return r;
       },
       {BASS_ERROR_FILEFORM, BASS_ERROR_NONET}},
      {"a play list that names itself",
       "/self.pls",
       [](const std::vector<uint8_t>&) {
         loopback::Route r;
         r.contentType = "audio/x-scpls";
         r.body = "[playlist]\nFile1=/self.pls\n";
         return r;
       },
       {BASS_ERROR_FILEFORM}},
  };
  return cases;
}

// Opens every hostile path `rounds` times, all at once; checks each result on its own thread.
void OpenAllHostile(const loopback::Server& server, int rounds, bool checkCodes) {
  std::vector<std::thread> threads;
  for (int round = 0; round < rounds; ++round) {
    for (const Hostile& h : HostileServers()) {
      threads.emplace_back([&server, &h, checkCodes] {
        const DWORD start = GetTickCount();
        const HSTREAM s = BASS_StreamCreateURL(server.Url(h.path).c_str(), 0, 0, nullptr, nullptr);
        const int code = BASS_ErrorGetCode();
        const DWORD took = GetTickCount() - start;
        if (s) BASS_StreamFree(s);
        if (!checkCodes) return;
        EXPECT_EQ(s, 0u) << h.name;
        EXPECT_TRUE(std::find(h.codes.begin(), h.codes.end(), code) != h.codes.end())
            << h.name << ": code " << code;
        EXPECT_LT(took, kOpenBoundMs) << h.name;
      });
    }
  }
  for (std::thread& t : threads) t.join();
}

TEST_F(NetHostile, EachHostileServerEndsTheOpenWithAClearCodeInBoundedTime) {
  for (const Hostile& h : HostileServers()) server.Set(h.path, h.route(mp3));
  OpenAllHostile(server, 1, true);
  // The loop was cut at the hop limit: the first request and eight redirects.
  const auto requests = server.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/loop"), 9);
  EXPECT_LE(std::count(requests.begin(), requests.end(), "/self.pls"), 2);
}

TEST_F(NetHostile, TwentyRoundsLeaveThreadsHandlesAndMemoryWhereTheyWere) {
  for (const Hostile& h : HostileServers()) server.Set(h.path, h.route(mp3));
  loopback::Route endless;
  endless.body = LiveBody(mp3);
  endless.endless = true;
  server.Set("/endless", endless);
  auto openAndFree = [&] {
    const HSTREAM s = Open("/endless");
    EXPECT_NE(s, 0u) << BASS_ErrorGetCode();
    BASS_StreamFree(s);
  };
  // Whatever the system sets up on first use (sockets, name look-up, codec) before counting.
  OpenAllHostile(server, 1, false);
  openAndFree();
  Sleep(1000);
  const ProcessUse before = Use();

  for (int i = 0; i < 20; ++i) openAndFree();
  OpenAllHostile(server, 20, false);
  // Opens still waiting for their server when the library is freed give up too.
  std::thread late([&] { OpenAllHostile(server, 1, false); });
  Sleep(300);
  BASS_Free();
  late.join();
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));

  ProcessUse after = Use();
  for (int i = 0; i < 20 && after.threads > before.threads; ++i) {
    Sleep(50);
    after = Use();
  }
  EXPECT_LE(after.threads, before.threads);
  EXPECT_LE(after.handles, before.handles + 10);
  EXPECT_LE(after.memory, before.memory + 6 * 1024 * 1024);
}

TEST_F(NetHostile, ServersThatBendTheRulesStillPlay) {
  // Eight redirects in a row are followed.
  for (int i = 1; i <= 8; ++i) {
    loopback::Route hop;
    hop.status = i % 2 ? 302 : 301;
    hop.location = i == 8 ? Url("/song.mp3") : "/hop" + std::to_string(i + 1);
    server.Set("/hop" + std::to_string(i), hop);
  }
  HSTREAM s = Open("/hop1");
  EXPECT_NE(s, 0u) << BASS_ErrorGetCode();
  BASS_StreamFree(s);

  // Content-Length that cannot be taken leaves the length unknown; a length beyond the body is
  // believed until the body ends.
  struct Length {
    const char* header;
    uint64_t end;
  };
  const Length lengths[] = {{"-1", ~0ull},
                            {"99999999999999999999", ~0ull},
                            {"12abc", ~0ull},
                            {"", mp3.size()},
                            {"2000000", 2000000}};
  for (const Length& l : lengths) {
    SCOPED_TRACE(l.header);
    loopback::Route r;
    r.body = Text(mp3);
    r.lengthHeader = l.header;
    server.Set("/length", r);
    s = Open("/length");
    ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
    EXPECT_EQ(BASS_StreamGetFilePosition(s, BASS_FILEPOS_END), l.end);
    BASS_StreamFree(s);
  }

  // A connection reset half-way: the stream plays what came and ends.
  loopback::Route reset;
  reset.body = Text(mp3);
  reset.resetAfter = mp3.size() / 2;
  server.Set("/reset-late", reset);
  s = Open("/reset-late");
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  basstest::EndEvent end;
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &basstest::EndEvent::Proc, &end), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  EXPECT_TRUE(end.Wait(3 * kTimeoutMs + 5000));
}

TEST_F(NetHostile, AnUnknownLengthIsNoLength) {
  // Endless, as a live stream is: a body that had all come by the time the format was probed
  // would give its length.
  loopback::Route live;
  live.body = LiveBody(mp3);
  live.endless = true;
  server.Set("/live", live);
  const HSTREAM s = Open("/live");
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  const uint64_t length = BASS_ChannelGetLength(s, BASS_POS_BYTE);
  EXPECT_EQ(length, ~0ull);
  EXPECT_LT(BASS_ChannelBytes2Seconds(s, length), 0.0);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLPARAM);
  EXPECT_LT(BASS_ChannelBytes2Seconds(s, 1ull << 62), 0.0);
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(s, 44100 * 4), 1.0, 1e-9);
  BASS_StreamFree(s);
}

TEST_F(NetHostile, ATagIsCountedOnceAndPlayListBlanksAreSkipped) {
  const std::vector<uint8_t> tagged = basstest::ReadFileBytes("fixtures/tagged.mp3");
  ASSERT_GT(bassdsp::Id3v2TagSize(tagged), 0u);
  loopback::Route r;
  r.body = Text(tagged);
  server.Set("/tagged.mp3", r);
  HSTREAM s = Open("/tagged.mp3");
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  for (int i = 0; i < 200 && BASS_StreamGetFilePosition(s, BASS_FILEPOS_DOWNLOAD) < tagged.size();
       ++i)
    Sleep(10);
  EXPECT_EQ(BASS_StreamGetFilePosition(s, BASS_FILEPOS_DOWNLOAD), tagged.size());
  EXPECT_LE(BASS_StreamGetFilePosition(s, BASS_FILEPOS_CURRENT), tagged.size());
  BASS_StreamFree(s);

  struct List {
    const char* name;
    const char* body;
  };
  const List lists[] = {{"an entry with no value", "[playlist]\nFile1=\nFile2=song.mp3\n"},
                        {"blanks before the value", "[playlist]\nFile1= song.mp3 \n"}};
  loopback::Route song;
  song.body = Text(mp3);
  server.Set("/list/song.mp3", song);
  for (const List& l : lists) {
    SCOPED_TRACE(l.name);
    loopback::Route pls;
    pls.contentType = "audio/x-scpls";
    pls.body = l.body;
    server.Set("/list/radio.pls", pls);
    s = Open("/list/radio.pls");
    EXPECT_NE(s, 0u) << BASS_ErrorGetCode();
    BASS_StreamFree(s);
  }
  const auto requests = server.Requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/list/song.mp3"), 2);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/list/"), 0);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "/list/%20song.mp3"), 0);
}

// A live stream at its own bit rate: it opens within a second and plays whole, keeping pace with
// the server. (The test device takes sound faster than real time and writes silence when it runs
// dry, so silence inside the capture says nothing about the stream; what was heard and when the
// end came do.)
class NetSlowStream : public NetHostile, public ::testing::WithParamInterface<int> {};

TEST_P(NetSlowStream, OpensWithinASecondAndPlaysWhole) {
  const int kbps = GetParam();
  const std::vector<uint8_t> file =
      basstest::ReadFileBytes("fixtures/tone1k_" + std::to_string(kbps) + "k.mp3");
  ASSERT_FALSE(file.empty());
  loopback::Route live;
  live.body = LiveBody(file);
  live.sendLength = false;
  live.bytesPerSecond = kbps * 125.0;
  server.Set("/live", live);
  const double seconds = live.body.size() / live.bytesPerSecond;
  const DWORD start = GetTickCount();
  const HSTREAM s = Open("/live");
  ASSERT_NE(s, 0u) << BASS_ErrorGetCode();
  EXPECT_LT(GetTickCount() - start, 1000u);
  basstest::EndEvent end;
  ASSERT_NE(BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &basstest::EndEvent::Proc, &end), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, false));
  ASSERT_TRUE(end.Wait(10000));
  // The end follows the server's last byte by little more than the playback cushion.
  EXPECT_LT((GetTickCount() - start) / 1000.0, seconds + 1.5);
  BASS_Free();
  basstest::Capture c;
  ASSERT_TRUE(basstest::ReadCapture("capture-net.wav", c));
  const basstest::Tone t = basstest::Measure(c);
  EXPECT_NEAR(t.frequency, 1000.0, 5.0);
  EXPECT_NEAR(double(t.heard) / 44100.0, 2.0, 0.1) << "the whole two seconds";
}

INSTANTIATE_TEST_SUITE_P(BitRates, NetSlowStream, ::testing::Values(24, 32, 48, 64));

// The engine on the library: closing the window while a server keeps an open going.
TEST(NetHostileEngine, DestroyedDuringAnEndlessOpenReturnsWithinTwoSeconds) {
  loopback::Server server;
  loopback::Route tag;
  tag.body = HugeTagHead();
  tag.zerosAfter = true;
  tag.bytesPerSecond = 2e5;
  server.Set("/huge-tag.mp3", tag);

  vcl::ManualLoop loop;
  StreamCreateLock = std::make_unique<vcl::TCriticalSection>();
  auto* engine = new TAudioEngine(0, u"");
  MainAudioEngine = engine;
  std::vector<int> events;
  engine->SetOnAudioEvent([&](int s) { events.push_back(s); });
  engine->SetOnAudioFinish([&](int s) { events.push_back(-s); });
  const std::string url = server.Url("/huge-tag.mp3");
  engine->Play(std::u16string(url.begin(), url.end()));
  ASSERT_TRUE(loop.PumpUntil([&] { return engine->EngineState() == stConnecting; }, 5000));
  Sleep(500);  // well inside the tag
  events.clear();
  MainAudioEngine = nullptr;
  const DWORD start = GetTickCount();
  delete engine;
  EXPECT_LT(GetTickCount() - start, 2000u);
  loop.PumpUntil([] { return TStreamCreateURLThread::LiveCount() == 0; }, 5000);
  EXPECT_EQ(TStreamCreateURLThread::LiveCount(), 0);
  EXPECT_EQ(events, std::vector<int>{stStopped});
  StreamCreateLock.reset();
}

TEST(NetHostileEngine, AStreamOfUnknownLengthReportsLengthZero) {
  loopback::Server server;
  const std::vector<uint8_t> mp3 = basstest::ReadFileBytes("fixtures/tone1k.mp3");
  loopback::Route live;
  live.body = LiveBody(mp3);
  live.endless = true;
  server.Set("/live", live);

  vcl::ManualLoop loop;
  StreamCreateLock = std::make_unique<vcl::TCriticalSection>();
  auto* engine = new TAudioEngine(0, u"");
  MainAudioEngine = engine;
  float maxPos = -1;
  engine->SetOnAudioProcess([&](int, float max, float, TFFTData&, TWaveData&) { maxPos = max; });
  const std::string url = server.Url("/live");
  engine->Play(std::u16string(url.begin(), url.end()));
  ASSERT_TRUE(loop.PumpUntil([&] { return engine->EngineState() == stPlaying; }, 10000));
  loop.Advance(50);
  EXPECT_EQ(maxPos, 0.0f);
  EXPECT_EQ(engine->GetSongLen(), 0.0f);
  EXPECT_EQ(engine->Bitrate(), 0);
  MainAudioEngine = nullptr;
  delete engine;
  loop.PumpUntil([] { return TStreamCreateURLThread::LiveCount() == 0; }, 5000);
  StreamCreateLock.reset();
}

}  // namespace
