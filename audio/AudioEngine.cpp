#include "audio/AudioEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/sys/CodePage.h"

std::atomic<TAudioEngine*> MainAudioEngine{nullptr};
std::unique_ptr<vcl::TCriticalSection> StreamCreateLock;

// Shared by the engine, its stream-open thread and the reports that thread hands to the UI
// thread. The engine's destructor sets cancelled and waits here for the work to end; reports and
// the completion check cancelled first, so nothing of that open reaches a destroyed engine.
struct TStreamOpenShared {
  std::mutex mu;
  std::condition_variable cv;
  bool cancelled = false;
  bool started = false;  // the work has begun (it then runs to its end)
  bool done = false;     // the work has ended

  bool Cancelled() {
    std::lock_guard<std::mutex> lock(mu);
    return cancelled;
  }
};

namespace {

const char16_t kBuiltInExts[] =
    u"所有音乐|*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm;*.aif";

const char16_t kDialogFilter[] =
    u"mp1/mp2/mp3/wav/ogg/mod/s3m/it/umx/mo3/mtm/xm|*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;"
    u"*.it;*.umx;*.mo3;*.mtm;*.xm|Streams (mp1/mp2/mp3/wav/ogg)|*.mp1;*.mp2;*.mp3;*.wav;*.ogg|"
    u"Trackers (mod/s3m/it/umx/mo3/mtm/xm)|*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm";

std::atomic<int> liveOpenThreads{0};

// How long the destructor waits for an open in flight before it abandons it.
constexpr int kAbandonOpenMs = 1000;

char16_t AsciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// "b_*.dll" the way the Windows file search matches it: without regard to letter case.
bool IsPluginName(const std::u16string& name) {
  if (name.size() < 6) return false;
  if (AsciiLower(name[0]) != u'b' || name[1] != u'_') return false;
  const char16_t* ext = u".dll";
  for (size_t i = 0; i < 4; ++i) {
    if (AsciiLower(name[name.size() - 4 + i]) != ext[i]) return false;
  }
  return true;
}

bool LessIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char16_t x, char16_t y) { return AsciiLower(x) < AsciiLower(y); });
}

// Names of the plug-in files in dir, in name order so every machine loads them alike.
std::vector<std::u16string> FindPluginFiles(const std::u16string& dir) {
  std::vector<std::u16string> names;
  std::error_code ec;
  std::filesystem::path folder = dir.empty() ? std::filesystem::path(u".") : dir;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc)) continue;
    std::u16string name = it->path().filename().u16string();
    if (IsPluginName(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

// Seconds from the library (negative on failure) to milliseconds, never below 0.
float SecondsToMs(double seconds) {
  float ms = static_cast<float>(seconds) * 1000.0f;
  return ms >= 0.0f ? ms : 0.0f;  // also turns NaN into 0
}

double RoundHalfEven(double v) {
  double whole = std::floor(v);
  double frac = v - whole;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return whole;
}

std::u16string TagText(HSTREAM handle, const char* fmt) {
  const char* text = TAGS_Read(handle, fmt);
  return text ? sys::FromAnsi(text) : std::u16string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, destruction, progress

TAudioEngine::TAudioEngine(uintptr_t HWND, const std::u16string& _PluginPath) {
  AppHWND = HWND;
  EQBands = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
  EqParam.fill(0);
  NullWave.fill(0);
  NullFFT.fill(0);
  FPlayerState = stStopped;
  InitDevice(_PluginPath);
  PTime = std::make_unique<vcl::TTimer>();
  PTime->SetEnabled(false);
  PTime->SetInterval(50);
  PTime->OnTimer = [this](vcl::TTimer* sender) { OnTimer(sender); };
  SyncProgressTimer();
}

TAudioEngine::~TAudioEngine() {
  PTime.reset();
  try {
    Stop();
  } catch (...) {
    // A destructor cannot pass on a handler's exception; the shut-down goes on.
  }
  if (StreamCreate) {
    // Wait for the work only: the thread's completion needs the UI thread, which is here.
    std::shared_ptr<TStreamOpenShared> shared = StreamCreateShared;
    std::unique_lock<std::mutex> lock(shared->mu);
    shared->cancelled = true;
    auto over = [&] { return !shared->started || shared->done; };
    if (!shared->cv.wait_for(lock, std::chrono::milliseconds(kAbandonOpenMs), over)) {
      // A server that keeps the open going: freeing the library ends it at once, so closing
      // the window does not wait for the network.
      lock.unlock();
      BASS_Free();
      lock.lock();
    }
    shared->cv.wait(lock, over);
  }
  BASS_PluginFree(plug);
  BASS_Stop();
  BASS_Free();
}

void TAudioEngine::InitDevice(const std::u16string& _PluginPath) {
  if ((BASS_GetVersion() >> 16) != 0x0204) {
    RaiseFail(stFinished, errBassVersion);
    return;
  }
  if (!BASS_Init(-1, 44100, 0, reinterpret_cast<void*>(AppHWND), nullptr)) {
    RaiseFail(FPlayerState, errBassInit);
    return;
  }
  FExts = kBuiltInExts;
  for (const std::u16string& name : FindPluginFiles(_PluginPath)) {
    std::u16string path = _PluginPath + name;
    plug = BASS_PluginLoad(path.c_str(), BASS_UNICODE);
    if (plug == 0) continue;
    const BASS_PLUGININFO* info = BASS_PluginGetInfo(plug);
    if (!info) continue;
    for (uint32_t i = 0; i < info->formatc; ++i) {
      const char* exts = info->formats[i].exts;
      FExts += u";";
      FExts += sys::FromAnsi(exts ? exts : "");
    }
  }
  BASS_SetConfig(BASS_CONFIG_NET_PLAYLIST, 1);
  BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 0);
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 2000);
  BASS_Start();
}

void TAudioEngine::OnTimer(vcl::TTimer* /*Sender*/) {
  if (!FOnAudioProcess || FPlayerState == stStopped) return;
  float MaxPos = GetSongLen();
  float CurPos = GetSongPos();
  TWaveData NWave = GetWaveBuffer();
  TFFTData NFFT = GetFFTData();
  TAudioProcess handler = FOnAudioProcess;
  handler(FPlayerState, MaxPos, CurPos, NFFT, NWave);
}

float TAudioEngine::GetSongPos() {
  uint64_t bytes = BASS_ChannelGetPosition(Channel, BASS_POS_BYTE);
  return SecondsToMs(BASS_ChannelBytes2Seconds(Channel, bytes));
}

float TAudioEngine::GetSongLen() {
  return SecondsToMs(BASS_ChannelBytes2Seconds(Channel, static_cast<uint64_t>(SongLength)));
}

TWaveData TAudioEngine::GetWaveBuffer() {
  if (FPlayerState != stPlaying) return NullWave;
  TWaveData wave{};
  BASS_ChannelGetData(Channel, wave.data(), 2048);
  return wave;
}

TFFTData TAudioEngine::GetFFTData() {
  if (FPlayerState != stPlaying) return NullFFT;
  TFFTData fft{};
  BASS_ChannelGetData(Channel, fft.data(), BASS_DATA_FFT1024);
  return fft;
}

std::u16string TAudioEngine::GetDialogFilter() {
  return kDialogFilter;
}

void TAudioEngine::SetEngineState(int32_t Value) {
  SetState(Value);
}

void TAudioEngine::SetState(int32_t Value) {
  FPlayerState = Value;
  SyncProgressTimer();
}

// A tick while stopped reports nothing, so the timer runs only while the state is another: an
// idle player then has no timer of the engine's waking it up. A timer already running is left
// alone, so the 50 ms rhythm goes on from one state to the next.
void TAudioEngine::SyncProgressTimer() {
  if (!PTime) return;
  const bool want = FPlayerState != stStopped;
  if (PTime->Enabled() != want) PTime->SetEnabled(want);
}

void TAudioEngine::RaiseFail(int32_t State, int32_t ErrCode) {
  if (TAudioFail handler = FOnAudioFail) handler(State, ErrCode);
}

// ---------------------------------------------------------------------------------------------
// Opening and transport

void TAudioEngine::Play(const std::u16string& FileName) {
  if (StreamCreate) {
    RaiseFail(stFinished, errOpenBusy);
    return;
  }
  FCurFileName = FileName;
  ++FEndReportSerial;
  BASS_StreamFree(Channel);
  auto* thread = new TStreamCreateURLThread(FileName);
  StreamCreate = thread;
  StreamCreateShared = thread->FShared;
  std::shared_ptr<TStreamOpenShared> shared = thread->FShared;
  thread->OnTerminate = [this, shared](vcl::TThread* sender) {
    if (shared->Cancelled()) return;  // the engine is gone
    StreamCreateDone(sender);
  };
  try {
    thread->Start();
  } catch (...) {
    // No thread could be made: no open is in flight, and nothing would ever free this one.
    StreamCreate = nullptr;
    StreamCreateShared.reset();
    delete thread;
    throw;
  }
}

void TAudioEngine::StreamCreateDone(vcl::TThread* /*Sender*/) {
  // The busy marker is cleared last, after the events, even when a handler throws.
  struct ClearBusy {
    TAudioEngine* engine;
    ~ClearBusy() {
      engine->StreamCreate = nullptr;
      engine->StreamCreateShared.reset();
    }
  } clearBusy{this};

  Channel = StreamCreate->Chan();
  if (Channel != 0) {
    uint32_t fileLen = static_cast<uint32_t>(BASS_StreamGetFilePosition(Channel, BASS_FILEPOS_END));
    SongLength = static_cast<int64_t>(BASS_ChannelGetLength(Channel, BASS_POS_BYTE));
    float secs =
        static_cast<float>(BASS_ChannelBytes2Seconds(Channel, static_cast<uint64_t>(SongLength)));
    // A failed conversion (negative: a stream of unknown length) gives no bit rate either.
    if (fileLen != 0xFFFFFFFFu && secs > 0.0f) {
      double kbps = RoundHalfEven(fileLen / (125.0 * secs) + 0.5);
      // A result outside the integer range (a nonsense duration) leaves the bit rate as it was.
      if (kbps >= -2147483648.0 && kbps <= 2147483647.0) Fbitrate = static_cast<int32_t>(kbps);
    }
    InitEqualizer();
    SetEqualizer();
    BASS_ChannelSetAttribute(Channel, BASS_ATTRIB_VOL, FVolume);
    BASS_ChannelPlay(Channel, false);
    BASS_ChannelSetSync(Channel, BASS_SYNC_END, 0, SyncEndProc, nullptr);
    SetState(stPlaying);
    if (TAudioPlayEvent handler = FOnAudioEvent) handler(stPlaying);
  } else {
    SetState(stOpenFailed);
    if (TAudioFinish handler = FOnAudioFinish) handler(stOpenFailed);
    // The library keeps its error code per thread, so the open's own code comes from the
    // stream-open thread; read here it would be the UI thread's last error.
    RaiseFail(stOpenFailed, StreamCreate->FErrCode);
  }
}

void TAudioEngine::Pause() {
  BASS_ChannelPause(Channel);
  SetState(stPaused);
  if (TAudioPlayEvent handler = FOnAudioEvent) handler(stPaused);
}

void TAudioEngine::UnPause() {
  BASS_ChannelPlay(Channel, false);
  SetState(stPlaying);
  if (TAudioPlayEvent handler = FOnAudioEvent) handler(stPlaying);
}

void TAudioEngine::Stop() {
  ++FEndReportSerial;
  if (StreamCreate) StreamCreate->Terminate();
  BASS_ChannelStop(Channel);
  SetState(stStopped);
  if (TAudioPlayEvent handler = FOnAudioEvent) handler(stStopped);
}

void TAudioEngine::SetSongPos(float SongPos) {
  BASS_ChannelSetPosition(Channel, BASS_ChannelSeconds2Bytes(Channel, SongPos / 1000.0),
                          BASS_POS_BYTE);
}

void TAudioEngine::SetVolume(float Value) {
  FVolume = Value;
  BASS_ChannelSetAttribute(Channel, BASS_ATTRIB_VOL, FVolume);
}

void TAudioEngine::SetSysVolume(float Value) {
  FGVolume = Value;
  BASS_SetVolume(Value);
}

// ---------------------------------------------------------------------------------------------
// The stream-open thread

TStreamCreateURLThread::TStreamCreateURLThread(const std::u16string& _SongPath)
    : vcl::TThread(true),
      FSongPath(sys::ToAnsi(_SongPath)),
      FShared(std::make_shared<TStreamOpenShared>()) {
  FreeOnTerminate = true;
  ++liveOpenThreads;
}

TStreamCreateURLThread::~TStreamCreateURLThread() {
  --liveOpenThreads;
}

int TStreamCreateURLThread::LiveCount() {
  return liveOpenThreads.load();
}

void TStreamCreateURLThread::Execute() {
  {
    std::lock_guard<std::mutex> lock(FShared->mu);
    if (FShared->cancelled) return;  // the engine was destroyed before the work began
    FShared->started = true;
  }
  FErrCode = BASS_ERROR_UNKNOWN;  // unless the work says otherwise
  StreamCreateLock->Enter();
  try {
    FChan = BASS_StreamCreateFile(false, FSongPath.c_str(), 0, 0, 0);
    if (FChan == 0) {
      // Queued, not sent: the destructor may be waiting for this work on the UI thread.
      std::shared_ptr<TStreamOpenShared> shared = FShared;
      vcl::Ui().Post([shared] {
        if (shared->Cancelled()) return;
        TAudioEngine* engine = MainAudioEngine.load();
        if (!engine) return;
        engine->SetState(stConnecting);
        if (TAudioPlayEvent handler = engine->FOnAudioEvent) handler(stConnecting);
      });
      FChan = BASS_StreamCreateURL(FSongPath.c_str(), 0, 0, StreamDownProc, nullptr);
      if (FChan == 0) FErrCode = BASS_ErrorGetCode();
      if (Terminated() && FChan != 0) {
        BASS_StreamFree(FChan);
        FChan = 0;
        FErrCode = BASS_ERROR_CANCELLED;
      }
    }
  } catch (...) {
    // The work ends here; the completion reports what FChan holds.
  }
  StreamCreateLock->Leave();

  std::lock_guard<std::mutex> lock(FShared->mu);
  if (FShared->cancelled && FChan != 0) {
    // Nobody will take this stream: the engine is being destroyed.
    BASS_StreamFree(FChan);
    FChan = 0;
  }
  FShared->done = true;
  FShared->cv.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Library callbacks

void SyncEndProc(HSYNC /*handle*/, uint32_t channel, uint32_t /*data*/, void* /*user*/) {
  TAudioEngine* now = MainAudioEngine.load();
  const uint32_t serial = now ? now->FEndReportSerial.load() : 0;
  vcl::Ui().Post([channel, serial] {
    TAudioEngine* engine = MainAudioEngine.load();
    if (!engine) return;
    // A report that a Stop, a Play or another stream overtook would stop or skip what the user
    // chose since.
    if (engine->Channel != channel || engine->FEndReportSerial.load() != serial) return;
    engine->SetEngineState(stFinished);
    if (TAudioFinish handler = engine->FOnAudioFinish) handler(stFinished);
  });
}

void StreamDownProc(const void* buffer, uint32_t length, void* user) {
  TAudioEngine* engine = MainAudioEngine.load();
  if (!engine || !engine->FOnAudioStreamDown) return;
  try {
    engine->FOnAudioStreamDown(buffer, length,
                               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)));
  } catch (...) {
    // Nothing goes back to the library.
  }
}

// ---------------------------------------------------------------------------------------------
// Equaliser, level, tags

void TAudioEngine::InitEqualizer() {
  for (int i = 0; i < 10; ++i) {
    EqParam[i] = BASS_ChannelSetFX(Channel, BASS_FX_DX8_PARAMEQ, 1);
    BASS_DX8_PARAMEQ band{static_cast<float>(EQBands[i]), 5.0f, 0.0f};
    BASS_FXSetParameters(EqParam[i], &band);
  }
}

void TAudioEngine::UpdateEq(TEqPreset aEqPreset) {
  CurPreset = aEqPreset;
  for (int i = 0; i < 10; ++i) {
    BASS_DX8_PARAMEQ band{};
    BASS_FXGetParameters(EqParam[i], &band);
    band.fGain = static_cast<float>(aEqPreset[i]);
    BASS_FXSetParameters(EqParam[i], &band);
  }
}

void TAudioEngine::SetEqualizer() {
  UpdateEq(CurPreset);
}

void TAudioEngine::ResetEqualizer() {
  UpdateEq(TEqPreset{});
}

void TAudioEngine::GetVULevel(int32_t& R, int32_t& L) {
  uint32_t level = BASS_ChannelGetLevel(Channel);
  L = static_cast<int32_t>(level & 0xFFFFu);
  R = static_cast<int32_t>(level >> 16);
}

TTags TAudioEngine::GetSongLength(const std::u16string& FileName) {
  TTags tags;
  HSTREAM handle = BASS_StreamCreateFile(false, FileName.c_str(), 0, 0, BASS_UNICODE);
  if (handle != 0) {
    uint64_t bytes = BASS_ChannelGetLength(handle, BASS_POS_BYTE);
    double seconds = BASS_ChannelBytes2Seconds(handle, bytes);
    float days = static_cast<float>(seconds / 86400.0);
    if (!(days >= 0.0f)) days = 0.0f;
    tags.Longtime = days;
    tags.Title = TagText(handle, "%TITL");
    tags.Artist = TagText(handle, "%ARTI");
    tags.Album = TagText(handle, "%ALBM");
  }
  BASS_StreamFree(handle);
  return tags;
}
