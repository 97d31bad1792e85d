// The library's functions: checks of handles and arguments, the per-thread error code, and the
// hand-off to the device, the channels, the sources, the tags and the plug-ins.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/bass/win32/BassPlugin.h"
#include "platform/bass/win32/Internal.h"
#include "platform/sys/CodePage.h"

namespace vlbass {
namespace {

thread_local int t_error = BASS_OK;
// Positions beyond this many seconds (some 31 years) are taken as nonsense both ways.
constexpr double kMaxSeconds = 1e9;
// Init and Free run one at a time; they do not hold Lib::mu while the threads stop.
std::mutex g_initMu;

std::shared_ptr<Channel> FindStream(uint32_t handle) {
  std::lock_guard<std::mutex> lock(L().mu);
  auto it = L().streams.find(handle);
  if (it == L().streams.end()) return nullptr;
  return it->second;
}

// A live stream, locked; the error is set when there is none.
struct Locked {
  std::shared_ptr<Channel> ch;
  std::unique_lock<std::mutex> lock;
  explicit operator bool() const { return ch != nullptr; }
  Channel* operator->() const { return ch.get(); }
};
Locked LockStream(uint32_t handle) {
  Locked l;
  l.ch = FindStream(handle);
  if (!l.ch) {
    SetError(BASS_ERROR_HANDLE);
    return l;
  }
  l.lock = std::unique_lock<std::mutex>(l.ch->mu);
  if (l.ch->freed) {
    l.lock.unlock();
    l.ch.reset();
    SetError(BASS_ERROR_HANDLE);
  }
  return l;
}

// A live stream with its heard state locked (Channel::heardMu): the data, level and position
// reads come 20 times a second from the UI thread and must not wait while the mixer decodes.
struct Heard {
  std::shared_ptr<Channel> ch;
  std::unique_lock<std::mutex> lock;
  explicit operator bool() const { return ch != nullptr; }
  const Channel* operator->() const { return ch.get(); }
};
Heard LockHeard(uint32_t handle) {
  Heard h;
  h.ch = FindStream(handle);
  if (!h.ch) {
    SetError(BASS_ERROR_HANDLE);
    return h;
  }
  h.lock = std::unique_lock<std::mutex>(h.ch->heardMu);
  if (h.ch->freed) {
    h.lock.unlock();
    h.ch.reset();
    SetError(BASS_ERROR_HANDLE);
  }
  return h;
}

HSTREAM AddStream(std::unique_ptr<Source> source, bassdsp::TagSet tags) {
  {
    std::lock_guard<std::mutex> lock(L().mu);
    if (L().initialised) {
      const uint32_t h = L().NewHandle();
      L().streams[h] = std::make_shared<Channel>(h, std::move(source), std::move(tags));
      SetError(BASS_OK);
      return h;
    }
  }
  // BASS_Free ran while the stream opened: its download ends, and calls back no more once the
  // open has failed.
  source->Cancel();
  source->AwaitCallbacks();
  return Fail(BASS_ERROR_INIT), 0;
}

// Whether BASS_Init has succeeded; the error is set when it has not.
bool Initialised() {
  std::lock_guard<std::mutex> lock(L().mu);
  return L().initialised || Fail(BASS_ERROR_INIT);
}

bool ValidVolume(float v) {
  return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

bool IsAbsolutePath(const wchar_t* p) {
  const bool drive = ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) &&
                     p[1] == L':' && (p[2] == L'\\' || p[2] == L'/');
  const bool unc = (p[0] == L'\\' && p[1] == L'\\');
  return drive || unc;
}

// The channel's samples that are being heard now, given the device frames played: its newest
// output is still queued in the device for a while. Channel::heardMu held.
void LatestHeard(const Channel& ch, uint64_t played, int16_t* dst, size_t frames) {
  const uint64_t unheard = ch.UnheardLocked(played);
  const size_t delay = static_cast<size_t>(std::min<uint64_t>(
      unheard, Channel::kHistoryFrames - std::min(frames, Channel::kHistoryFrames)));
  ch.history.Latest(dst, frames, delay);
}

// Lib::mu held. The caller awaits the stream's callbacks once it has let go of the lock. heard:
// whether the stream was playing or paused.
std::shared_ptr<Channel> FreeStreamLocked(uint32_t handle, bool* heard = nullptr) {
  auto it = L().streams.find(handle);
  std::shared_ptr<Channel> ch = it->second;
  L().streams.erase(it);
  std::lock_guard<std::mutex> lock(ch->mu);
  for (const Channel::Fx& fx : ch->effects) L().effects.erase(fx.handle);
  const bool wasHeard = ch->FreeLocked();
  if (heard) *heard = wasHeard;
  return ch;
}

}  // namespace

void SetError(int code) {
  t_error = code;
}

Lib& L() {
  static Lib* lib = new Lib();  // never destroyed: threads may outlive static destruction
  return *lib;
}

}  // namespace vlbass

using namespace vlbass;

uint32_t BASS_GetVersion() {
  return 0x02040000;
}

bool BASS_Init(int device, uint32_t freq, uint32_t flags, void* win, const void* clsid) {
  (void)win;
  (void)clsid;
  (void)flags;
  std::lock_guard<std::mutex> init(g_initMu);
  {
    std::lock_guard<std::mutex> lock(L().mu);
    if (L().initialised) return Fail(BASS_ERROR_ALREADY);
  }
  if (device < -1) return Fail(BASS_ERROR_DEVICE);
  if (device == 0) return Fail(BASS_ERROR_DEVICE);  // no silent "device" here
  if (freq != kOutRate) return Fail(BASS_ERROR_FORMAT);
  if (int err = output::Open(device)) return Fail(err);
  std::lock_guard<std::mutex> lock(L().mu);
  L().initialised = true;
  L().volume = 1.0f;  // a newly opened device plays at full volume
  SetError(BASS_OK);
  return true;
}

bool BASS_SetConfig(uint32_t option, uint32_t value) {
  switch (option) {
    case BASS_CONFIG_NET_TIMEOUT:
      L().netTimeoutMs = value;
      break;
    case BASS_CONFIG_NET_PREBUF:
      if (value > 100) return Fail(BASS_ERROR_ILLPARAM);
      L().netPrebufPercent = value;
      break;
    case BASS_CONFIG_NET_PLAYLIST:
      L().netPlaylist = value;
      break;
    default:
      return Fail(BASS_ERROR_ILLTYPE);
  }
  SetError(BASS_OK);
  return true;
}

bool BASS_Start() {
  if (!Initialised()) return false;
  if (!output::Start()) return false;
  SetError(BASS_OK);
  return true;
}

bool BASS_Stop() {
  if (!Initialised()) return false;
  if (!output::Stop()) return false;
  SetError(BASS_OK);
  return true;
}

bool BASS_Free() {
  std::lock_guard<std::mutex> init(g_initMu);
  {
    std::lock_guard<std::mutex> lock(L().mu);
    if (!L().initialised) return Fail(BASS_ERROR_INIT);
    L().initialised = false;
  }
  CancelOpensInFlight();
  output::Close();
  std::vector<std::shared_ptr<Channel>> freed;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    std::vector<uint32_t> handles;
    for (auto& [h, c] : L().streams) handles.push_back(h);
    for (uint32_t h : handles) freed.push_back(FreeStreamLocked(h));
  }
  for (auto& ch : freed) ch->AwaitCallbacks();
  SetError(BASS_OK);
  return true;
}

bool BASS_SetVolume(float volume) {
  if (!ValidVolume(volume)) return Fail(BASS_ERROR_ILLPARAM);
  if (!Initialised()) return false;
  L().volume = volume;
  SetError(BASS_OK);
  return true;
}

int BASS_ErrorGetCode() {
  return t_error;
}

// Plug-ins --------------------------------------------------------------------------------------

HPLUGIN BASS_PluginLoad(const void* file, uint32_t flags) {
  if (!file) return Fail(BASS_ERROR_ILLPARAM), 0;
  std::wstring path;
  if (flags & BASS_UNICODE) {
    path = static_cast<const wchar_t*>(file);
  } else {
    const std::string ansi = static_cast<const char*>(file);
    const std::u16string wide = sys::FromAnsi(ansi);
    path.assign(wide.begin(), wide.end());
  }
  // Only a full path: a bare name would be looked for along the search path.
  if (path.size() < 3 || !IsAbsolutePath(path.c_str())) return Fail(BASS_ERROR_FILEOPEN), 0;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return Fail(BASS_ERROR_FILEOPEN), 0;
  auto entry = reinterpret_cast<BassPluginEntry>(
      reinterpret_cast<void*>(GetProcAddress(module, kBassPluginEntry)));
  const BASS_PLUGININFO* info = entry ? entry(BASS_GetVersion()) : nullptr;
  if (!info) {
    FreeLibrary(module);
    return Fail(BASS_ERROR_FILEFORM), 0;
  }
  std::lock_guard<std::mutex> lock(L().mu);
  for (auto& [h, p] : L().plugins) {
    if (p.module == module) {
      FreeLibrary(module);  // the reference this call took
      return Fail(BASS_ERROR_ALREADY), 0;
    }
  }
  const uint32_t h = L().NewHandle();
  L().plugins[h] = Plugin{module, info};
  SetError(BASS_OK);
  return h;
}

const BASS_PLUGININFO* BASS_PluginGetInfo(HPLUGIN handle) {
  std::lock_guard<std::mutex> lock(L().mu);
  auto it = L().plugins.find(handle);
  if (it == L().plugins.end()) return Fail(BASS_ERROR_HANDLE), nullptr;
  SetError(BASS_OK);
  return it->second.info;
}

bool BASS_PluginFree(HPLUGIN handle) {
  HMODULE module;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    auto it = L().plugins.find(handle);
    if (it == L().plugins.end()) return Fail(BASS_ERROR_HANDLE);
    module = it->second.module;
    L().plugins.erase(it);
  }
  FreeLibrary(module);
  SetError(BASS_OK);
  return true;
}

// Streams ---------------------------------------------------------------------------------------

HSTREAM BASS_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                              uint32_t flags) {
  if (!file || (flags & ~BASS_UNICODE)) return Fail(BASS_ERROR_ILLPARAM), 0;
  if (!Initialised()) return 0;
  int err = BASS_ERROR_UNKNOWN;
  std::shared_ptr<FileData> data;
  if (mem) {
    if (length == 0) return Fail(BASS_ERROR_ILLPARAM), 0;
    data = FileData::Borrow(static_cast<const uint8_t*>(file) + offset, length);
  } else {
    HANDLE h;
    if (flags & BASS_UNICODE) {
      h = CreateFileW(static_cast<const wchar_t*>(file), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
      h = CreateFileA(static_cast<const char*>(file), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return Fail(BASS_ERROR_FILEOPEN), 0;
    data = FileData::MapFile(h, offset, length, err);
    CloseHandle(h);
    if (!data) return Fail(err), 0;
  }
  bassdsp::TagSet tags;
  std::unique_ptr<Source> source = OpenFileSource(std::move(data), tags, err);
  if (!source) return Fail(err), 0;
  return AddStream(std::move(source), std::move(tags));
}

HSTREAM BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, DOWNLOADPROC* proc,
                             void* user) {
  if (!url || flags != 0) return Fail(BASS_ERROR_ILLPARAM), 0;
  if (!Initialised()) return 0;
  int err = BASS_ERROR_UNKNOWN;
  bassdsp::TagSet tags;
  std::unique_ptr<Source> source = OpenUrlSource(url, offset, proc, user, tags, err);
  if (!source) return Fail(err), 0;
  return AddStream(std::move(source), std::move(tags));
}

bool BASS_StreamFree(HSTREAM handle) {
  std::shared_ptr<Channel> ch;
  bool heard = false;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    if (!L().streams.count(handle)) return Fail(BASS_ERROR_HANDLE);
    ch = FreeStreamLocked(handle, &heard);
  }
  // A stream that neither played nor was paused has nothing of its own in the device: what is
  // there (the tail of a stream that played to its end, another's paused sound) stays.
  if (heard) output::Flush(output::FlushMode::Drop);
  ch->AwaitCallbacks();
  SetError(BASS_OK);
  return true;
}

uint64_t BASS_StreamGetFilePosition(HSTREAM handle, uint32_t mode) {
  Locked c = LockStream(handle);
  if (!c) return kUnknown;
  if (mode > BASS_FILEPOS_END) return Fail(BASS_ERROR_ILLTYPE), kUnknown;
  const uint64_t v = c->FilePositionLocked(mode);
  if (v == kUnknown) return Fail(BASS_ERROR_NOTAVAIL), kUnknown;
  SetError(BASS_OK);
  return v;
}

// Channels --------------------------------------------------------------------------------------

uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
  Locked c = LockStream(handle);
  if (!c) return kUnknown;
  if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_ILLTYPE), kUnknown;
  if (c->length == kUnknown) return Fail(BASS_ERROR_NOTAVAIL), kUnknown;
  SetError(BASS_OK);
  return c->length * kOutBytesPerFrame;
}

uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
  const uint64_t played = output::PlayedFrames();
  Heard c = LockHeard(handle);
  if (!c) return kUnknown;
  if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_ILLTYPE), kUnknown;
  SetError(BASS_OK);
  return c->HeardLocked(played) * kOutBytesPerFrame;
}

bool BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode) {
  Locked c = LockStream(handle);
  if (!c) return false;
  if (mode != BASS_POS_BYTE) return Fail(BASS_ERROR_ILLTYPE);
  if (!c->SeekLocked(pos / kOutBytesPerFrame)) return false;
  SetError(BASS_OK);
  return true;
}

double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos) {
  if (!FindStream(handle)) return Fail(BASS_ERROR_HANDLE), -1.0;
  // The failure value of the length and position reads (all bits set), and anything beyond what
  // BASS_ChannelSeconds2Bytes takes, is not a position.
  const double seconds = static_cast<double>(pos / kOutBytesPerFrame) / kOutRate;
  if (pos == kUnknown || seconds > kMaxSeconds) return Fail(BASS_ERROR_ILLPARAM), -1.0;
  SetError(BASS_OK);
  return seconds;
}

uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double pos) {
  if (!FindStream(handle)) return Fail(BASS_ERROR_HANDLE), kUnknown;
  if (!std::isfinite(pos) || pos < 0 || pos > kMaxSeconds)
    return Fail(BASS_ERROR_ILLPARAM), kUnknown;
  SetError(BASS_OK);
  return static_cast<uint64_t>(pos * kOutRate) * kOutBytesPerFrame;
}

bool BASS_ChannelPlay(uint32_t handle, bool restart) {
  {
    Locked c = LockStream(handle);
    if (!c) return false;
    if (restart) {
      if (!c->SeekLocked(0)) return false;
    } else if (c->ended) {
      // It played to its end; only a restart plays it again.
      SetError(BASS_OK);
      return true;
    }
    std::lock_guard<std::mutex> heard(c->heardMu);
    c->state = Channel::State::Playing;
  }
  output::Wake();
  SetError(BASS_OK);
  return true;
}

bool BASS_ChannelPause(uint32_t handle) {
  Locked c = LockStream(handle);
  if (!c) return false;
  if (c->state != Channel::State::Playing) return Fail(BASS_ERROR_NOPLAY);
  const uint64_t at = c->HeardLocked(output::PlayedFrames());
  {
    std::lock_guard<std::mutex> heard(c->heardMu);
    c->pausedAt = at;
    c->state = Channel::State::Paused;
  }
  c.lock.unlock();
  output::Flush(output::FlushMode::Hold);
  SetError(BASS_OK);
  return true;
}

bool BASS_ChannelStop(uint32_t handle) {
  Locked c = LockStream(handle);
  if (!c) return false;
  const bool heard = c->state != Channel::State::Stopped;
  // The device drops what it holds of the stream: it goes on from what was heard last, when it
  // can seek.
  if (heard) {
    const uint64_t at = c->HeardLocked(output::PlayedFrames());
    if (at < c->position || c->draining) c->SeekLocked(at);
  }
  {
    std::lock_guard<std::mutex> heardLock(c->heardMu);
    c->state = Channel::State::Stopped;
  }
  c.lock.unlock();
  if (heard) output::Flush(output::FlushMode::Drop);
  SetError(BASS_OK);
  return true;
}

bool BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value) {
  Locked c = LockStream(handle);
  if (!c) return false;
  if (attrib != BASS_ATTRIB_VOL) return Fail(BASS_ERROR_ILLTYPE);
  if (!ValidVolume(value)) return Fail(BASS_ERROR_ILLPARAM);
  c->volume = value;
  SetError(BASS_OK);
  return true;
}

HSYNC BASS_ChannelSetSync(uint32_t handle, uint32_t type, uint64_t param, SYNCPROC* proc,
                          void* user) {
  (void)param;
  if (!proc) return Fail(BASS_ERROR_ILLPARAM), 0;
  if (type != BASS_SYNC_END) return Fail(BASS_ERROR_ILLTYPE), 0;
  std::shared_ptr<Channel> ch;
  HSYNC h;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    auto it = L().streams.find(handle);
    if (it == L().streams.end()) return Fail(BASS_ERROR_HANDLE), 0;
    ch = it->second;
    h = L().NewHandle();
  }
  std::lock_guard<std::mutex> lock(ch->mu);
  if (ch->freed) return Fail(BASS_ERROR_HANDLE), 0;
  ch->syncs.push_back({h, proc, user});
  SetError(BASS_OK);
  return h;
}

uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
  constexpr uint32_t kFail = 0xffffffffu;
  if (!buffer) return Fail(BASS_ERROR_ILLPARAM), kFail;
  const bool fft = length == BASS_DATA_FFT1024;
  if (!fft && (length & 0x80000000u)) return Fail(BASS_ERROR_ILLTYPE), kFail;
  constexpr size_t kFftFrames = bassdsp::Fft1024::kSize;
  const size_t frames =
      fft ? kFftFrames : std::min<size_t>(length / kOutBytesPerFrame, Channel::kHistoryFrames);
  // Kept from call to call: the player reads twice every 50 ms.
  thread_local std::vector<int16_t> samples;
  if (samples.size() < frames * 2) samples.resize(frames * 2);
  const uint64_t played = output::PlayedFrames();
  {
    Heard c = LockHeard(handle);
    if (!c) return kFail;
    if (c->state != Channel::State::Playing) return Fail(BASS_ERROR_NOPLAY), kFail;
    LatestHeard(*c.ch, played, samples.data(), frames);
  }
  SetError(BASS_OK);
  if (fft) {
    thread_local bassdsp::Fft1024 transform;  // its tables are made once per thread
    transform.Magnitudes(samples.data(), static_cast<float*>(buffer));
    return bassdsp::Fft1024::kBins * sizeof(float);
  }
  std::memcpy(buffer, samples.data(), frames * kOutBytesPerFrame);
  return static_cast<uint32_t>(frames * kOutBytesPerFrame);
}

uint32_t BASS_ChannelGetLevel(uint32_t handle) {
  constexpr size_t kFrames = kOutRate / 50;  // 20 ms
  int16_t samples[kFrames * 2];
  const uint64_t played = output::PlayedFrames();
  {
    Heard c = LockHeard(handle);
    if (!c) return 0xffffffffu;
    if (c->state != Channel::State::Playing) return Fail(BASS_ERROR_NOPLAY), 0xffffffffu;
    LatestHeard(*c.ch, played, samples, kFrames);
  }
  SetError(BASS_OK);
  return bassdsp::PeakLevel(samples, kFrames).Word();
}

// Effects ---------------------------------------------------------------------------------------

HFX BASS_ChannelSetFX(uint32_t handle, uint32_t type, int priority) {
  (void)priority;  // the bands are linear filters: their order does not change the result
  if (type != BASS_FX_DX8_PARAMEQ) return Fail(BASS_ERROR_ILLTYPE), 0;
  std::lock_guard<std::mutex> lock(L().mu);
  auto it = L().streams.find(handle);
  if (it == L().streams.end()) return Fail(BASS_ERROR_HANDLE), 0;
  std::shared_ptr<Channel> ch = it->second;
  std::lock_guard<std::mutex> chLock(ch->mu);
  if (ch->freed) return Fail(BASS_ERROR_HANDLE), 0;
  const int slot = ch->eq.AddBand();
  if (slot < 0) return Fail(BASS_ERROR_NOTAVAIL), 0;
  // A new band passes the signal unchanged until its parameters are set.
  const BASS_DX8_PARAMEQ defaults{8000.0f, 12.0f, 0.0f};
  ch->eq.SetBand(slot, defaults.fCenter, defaults.fBandwidth, defaults.fGain, kOutRate);
  const HFX h = L().NewHandle();
  ch->effects.push_back({h, slot, defaults});
  L().effects[h] = Lib::FxRef{ch};
  SetError(BASS_OK);
  return h;
}

namespace {

// The effect's channel, locked, and the effect's record in it.
Channel::Fx* LockEffect(HFX handle, Locked& out) {
  std::shared_ptr<Channel> ch;
  {
    std::lock_guard<std::mutex> lock(L().mu);
    auto it = L().effects.find(handle);
    if (it != L().effects.end()) ch = it->second.channel.lock();
  }
  if (!ch) return Fail(BASS_ERROR_HANDLE), nullptr;
  out.ch = ch;
  out.lock = std::unique_lock<std::mutex>(ch->mu);
  for (Channel::Fx& fx : ch->effects)
    if (fx.handle == handle && !ch->freed) return &fx;
  return Fail(BASS_ERROR_HANDLE), nullptr;
}

}  // namespace

bool BASS_FXSetParameters(HFX handle, const void* params) {
  if (!params) return Fail(BASS_ERROR_ILLPARAM);
  Locked c;
  Channel::Fx* fx = LockEffect(handle, c);
  if (!fx) return false;
  BASS_DX8_PARAMEQ p;
  std::memcpy(&p, params, sizeof(p));
  if (!c->eq.SetBand(fx->slot, p.fCenter, p.fBandwidth, p.fGain, kOutRate))
    return Fail(BASS_ERROR_ILLPARAM);
  // The band limits its gain itself; the record reads back as it was written.
  fx->params = p;
  SetError(BASS_OK);
  return true;
}

bool BASS_FXGetParameters(HFX handle, void* params) {
  if (!params) return Fail(BASS_ERROR_ILLPARAM);
  Locked c;
  Channel::Fx* fx = LockEffect(handle, c);
  if (!fx) return false;
  std::memcpy(params, &fx->params, sizeof(fx->params));
  SetError(BASS_OK);
  return true;
}

// Tags ------------------------------------------------------------------------------------------

const char* TAGS_Read(uint32_t handle, const char* fmt) {
  // Valid until this thread's next call.
  thread_local std::string result;
  if (!fmt) return Fail(BASS_ERROR_ILLPARAM), nullptr;
  std::shared_ptr<Channel> ch = FindStream(handle);
  if (!ch) return Fail(BASS_ERROR_HANDLE), nullptr;
  // "%TITL", "%ARTI" and "%ALBM" stand for the tag values; any other text is copied as it is.
  result.clear();
  for (const char* p = fmt; *p;) {
    const std::u16string* field = nullptr;
    if (std::strncmp(p, "%TITL", 5) == 0) field = &ch->tags.title;
    if (std::strncmp(p, "%ARTI", 5) == 0) field = &ch->tags.artist;
    if (std::strncmp(p, "%ALBM", 5) == 0) field = &ch->tags.album;
    if (field) {
      result += sys::ToAnsi(*field);
      p += 5;
    } else {
      result += *p++;
    }
  }
  SetError(BASS_OK);
  return result.c_str();
}
