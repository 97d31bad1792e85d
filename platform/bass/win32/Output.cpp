// The output device (waveOut, 44.1 kHz stereo 16-bit) and the two threads of the library: the
// mixer, which fills each device buffer that comes back from the channels that play, and the sync
// thread, which runs sync callbacks so that a callback that blocks or calls back into the library
// holds up neither the mixer nor a lock.
//
// States of the device: closed -> running (Open) <-> stopped (Stop/Start) -> closed (Close). While
// no channel plays, the mixer lets the queued buffers drain and sleeps until Wake, so an idle
// library costs no CPU.
#include <windows.h>
// clang-format off
#include <mmsystem.h>
// clang-format on

#include <deque>
#include <thread>

#include "platform/bass/dsp/Pcm.h"
#include "platform/bass/win32/Internal.h"

namespace vlbass::output {
namespace {

constexpr size_t kBlockFrames = 1024;  // 23 ms a buffer
constexpr size_t kBuffers = 6;         // 139 ms queued at most

struct Device {
  HWAVEOUT wave = nullptr;
  HANDLE event = nullptr;  // signalled by the device when a buffer is done, and by Wake
  WAVEHDR headers[kBuffers] = {};
  std::vector<int16_t> memory;
  std::thread mixer;
  std::atomic<bool> quit{false};
  std::atomic<bool> stopped{false};
  size_t next = 0;  // the buffer filled next, in the order they were queued

  // The sync thread.
  std::thread syncThread;
  std::mutex syncMu;
  std::condition_variable syncCv;
  std::deque<FiredSync> syncQueue;
  bool syncQuit = false;
};

// Set by Open and cleared by Close, which the library never runs at the same time. g_useMu keeps
// the device alive while a caller on another thread uses it.
std::atomic<Device*> g_device{nullptr};
std::mutex g_useMu;

// Mixes one block from the channels that play. False when none plays (nothing is queued then).
bool MixBlock(Device& d, WAVEHDR& hdr, std::vector<float>& mix, std::vector<float>& one,
              std::vector<FiredSync>& fired) {
  std::vector<std::shared_ptr<Channel>> channels;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    channels.reserve(L().streams.size());
    for (auto& [h, c] : L().streams) channels.push_back(c);
  }
  std::fill(mix.begin(), mix.end(), 0.0f);
  bool any = false;
  for (auto& c : channels) {
    bool rendered;
    float vol;
    {
      std::lock_guard<std::mutex> lock(c->mu);
      rendered = c->state == Channel::State::Playing && !c->freed;
      vol = c->volume;
    }
    if (!rendered) continue;
    c->Render(one.data(), kBlockFrames, fired);
    any = true;
    if (vol == 0.0f) continue;
    for (size_t i = 0; i < mix.size(); ++i) mix[i] += one[i] * vol;
  }
  for (const FiredSync& f : fired) PostSync(f);
  fired.clear();
  if (!any) return false;
  const float master = L().volume.load();
  if (master != 1.0f)
    for (float& v : mix) v *= master;
  bassdsp::FloatToInt16(mix.data(), mix.size(), reinterpret_cast<int16_t*>(hdr.lpData));
  hdr.dwFlags &= ~WHDR_DONE;
  waveOutWrite(d.wave, &hdr, sizeof(hdr));
  return true;
}

void MixerLoop(Device* d) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  std::vector<float> mix(kBlockFrames * 2), one(kBlockFrames * 2);
  std::vector<FiredSync> fired;
  while (!d->quit.load()) {
    WaitForSingleObject(d->event, 200);
    if (d->quit.load()) break;
    if (d->stopped.load()) continue;
    // Fill every buffer that is free, oldest first, so the device plays them in order.
    for (size_t i = 0; i < kBuffers; ++i) {
      WAVEHDR& hdr = d->headers[d->next];
      if (!(hdr.dwFlags & WHDR_DONE)) break;
      if (!MixBlock(*d, hdr, mix, one, fired)) break;
      d->next = (d->next + 1) % kBuffers;
    }
  }
}

void SyncLoop(Device* d) {
  for (;;) {
    FiredSync s;
    {
      std::unique_lock<std::mutex> lock(d->syncMu);
      d->syncCv.wait(lock, [d] { return d->syncQuit || !d->syncQueue.empty(); });
      if (d->syncQuit) return;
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

}  // namespace

int Open(int device) {
  if (waveOutGetNumDevs() == 0) return BASS_ERROR_DRIVER;
  UINT id = WAVE_MAPPER;
  if (device > 0) {
    if (static_cast<UINT>(device) > waveOutGetNumDevs()) return BASS_ERROR_DEVICE;
    id = static_cast<UINT>(device - 1);
  }
  auto d = std::make_unique<Device>();
  d->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX fmt{};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = 2;
  fmt.nSamplesPerSec = kOutRate;
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = kOutBytesPerFrame;
  fmt.nAvgBytesPerSec = kOutRate * kOutBytesPerFrame;
  if (!d->event || waveOutOpen(&d->wave, id, &fmt, reinterpret_cast<DWORD_PTR>(d->event), 0,
                               CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    if (d->event) CloseHandle(d->event);
    return BASS_ERROR_DRIVER;
  }
  d->memory.assign(kBuffers * kBlockFrames * 2, 0);
  for (size_t i = 0; i < kBuffers; ++i) {
    WAVEHDR& h = d->headers[i];
    h.lpData = reinterpret_cast<LPSTR>(d->memory.data() + i * kBlockFrames * 2);
    h.dwBufferLength = kBlockFrames * kOutBytesPerFrame;
    waveOutPrepareHeader(d->wave, &h, sizeof(h));
    h.dwFlags |= WHDR_DONE;  // free to fill
  }
  Device* raw = d.release();
  raw->mixer = std::thread(MixerLoop, raw);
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
  {
    std::lock_guard<std::mutex> lock(d->syncMu);
    d->syncQuit = true;
    d->syncQueue.clear();
  }
  d->syncCv.notify_all();
  // A sync callback that frees the library must not wait for its own thread, which still reads d
  // when the callback returns: then d is left to it.
  const bool fromSync = d->syncThread.get_id() == std::this_thread::get_id();
  if (fromSync)
    d->syncThread.detach();
  else
    d->syncThread.join();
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
  CloseHandle(d->event);
  std::lock_guard<std::mutex> lock(g_useMu);
  if (!fromSync) delete d;
}

bool Start() {
  std::lock_guard<std::mutex> lock(g_useMu);
  Device* d = g_device;
  if (!d) return Fail(BASS_ERROR_INIT);
  if (d->stopped.exchange(false)) waveOutRestart(d->wave);
  SetEvent(d->event);
  return true;
}

bool Stop() {
  std::lock_guard<std::mutex> lock(g_useMu);
  Device* d = g_device;
  if (!d) return Fail(BASS_ERROR_INIT);
  if (!d->stopped.exchange(true)) waveOutPause(d->wave);
  return true;
}

size_t QueuedFrames() {
  std::lock_guard<std::mutex> lock(g_useMu);
  Device* d = g_device;
  if (!d) return 0;
  size_t n = 0;
  for (const WAVEHDR& h : d->headers)
    if (!(h.dwFlags & WHDR_DONE)) n += kBlockFrames;
  return n;
}

void Wake() {
  std::lock_guard<std::mutex> lock(g_useMu);
  if (Device* d = g_device) SetEvent(d->event);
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
