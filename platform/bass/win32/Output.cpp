// The output device (44.1 kHz stereo 16-bit) and the two threads of the library: the mixer, which
// keeps the device supplied from the channels that play, and the sync thread, which runs sync
// callbacks so that a callback that blocks or calls back into the library holds up neither the
// mixer nor a lock.
//
// Two ways to the device: the shared-mode audio client (WASAPI), topped up every 100 ms to a
// 250 ms buffer in one piece, and waveOut with six 23 ms buffers when the audio client refuses
// the format (a system that does not convert it). Under wine both end in ALSA; the audio client
// costs about half the CPU, as it needs no buffer-done messages.
//
// States of the device: closed -> running (Open) <-> stopped (Stop/Start) -> closed (Close). While
// no channel plays, or while the device is stopped, the mixer writes nothing and sleeps until Wake,
// Start or Flush, so an idle library costs no CPU. Each wake-up of the mixer costs about as much
// under wine as mixing a tenth of a second, hence the long top-up interval; the buffer keeps the
// device fed through a late wake-up of more than a tenth of a second. Neither is longer: a change
// of volume is heard only once what is queued has played, and with top-ups 150 ms apart (a tenth
// of a second left at each) a loaded machine let the device run dry now and then.
// The audio client is made, used and released on the mixer thread alone (its COM apartment).
#include <windows.h>
// clang-format off
#include <mmsystem.h>
#include <mmdeviceapi.h>
#include <audioclient.h>
// clang-format on

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

#include "platform/bass/dsp/Pcm.h"
#include "platform/bass/dsp/TopUp.h"
#include "platform/bass/win32/Internal.h"

namespace vlbass::output {
namespace {

constexpr size_t kBlockFrames = 1024;                  // waveOut: 23 ms a buffer
constexpr size_t kBuffers = 6;                         // waveOut: 139 ms queued at most
constexpr REFERENCE_TIME kClientBuffer = 250 * 10000;  // audio client: 250 ms
// Audio client: the waits between top-ups; the first after a start is short, until the device's
// pace is seen.
constexpr bassdsp::TopUpLimits kClientWaits{10, 100, 20};

std::atomic<bool> g_forceWaveOut{false};

WAVEFORMATEX OutputFormat() {
  WAVEFORMATEX fmt{};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = 2;
  fmt.nSamplesPerSec = kOutRate;
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = kOutBytesPerFrame;
  fmt.nAvgBytesPerSec = kOutRate * kOutBytesPerFrame;
  return fmt;
}

struct Device {
  bool client = false;     // the audio client, else waveOut
  HANDLE event = nullptr;  // waveOut: a buffer is done; both: Wake, Start, quit
  // waveOut.
  HWAVEOUT wave = nullptr;
  WAVEHDR headers[kBuffers] = {};
  std::vector<int16_t> memory;
  size_t next = 0;  // the buffer filled next, in the order they were queued
  // The audio client (mixer thread only), and its frames not yet played.
  IAudioClient* audio = nullptr;
  IAudioRenderClient* render = nullptr;
  UINT32 clientFrames = 0;
  // What the client held at the last top-up, and whether it has been playing it since: between
  // top-ups the queue is told from the clock, so positions follow what is heard. Told at real
  // time, it is never ahead of a device that is no sound card and takes its sound faster.
  std::mutex queuedMu;
  size_t queued = 0;
  uint64_t queuedWritten = 0;  // `written` at that top-up
  LARGE_INTEGER queuedAt{};
  bool draining = false;
  // Mixer thread, after each top-up.
  void SetQueued(size_t frames, bool playing) {
    std::lock_guard<std::mutex> lock(queuedMu);
    queued = frames;
    queuedWritten = written;
    QueryPerformanceCounter(&queuedAt);
    draining = playing;
  }
  uint64_t ClientPlayed() {
    std::lock_guard<std::mutex> lock(queuedMu);
    return queuedWritten - std::min<uint64_t>(QueuedLocked(), queuedWritten);
  }
  size_t Queued() {
    std::lock_guard<std::mutex> lock(queuedMu);
    return QueuedLocked();
  }
  size_t QueuedLocked() const {
    if (!draining) return queued;
    LARGE_INTEGER now, perSecond;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&perSecond);
    const double played = double(now.QuadPart - queuedAt.QuadPart) * kOutRate / perSecond.QuadPart;
    return played >= double(queued) ? 0 : queued - static_cast<size_t>(played);
  }

  // Frames given to the device since it opened (mixer thread), and the most it has played as
  // told so far: the told value may step back a little between top-ups, the position must not.
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> played{0};
  uint64_t Played() {
    uint64_t now;
    if (client) {
      now = ClientPlayed();
    } else {
      // Read before the buffers: a buffer written in between then only makes this smaller.
      now = written.load();
      for (const WAVEHDR& h : headers)
        if (!(h.dwFlags & WHDR_DONE)) now -= std::min<uint64_t>(now, kBlockFrames);
    }
    uint64_t seen = played.load();
    while (now > seen && !played.compare_exchange_weak(seen, now)) {
    }
    return std::max(now, seen);
  }

  std::thread mixer;
  std::atomic<bool> quit{false};
  std::atomic<bool> stopped{false};
  std::atomic<int> flush{0};  // a FlushMode asked for by a channel that stopped playing

  // The sync thread.
  std::thread syncThread;
  std::mutex syncMu;
  std::condition_variable syncCv;
  std::deque<FiredSync> syncQueue;
  bool syncQuit = false;
  bool syncOwnsDevice = false;  // Close ran inside a sync callback: the sync thread deletes it
};

// Set by Open and cleared by Close, which the library never runs at the same time. g_useMu keeps
// the device alive while a caller on another thread uses it.
std::atomic<Device*> g_device{nullptr};
std::mutex g_useMu;

class Mixer {
 public:
  explicit Mixer(size_t maxFrames) : mix_(2 * maxFrames), one_(2 * maxFrames) {}
  // Mixes `frames` (at most maxFrames) into dst from the channels that play; the device plays
  // dst[0] as its frame `at`. Returns how many of them carry sound: fewer when the last channel
  // ends inside them (the rest is silence, which the caller need not queue ahead of what plays
  // next), 0 when none has sound to give (nothing is written).
  size_t Mix(int16_t* dst, size_t frames, uint64_t at) {
    channels_.clear();
    {
      std::lock_guard<std::mutex> lock(L().mu);
      for (auto& [h, c] : L().streams) channels_.push_back(c);
    }
    std::fill(mix_.begin(), mix_.begin() + 2 * frames, 0.0f);
    bool any = false;
    size_t sound = 0;
    for (auto& c : channels_) {
      bool playing;
      float vol;
      {
        std::lock_guard<std::mutex> lock(c->mu);
        playing = c->state == Channel::State::Playing && !c->freed;
        vol = c->volume;
      }
      if (!playing) continue;
      size_t written = 0;
      const bool more = c->Render(one_.data(), frames, at, &written);
      sound = std::max(sound, more ? frames : written);
      any |= more || written > 0;
      if (vol == 0.0f) continue;
      for (size_t i = 0; i < 2 * frames; ++i) mix_[i] += one_[i] * vol;
    }
    channels_.clear();
    if (!any) return 0;
    const float master = L().volume.load();
    if (master != 1.0f)
      for (size_t i = 0; i < 2 * frames; ++i) mix_[i] *= master;
    bassdsp::FloatToInt16(mix_.data(), 2 * frames, dst);
    return sound;
  }

  // The end syncs of the channels whose last frame the device has played go to the sync thread.
  // Returns the device frames until the next such end, kUnknown when none is due.
  uint64_t FinishHeard(uint64_t played) {
    {
      std::lock_guard<std::mutex> lock(L().mu);
      for (auto& [h, c] : L().streams) channels_.push_back(c);
    }
    uint64_t next = kUnknown;
    for (auto& c : channels_) {
      std::lock_guard<std::mutex> lock(c->mu);
      next = std::min(next, c->FinishWhenHeardLocked(played, fired_));
    }
    channels_.clear();
    for (const FiredSync& f : fired_) PostSync(f);
    fired_.clear();
    return next;
  }

 private:
  std::vector<std::shared_ptr<Channel>> channels_;
  std::vector<float> mix_;
  std::vector<float> one_;
  std::vector<FiredSync> fired_;
};

bool AnyPlaying() {
  std::lock_guard<std::mutex> lock(L().mu);
  for (auto& [h, c] : L().streams) {
    std::lock_guard<std::mutex> chLock(c->mu);
    if (c->state == Channel::State::Playing && !c->freed) return true;
  }
  return false;
}

void WaveOutLoop(Device* d) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  Mixer mixer(kBlockFrames);
  bool held = false;
  while (!d->quit.load()) {
    // Buffer-done, Wake, Start, Flush and quit all set the event.
    WaitForSingleObject(d->event, INFINITE);
    if (d->quit.load()) break;
    if (d->stopped.load()) continue;
    const int flush = d->flush.exchange(0);
    if (flush && !AnyPlaying()) {
      if (flush == static_cast<int>(FlushMode::Hold)) {
        waveOutPause(d->wave);
        held = true;
      } else {
        waveOutReset(d->wave);
      }
    }
    // A channel plays again: what the device held for it goes on, even with no buffer free.
    if (held && AnyPlaying()) {
      waveOutRestart(d->wave);
      held = false;
    }
    // Fill every buffer that is free, oldest first, so the device plays them in order.
    for (size_t i = 0; i < kBuffers; ++i) {
      WAVEHDR& hdr = d->headers[d->next];
      if (!(hdr.dwFlags & WHDR_DONE)) break;
      if (mixer.Mix(reinterpret_cast<int16_t*>(hdr.lpData), kBlockFrames, d->written) == 0) break;
      if (held) {
        waveOutRestart(d->wave);
        held = false;
      }
      waveOutWrite(d->wave, &hdr, sizeof(hdr));
      d->written += kBlockFrames;
      d->next = (d->next + 1) % kBuffers;
    }
    // Each buffer that the device finishes wakes this loop, so an end is seen within one.
    mixer.FinishHeard(d->Played());
  }
}

// Makes the audio client for the default output; false when there is none or it refuses 44.1 kHz
// 16-bit stereo.
bool OpenClient(Device* d) {
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* endpoint = nullptr;
  bool ok = false;
  if (SUCCEEDED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                 __uuidof(IMMDeviceEnumerator),
                                 reinterpret_cast<void**>(&enumerator))) &&
      SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint)) &&
      SUCCEEDED(endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                   reinterpret_cast<void**>(&d->audio)))) {
    const WAVEFORMATEX fmt = OutputFormat();
    // Where the system converts for us it says so with these flags; others take the format as is
    // or refuse it.
    constexpr DWORD kConvert = 0x80000000 | 0x08000000;  // AUTOCONVERTPCM | SRC_DEFAULT_QUALITY
    HRESULT hr =
        d->audio->Initialize(AUDCLNT_SHAREMODE_SHARED, kConvert, kClientBuffer, 0, &fmt, nullptr);
    if (FAILED(hr))
      hr = d->audio->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kClientBuffer, 0, &fmt, nullptr);
    ok = SUCCEEDED(hr) && SUCCEEDED(d->audio->GetBufferSize(&d->clientFrames)) &&
         SUCCEEDED(d->audio->GetService(__uuidof(IAudioRenderClient),
                                        reinterpret_cast<void**>(&d->render)));
  }
  if (endpoint) endpoint->Release();
  if (enumerator) enumerator->Release();
  if (!ok) {
    if (d->render) d->render->Release();
    if (d->audio) d->audio->Release();
    d->render = nullptr;
    d->audio = nullptr;
  }
  return ok;
}

void ClientLoop(Device* d, std::promise<bool> opened) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!OpenClient(d)) {
    opened.set_value(false);
    CoUninitialize();
    return;
  }
  opened.set_value(true);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  Mixer mixer(d->clientFrames);
  // The client runs only while there is something to play: a running client that runs dry plays
  // (and costs) silence.
  bool running = false;
  bool idle = true;
  bool held = false;  // stopped with the sound of a paused channel kept for its return
  // The next top-up comes when what is queued falls to lowWater at the pace the device took it
  // since the last one (real time, or faster for a device that is not a sound card), within
  // kClientWaits.
  const UINT32 lowWater = d->clientFrames * 2 / 5;
  DWORD wait = kClientWaits.firstMs;
  DWORD timeout = wait;  // this time's wait: shorter when a stream's end is heard sooner
  LARGE_INTEGER ticksPerSecond, filledAt{};
  QueryPerformanceFrequency(&ticksPerSecond);
  UINT32 filled = 0;  // queued right after the last top-up
  while (!d->quit.load()) {
    // While the client is not running only Wake, Start, Flush or quit bring the mixer back.
    const bool waiting = idle || d->stopped.load();
    WaitForSingleObject(d->event, running || !waiting ? timeout : INFINITE);
    const bool paused = d->stopped.load();
    if (paused && running) {
      d->audio->Stop();
      running = false;
      // What it holds now, stopped: the position stays where the sound stopped.
      UINT32 held = 0;
      d->SetQueued(SUCCEEDED(d->audio->GetCurrentPadding(&held)) ? held : d->Queued(), false);
    }
    if (d->quit.load() || paused) continue;
    const int flush = d->flush.exchange(0);
    if (flush && !AnyPlaying()) {
      if (running) d->audio->Stop();
      running = false;
      held = flush == static_cast<int>(FlushMode::Hold);
      if (!held) {
        d->audio->Reset();
        d->SetQueued(0, false);
      }
    }
    // A channel plays again (one that ends within what the device held, too): the held sound goes
    // on.
    if (held && AnyPlaying()) held = false;
    UINT32 padding = 0;
    if (FAILED(d->audio->GetCurrentPadding(&padding))) break;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const UINT32 before = padding;
    idle = false;
    // The whole room in one piece: each call into the client costs more than mixing a block.
    const UINT32 room = d->clientFrames - padding;
    BYTE* buf = nullptr;
    if (room > 0 && SUCCEEDED(d->render->GetBuffer(room, &buf))) {
      const UINT32 n =
          static_cast<UINT32>(mixer.Mix(reinterpret_cast<int16_t*>(buf), room, d->written));
      d->render->ReleaseBuffer(n, 0);
      d->written += n;
      if (n > 0) {
        held = false;
        padding += n;
      } else {
        idle = true;
      }
    }
    const bool wasRunning = running;
    if (!running && padding > 0 && !held) {
      running = SUCCEEDED(d->audio->Start());
    } else if (running && idle && padding == 0) {
      d->audio->Stop();
      running = false;
    }
    double pace = kOutRate / 1000.0;  // frames a millisecond
    if (running && wasRunning && filledAt.QuadPart != 0 && now.QuadPart > filledAt.QuadPart) {
      const double ms =
          1000.0 * double(now.QuadPart - filledAt.QuadPart) / double(ticksPerSecond.QuadPart);
      pace = bassdsp::DevicePace(filled, before, ms, kOutRate);
      wait = bassdsp::NextTopUpMs(padding, lowWater, pace, wait, kClientWaits);
    } else {
      wait = kClientWaits.firstMs;
    }
    d->SetQueued(padding, running);
    filled = padding;
    filledAt = now;
    // A stream's end is reported once the device has played its last frame: the loop wakes then.
    const uint64_t toEnd = mixer.FinishHeard(d->Played());
    timeout = wait;
    if (running && toEnd != kUnknown) timeout = bassdsp::WaitUntilEnd(wait, toEnd, pace);
  }
  // What was queued still plays, so a stream's end is heard whole.
  for (int waited = 0; waited < 100 && running; ++waited) {
    UINT32 padding = 0;
    if (FAILED(d->audio->GetCurrentPadding(&padding)) || padding == 0) break;
    Sleep(5);
  }
  d->audio->Stop();
  d->render->Release();
  d->audio->Release();
  CoUninitialize();
}

void SyncLoop(Device* d) {
  for (;;) {
    FiredSync s;
    {
      std::unique_lock<std::mutex> lock(d->syncMu);
      d->syncCv.wait(lock, [d] { return d->syncQuit || !d->syncQueue.empty(); });
      if (d->syncQuit) {
        if (d->syncOwnsDevice) {
          lock.unlock();
          delete d;
        }
        return;
      }
      s = d->syncQueue.front();
      d->syncQueue.pop_front();
    }
    // A sync of a stream freed in the meantime is dropped.
    bool alive;
    {
      std::lock_guard<std::mutex> lock(L().mu);
      alive = L().streams.count(s.channel) != 0;
    }
    if (alive) s.proc(s.sync, s.channel, 0, s.user);
  }
}

int OpenWaveOut(Device* d, int device) {
  if (waveOutGetNumDevs() == 0) return BASS_ERROR_DRIVER;
  UINT id = WAVE_MAPPER;
  if (device > 0) {
    if (static_cast<UINT>(device) > waveOutGetNumDevs()) return BASS_ERROR_DEVICE;
    id = static_cast<UINT>(device - 1);
  }
  const WAVEFORMATEX fmt = OutputFormat();
  if (waveOutOpen(&d->wave, id, &fmt, reinterpret_cast<DWORD_PTR>(d->event), 0, CALLBACK_EVENT) !=
      MMSYSERR_NOERROR)
    return BASS_ERROR_DRIVER;
  d->memory.assign(kBuffers * kBlockFrames * 2, 0);
  for (size_t i = 0; i < kBuffers; ++i) {
    WAVEHDR& h = d->headers[i];
    h.lpData = reinterpret_cast<LPSTR>(d->memory.data() + i * kBlockFrames * 2);
    h.dwBufferLength = kBlockFrames * kOutBytesPerFrame;
    waveOutPrepareHeader(d->wave, &h, sizeof(h));
    h.dwFlags |= WHDR_DONE;  // free to fill
  }
  d->mixer = std::thread(WaveOutLoop, d);
  return 0;
}

void CloseWaveOut(Device* d) {
  // What was queued still plays (a few blocks), so a stream's end is heard whole.
  for (int waited = 0; waited < 100; ++waited) {
    bool busy = false;
    for (const WAVEHDR& h : d->headers) busy |= !(h.dwFlags & WHDR_DONE);
    if (!busy || d->stopped.load()) break;
    Sleep(5);
  }
  waveOutReset(d->wave);
  for (WAVEHDR& h : d->headers) waveOutUnprepareHeader(d->wave, &h, sizeof(h));
  waveOutClose(d->wave);
}

}  // namespace

void ForceWaveOut(bool on) {
  g_forceWaveOut = on;
}

int Open(int device) {
  auto d = std::make_unique<Device>();
  d->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!d->event) return BASS_ERROR_DRIVER;
  // The audio client serves the default device; a numbered device goes through waveOut.
  if (device < 0 && !g_forceWaveOut.load()) {
    std::promise<bool> opened;
    std::future<bool> result = opened.get_future();
    d->client = true;
    d->mixer = std::thread(ClientLoop, d.get(), std::move(opened));
    if (!result.get()) {
      d->mixer.join();
      d->client = false;
    }
  }
  if (!d->client) {
    if (int err = OpenWaveOut(d.get(), device)) {
      CloseHandle(d->event);
      return err;
    }
  }
  Device* raw = d.release();
  raw->syncThread = std::thread(SyncLoop, raw);
  g_device = raw;
  return 0;
}

void Close() {
  Device* d;
  {
    std::lock_guard<std::mutex> lock(g_useMu);
    d = g_device.exchange(nullptr);
  }
  if (!d) return;
  d->quit = true;
  SetEvent(d->event);
  d->mixer.join();
  // A sync callback that frees the library must not wait for its own thread, which still reads d
  // when the callback returns: then d is left to that thread to delete.
  const bool fromSync = d->syncThread.get_id() == std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> lock(d->syncMu);
    d->syncQuit = true;
    d->syncOwnsDevice = fromSync;
    d->syncQueue.clear();
  }
  d->syncCv.notify_all();
  if (fromSync)
    d->syncThread.detach();
  else
    d->syncThread.join();
  if (!d->client) CloseWaveOut(d);
  CloseHandle(d->event);
  std::lock_guard<std::mutex> lock(g_useMu);
  if (!fromSync) delete d;
}

bool Start() {
  std::lock_guard<std::mutex> lock(g_useMu);
  Device* d = g_device;
  if (!d) return Fail(BASS_ERROR_INIT);
  if (d->stopped.exchange(false) && !d->client) waveOutRestart(d->wave);
  SetEvent(d->event);
  return true;
}

bool Stop() {
  std::lock_guard<std::mutex> lock(g_useMu);
  Device* d = g_device;
  if (!d) return Fail(BASS_ERROR_INIT);
  if (!d->stopped.exchange(true) && !d->client) waveOutPause(d->wave);
  SetEvent(d->event);
  return true;
}

uint64_t PlayedFrames() {
  std::lock_guard<std::mutex> lock(g_useMu);
  Device* d = g_device;
  return d ? d->Played() : kUnknown;
}

void Wake() {
  std::lock_guard<std::mutex> lock(g_useMu);
  if (Device* d = g_device) SetEvent(d->event);
}

void Flush(FlushMode mode) {
  std::lock_guard<std::mutex> lock(g_useMu);
  if (Device* d = g_device) {
    // A drop asked for after a hold wins: the held sound belongs to a channel now stopped.
    d->flush = std::max(d->flush.load(), static_cast<int>(mode));
    SetEvent(d->event);
  }
}

void PostSync(const FiredSync& sync) {
  Device* d = g_device;
  if (!d) return;
  {
    std::lock_guard<std::mutex> lock(d->syncMu);
    d->syncQueue.push_back(sync);
  }
  d->syncCv.notify_one();
}

}  // namespace vlbass::output
