// Speed of the audio library's decoding path under wine, and its cost while playing in real
// time. See run.sh.
#include <windows.h>
// clang-format off
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
#include <psapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/bass/Bass.h"
#include "platform/bass/dsp/Spectrum.h"
#include "platform/bass/win32/Internal.h"

namespace {

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) / double(f.QuadPart);
}

std::vector<uint8_t> ReadAll(const char* path) {
  std::vector<uint8_t> d;
  FILE* f = std::fopen(path, "rb");
  if (!f) return d;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) d.insert(d.end(), buf, buf + n);
  std::fclose(f);
  return d;
}

// (a) Only the codec: the whole file fed to ACM in 16 KB pieces. Returns seconds of audio.
double BareAcm(const std::vector<uint8_t>& file, double& elapsed) {
  MPEGLAYER3WAVEFORMAT m{};
  m.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  m.wfx.nChannels = 2;
  m.wfx.nSamplesPerSec = 44100;
  m.wfx.nAvgBytesPerSec = 16000;
  m.wfx.nBlockAlign = 1;
  m.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  m.wID = MPEGLAYER3_ID_MPEG;
  m.nBlockSize = 418;
  m.nFramesPerBlock = 1;
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  HACMSTREAM s;
  if (acmStreamOpen(&s, nullptr, &m.wfx, &pcm, nullptr, 0, 0, 0) != 0) return 0;
  std::vector<uint8_t> in(16384), out(1 << 20);
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof(h);
  h.pbSrc = in.data();
  h.cbSrcLength = static_cast<DWORD>(in.size());
  h.pbDst = out.data();
  h.cbDstLength = static_cast<DWORD>(out.size());
  acmStreamPrepareHeader(s, &h, 0);
  const double t0 = Now();
  uint64_t bytes = 0;
  for (size_t pos = 0; pos < file.size();) {
    const size_t n = std::min(in.size(), file.size() - pos);
    std::memcpy(in.data(), file.data() + pos, n);
    h.cbSrcLength = static_cast<DWORD>(n);
    if (acmStreamConvert(s, &h, 0) != 0 || h.cbSrcLengthUsed == 0) break;
    pos += h.cbSrcLengthUsed;
    bytes += h.cbDstLengthUsed;
  }
  elapsed = Now() - t0;
  h.cbSrcLength = static_cast<DWORD>(in.size());
  acmStreamUnprepareHeader(s, &h, 0);
  acmStreamClose(s, 0);
  return double(bytes) / (44100.0 * 4);
}

// (b) The library's path: open (frame index), decode, ten EQ bands, and per 50 ms of audio one
// FFT and one 2048-byte data read.
double WholePath(const char* path, float gainDb, double& elapsed) {
  const double t0 = Now();
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  int err = 0;
  auto data = vlbass::FileData::MapFile(f, 0, 0, err);
  CloseHandle(f);
  bassdsp::TagSet tags;
  auto source = vlbass::OpenFileSource(data, tags, err);
  if (!source) return 0;
  vlbass::Channel ch(1, std::move(source), tags);
  const float centres[10] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
  for (int i = 0; i < 10; ++i) {
    const int slot = ch.eq.AddBand();
    ch.eq.SetBand(slot, centres[i], 5.0f, i % 2 ? gainDb : -gainDb, 44100);
  }
  ch.state = vlbass::Channel::State::Playing;
  constexpr size_t kTick = 2205;  // 50 ms
  std::vector<float> out(kTick * 2);
  bassdsp::Fft1024 fft;
  std::vector<int16_t> window(1024 * 2), wave(512 * 2);
  float mags[512];
  uint64_t frames = 0;
  double sink = 0;
  for (;;) {
    const bool more = ch.Render(out.data(), kTick, frames);
    frames += kTick;
    ch.history.Latest(window.data(), 1024);
    fft.Magnitudes(window.data(), mags);
    ch.history.Latest(wave.data(), 512);
    sink += mags[23] + wave[0];
    if (!more) break;
  }
  elapsed = Now() - t0;
  if (sink == 12345.678) std::puts("");
  return double(frames) / 44100.0;
}

double CpuSeconds() {
  FILETIME c, e, k, u;
  GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
  auto v = [](FILETIME t) { return (uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e7; };
  return v(k) + v(u);
}

size_t WorkingSet() {
  PROCESS_MEMORY_COUNTERS m{};
  GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof(m));
  return m.WorkingSetSize;
}

void PlayRealTime(const char* what, HSTREAM s, int seconds, bool reads = true) {
  for (int i = 0; i < 10; ++i) {
    const HFX fx = BASS_ChannelSetFX(s, BASS_FX_DX8_PARAMEQ, 1);
    const BASS_DX8_PARAMEQ p{80.0f * (i + 1), 5.0f, 0.0f};
    BASS_FXSetParameters(fx, &p);
  }
  BASS_ChannelSetAttribute(s, BASS_ATTRIB_VOL, 0.8f);
  BASS_ChannelPlay(s, false);
  const double c0 = CpuSeconds(), w0 = Now();
  const size_t m0 = WorkingSet();
  uint32_t wave[512];
  float spectrum[512];
  for (int tick = 0; tick < seconds * 20; ++tick) {
    Sleep(50);
    if (!reads) continue;
    BASS_ChannelGetData(s, wave, 2048);
    BASS_ChannelGetData(s, spectrum, BASS_DATA_FFT1024);
    BASS_ChannelGetLevel(s);
    if (tick % 200 == 199)
      std::printf("  %5.1f s played, position %.1f s, working set %zu KB\n", Now() - w0,
                  BASS_ChannelBytes2Seconds(s, BASS_ChannelGetPosition(s, BASS_POS_BYTE)),
                  WorkingSet() / 1024);
  }
  const double cpu = CpuSeconds() - c0, wall = Now() - w0;
  std::printf("real time, %s: %.1f s, CPU %.2f %% of one core, working set %zu -> %zu KB\n", what,
              wall, 100.0 * cpu / wall, m0 / 1024, WorkingSet() / 1024);
  BASS_StreamFree(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vl_bench_bass song.mp3 [play seconds]\n");
    return 2;
  }
  const char* song = argv[1];
  const int playSeconds = argc > 2 ? std::atoi(argv[2]) : 30;
  const std::vector<uint8_t> file = ReadAll(song);

  double ta = 0, tb0 = 0, tb6 = 0;
  const double audioA = BareAcm(file, ta);
  const double audioB0 = WholePath(song, 0.0f, tb0);
  const double audioB6 = WholePath(song, 6.0f, tb6);
  std::printf("audio: %.1f s\n", audioA);
  std::printf("(a) bare ACM decode:                 %7.1fx real time (%.3f s)\n", audioA / ta, ta);
  std::printf("(b) whole path, bands at 0 dB:       %7.1fx real time (%.3f s), %.2f of (a)\n",
              audioB0 / tb0, tb0, (audioB0 / tb0) / (audioA / ta));
  std::printf("(b) whole path, bands at +-6 dB:     %7.1fx real time (%.3f s), %.2f of (a)\n",
              audioB6 / tb6, tb6, (audioB6 / tb6) / (audioA / ta));

  // Real time through the device, as the player plays: ten bands at 0 dB, volume 0.8, the 50 ms
  // reads of data, spectrum and level. First a WAV in memory (the device and the mixer without
  // decoding), then the song.
  if (!BASS_Init(-1, 44100, 0, nullptr, nullptr)) {
    std::printf("no output device (%d): real-time figures skipped\n", BASS_ErrorGetCode());
    return 0;
  }
  std::vector<uint8_t> wav(44 + size_t(playSeconds + 2) * 44100 * 4, 0);
  const uint32_t dataBytes = static_cast<uint32_t>(wav.size() - 44);
  const uint8_t header[44] = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                              't',  ' ',  16,  0,   0, 0, 1,  0, 2,   0,   0x44, 0xac, 0,   0,
                              0x10, 0xb1, 2,   0,   4, 0, 16, 0, 'd', 'a', 't',  'a'};
  std::memcpy(wav.data(), header, 44);
  std::memcpy(&wav[40], &dataBytes, 4);
  const uint32_t riff = dataBytes + 36;
  std::memcpy(&wav[4], &riff, 4);
  PlayRealTime("WAV in memory (no decoding)",
               BASS_StreamCreateFile(true, wav.data(), 0, wav.size(), 0), playSeconds);
  PlayRealTime("the MP3 song", BASS_StreamCreateFile(false, song, 0, 0, 0), playSeconds);
  PlayRealTime("the MP3 song without the player's reads",
               BASS_StreamCreateFile(false, song, 0, 0, 0), playSeconds, false);
  BASS_Free();
  return 0;
}
