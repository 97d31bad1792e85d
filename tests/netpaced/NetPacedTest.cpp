// Live MP3 streams served at their own bit rate, played by the real library under wine to a
// device that takes sound at real time (ALSA's file device into tests/netpaced/pace.c, which plays
// silence when it runs dry and keeps what it played): each opens within a second and is heard as
// one unbroken tone, as long as it was sent. A device that takes sound faster than real time
// cannot show this, as a stream sent at its bit rate cannot keep up with it.
//
// Margins for a busy machine: the library's output queue and the pipe to the reader (a third of a
// second) must both run out before a late thread is heard; a gap is a run of 5 ms, while the
// codec's own quiet or held samples last well under one; the played length may differ from the
// tone's by 40 ms (the codec's edges); the end may come a second later than the stream and its
// cushion; the open's bound is the second that users are promised.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bass/Bass.h"
#include "platform/bass/dsp/Mpeg.h"
#include "tests/basswin/Analysis.h"
#include "tests/basswin/EndEvent.h"
#include "tests/netpaced/Gaps.h"
#include "tools/loopback-http/LoopbackHttp.h"

namespace {

constexpr double kToneSeconds = 3.0;  // the signals' length (make-signals.sh)
constexpr double kToneHz = 1000.0;
constexpr double kGapMs = 5.0;
constexpr double kLengthSlack = 0.04;
constexpr double kCushionSeconds = 0.75;  // the library waits for this much before it plays
constexpr double kEndSlack = 1.0;         // the device's queue, and a busy machine

// The frames as a live stream sends them: no tag, no Info frame that would give a length.
std::string LiveBody(const std::vector<uint8_t>& mp3) {
  bassdsp::MpegStreamInfo info;
  EXPECT_EQ(bassdsp::ProbeMpeg(mp3, mp3.size(), false, info), bassdsp::ParseError::None);
  return std::string(mp3.begin() + static_cast<ptrdiff_t>(info.audioStart), mp3.end());
}

std::vector<std::string> Played() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA("play-*.wav", &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

// One stream played from its open to its end on a fresh device, and what the device was given.
struct Session {
  DWORD openMs = 0;
  double played = 0;   // seconds from the play call to the end sync
  double seconds = 0;  // from the device's start to its close
  basstest::Capture capture;
  gaps::Inspection in;
};

// Plays `route` from `server` as the player sets the library up; false (with a test failure)
// when something on the way fails.
bool Play(loopback::Server& server, const loopback::Route& route, Session& out) {
  for (const std::string& name : Played()) DeleteFileA(name.c_str());
  server.Set("/live", route);
  const DWORD started = GetTickCount();
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
    ADD_FAILURE() << "BASS_Init: " << BASS_ErrorGetCode();
    return false;
  }
  BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
  BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 2000);
  const DWORD openAt = GetTickCount();
  const HSTREAM s = BASS_StreamCreateURL(server.Url("/live").c_str(), 0, 0, nullptr, nullptr);
  out.openMs = GetTickCount() - openAt;
  bool ok = s != 0;
  if (!ok) ADD_FAILURE() << "open: " << BASS_ErrorGetCode();
  basstest::EndEvent end;
  if (ok) ok = BASS_ChannelSetSync(s, BASS_SYNC_END, 0, &basstest::EndEvent::Proc, &end) != 0;
  const DWORD playAt = GetTickCount();
  if (ok) ok = BASS_ChannelPlay(s, false);
  const double sent = route.body.size() / route.bytesPerSecond + route.pauseMs / 1000.0;
  if (ok && !end.Wait(static_cast<DWORD>(sent * 1000) + 10000)) {
    ADD_FAILURE() << "no end";
    ok = false;
  }
  out.played = (GetTickCount() - playAt) / 1000.0;
  BASS_Free();
  out.seconds = (GetTickCount() - started) / 1000.0;
  // The reader keeps the sound once the device is closed.
  std::vector<std::string> files;
  for (int i = 0; i < 200 && (files = Played()).empty(); ++i) Sleep(50);
  if (files.size() != 1) {
    ADD_FAILURE() << files.size() << " captures";
    return false;
  }
  if (!basstest::ReadCapture(files[0], out.capture) || out.capture.channels != 2) {
    ADD_FAILURE() << "capture " << files[0] << " unreadable";
    return false;
  }
  out.in =
      gaps::Inspect(out.capture.samples.data(), out.capture.Frames(), 2, out.capture.rate, kToneHz);
  return ok;
}

double Ms(size_t frames, uint32_t rate) {
  return 1000.0 * double(frames) / rate;
}

loopback::Route Live(int kbps) {
  const std::vector<uint8_t> file =
      basstest::ReadFileBytes("signals/tone_" + std::to_string(kbps) + "k.mp3");
  EXPECT_FALSE(file.empty());
  loopback::Route r;
  r.body = LiveBody(file);
  r.sendLength = false;
  r.bytesPerSecond = kbps * 125.0;
  return r;
}

class NetPaced : public ::testing::TestWithParam<int> {
 protected:
  loopback::Server server;
};

TEST_P(NetPaced, OpensWithinASecondAndPlaysWithoutGaps) {
  const int kbps = GetParam();
  Session p;
  ASSERT_TRUE(Play(server, Live(kbps), p));
  const uint32_t rate = p.capture.rate;
  const std::string found = gaps::Describe(p.in, rate);
  std::printf("%d kbit/s: open %lu ms; played %.2f s; %s; device %.2f s for %.2f s of wall time\n",
              kbps, static_cast<unsigned long>(p.openMs), p.played, found.c_str(),
              double(p.capture.Frames()) / rate, p.seconds);
  EXPECT_LT(p.openMs, 1000u);
  // The end came after the stream's own length and its cushion, not sooner (a device that
  // races) nor much later (a stream that waited on the way).
  EXPECT_GE(p.played, kToneSeconds);
  EXPECT_LT(p.played, kToneSeconds + kCushionSeconds + kEndSlack);
  // The device took its sound at real time: what it was given is no longer than the session.
  EXPECT_LE(double(p.capture.Frames()) / rate, p.seconds + 0.1);
  EXPECT_NEAR(Ms(p.in.end - p.in.first, rate) / 1000.0, kToneSeconds, kLengthSlack) << found;
  EXPECT_LT(Ms(p.in.silence, rate), kGapMs) << found;
  EXPECT_LT(Ms(p.in.hold, rate), kGapMs) << found;
  // A piece dropped or played twice shifts the tone's phase by anything up to half a period.
  EXPECT_LT(p.in.periodError, 4.0) << found;
  EXPECT_GT(p.in.periods, static_cast<size_t>(kToneHz * kToneSeconds * 0.9));
}

INSTANTIATE_TEST_SUITE_P(BitRates, NetPaced, ::testing::Values(24, 32, 48, 64),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::to_string(i.param) + "kbps";
                         });

// The same check catches a gap when there is one: a server that stops for longer than the
// stream's cushion after a second of sound.
TEST(NetPacedStall, AServerThatStopsLeavesAGapThatIsFound) {
  loopback::Server server;
  loopback::Route r = Live(32);
  r.pauseAfter = static_cast<size_t>(r.bytesPerSecond);
  r.pauseMs = 2000;
  Session p;
  ASSERT_TRUE(Play(server, r, p));
  const uint32_t rate = p.capture.rate;
  const std::string found = gaps::Describe(p.in, rate);
  std::printf("stall of %u ms: open %lu ms; %s; device %.2f s for %.2f s of wall time\n", r.pauseMs,
              static_cast<unsigned long>(p.openMs), found.c_str(),
              double(p.capture.Frames()) / rate, p.seconds);
  EXPECT_GT(Ms(p.in.silence, rate), 500.0) << found;
  EXPECT_GT(Ms(p.in.end - p.in.first, rate) / 1000.0, kToneSeconds + 0.5) << found;
}

}  // namespace
