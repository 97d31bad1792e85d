// The player's playback engine: one stream at a time over the audio library, opened on a worker
// thread, with transport, volume, a ten-band equaliser and a 50 ms progress report.
//
// Threads: every operation of TAudioEngine runs on the UI thread, except GetSongLength (any
// thread). Events reach their handlers on the UI thread, except OnAudioStreamDown, which runs on
// the library's download thread while the block is valid.
//
// States: 1001 stopped (initial), 1002 playing, 1003 paused, 1004 end of stream, 1005 connecting
// (the text did not open as a file and is tried as an internet address), 1006 open failed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/bass/Bass.h"
#include "platform/vcl/Vcl.h"

// Engine states.
constexpr int32_t stStopped = 1001;
constexpr int32_t stPlaying = 1002;
constexpr int32_t stPaused = 1003;
constexpr int32_t stFinished = 1004;
constexpr int32_t stConnecting = 1005;
constexpr int32_t stOpenFailed = 1006;

// Failure codes of OnAudioFail (the fourth failure carries the library's own error code).
constexpr int32_t errBassVersion = -1;
constexpr int32_t errBassInit = -2;
constexpr int32_t errOpenBusy = -3;

// Gain of each equaliser band in whole dB.
using TEqPreset = std::array<int32_t, 10>;
// Entries 0 to 511: the channel's first 2048 bytes of 16-bit sample data; the rest 0.
using TWaveData = std::array<uint32_t, 2049>;
// Entries 0 to 511: magnitudes of a 1024-point FFT; entry 512 is 0.
using TFFTData = std::array<float, 513>;

struct TTags {
  std::u16string Title;
  std::u16string Artist;
  std::u16string Album;
  double Longtime = 0.0;  // length as a fraction of a day
};

using TAudioPlayEvent = std::function<void(int32_t State)>;
using TAudioFinish = std::function<void(int32_t State)>;
// NFFT and NWave are valid during the call only.
using TAudioProcess = std::function<void(int32_t State, float MaxPos, float CurPos, TFFTData& NFFT,
                                         TWaveData& NWave)>;
using TAudioFail = std::function<void(int32_t State, int32_t ErrCode)>;
// Runs on the library's download thread; buffer is valid during the call only.
using TAudioStreamDown = std::function<void(const void* buffer, uint32_t len, uint32_t user)>;

class TStreamCreateURLThread;
struct TStreamOpenShared;

class TAudioEngine {
 public:
  // HWND: the window the library uses. _PluginPath: folder searched for "b_*.dll", ending in a
  // path separator. Library failures go only through OnAudioFail; an engine always results.
  TAudioEngine(uintptr_t HWND, const std::u16string& _PluginPath);
  // Stops playback, waits for an open in flight to end its work (its reports are dropped) and
  // shuts the library down. An open that is not over within a second is abandoned: the library
  // is freed first, which ends it.
  virtual ~TAudioEngine();
  TAudioEngine(const TAudioEngine&) = delete;
  TAudioEngine& operator=(const TAudioEngine&) = delete;

  void Play(const std::u16string& FileName);
  void Pause();
  void UnPause();
  void Stop();
  void InitDevice(const std::u16string& _PluginPath);
  void UpdateEq(TEqPreset aEqPreset);
  float GetSongPos();
  float GetSongLen();
  TWaveData GetWaveBuffer();
  virtual std::u16string GetDialogFilter();
  TFFTData GetFFTData();
  TTags GetSongLength(const std::u16string& FileName);
  void GetVULevel(int32_t& R, int32_t& L);
  void SetSongPos(float SongPos);
  void SetEqualizer();
  void ResetEqualizer();
  void OnTimer(vcl::TTimer* Sender);

  int32_t EngineState() const { return FPlayerState; }
  void SetEngineState(int32_t Value);
  int32_t Bitrate() const { return Fbitrate; }
  const std::u16string& CurSong() const { return FCurFileName; }
  float Volume() const { return FVolume; }
  void SetVolume(float Value);
  float SysVolume() const { return FGVolume; }
  void SetSysVolume(float Value);
  const std::u16string& Exts() const { return FExts; }

  const TAudioPlayEvent& OnAudioEvent() const { return FOnAudioEvent; }
  void SetOnAudioEvent(TAudioPlayEvent Handler) { FOnAudioEvent = std::move(Handler); }
  const TAudioFinish& OnAudioFinish() const { return FOnAudioFinish; }
  void SetOnAudioFinish(TAudioFinish Handler) { FOnAudioFinish = std::move(Handler); }
  const TAudioProcess& OnAudioProcess() const { return FOnAudioProcess; }
  void SetOnAudioProcess(TAudioProcess Handler) { FOnAudioProcess = std::move(Handler); }
  const TAudioFail& OnAudioFail() const { return FOnAudioFail; }
  void SetOnAudioFail(TAudioFail Handler) { FOnAudioFail = std::move(Handler); }
  const TAudioStreamDown& OnAudioStreamDown() const { return FOnAudioStreamDown; }
  void SetOnAudioStreamDown(TAudioStreamDown Handler) { FOnAudioStreamDown = std::move(Handler); }

 private:
  void StreamCreateDone(vcl::TThread* Sender);
  void InitEqualizer();
  void RaiseFail(int32_t State, int32_t ErrCode);
  // Every change of FPlayerState goes through here: it also starts or stops the progress timer.
  void SetState(int32_t Value);
  void SyncProgressTimer();

  HSTREAM Channel = 0;
  HPLUGIN plug = 0;
  int64_t SongLength = 0;
  std::unique_ptr<vcl::TTimer> PTime;  // enabled exactly while the state is not stopped
  uintptr_t AppHWND = 0;
  std::array<HFX, 10> EqParam{};
  std::array<int32_t, 10> EQBands{};
  TWaveData NullWave{};
  TFFTData NullFFT{};
  TEqPreset CurPreset{};
  TAudioProcess FOnAudioProcess;
  TAudioFail FOnAudioFail;
  TAudioPlayEvent FOnAudioEvent;
  int32_t FPlayerState = 0;
  std::u16string FCurFileName;
  int32_t Fbitrate = 0;
  float FVolume = 0.0f;
  float FGVolume = 0.0f;
  std::u16string FExts;
  TStreamCreateURLThread* StreamCreate = nullptr;
  // The open in flight's shared block: lets the destructor wait for its work and cut off its
  // reports without the UI thread.
  std::shared_ptr<TStreamOpenShared> StreamCreateShared;
  // Moves on at each Stop and accepted Play, so an end report already on its way to the UI
  // thread by then is dropped; read by the library's sync thread.
  std::atomic<uint32_t> FEndReportSerial{0};

 public:
  TAudioFinish FOnAudioFinish;
  TAudioStreamDown FOnAudioStreamDown;

  friend class TStreamCreateURLThread;
  friend void SyncEndProc(HSYNC handle, uint32_t channel, uint32_t data, void* user);
};

// The stream-open thread: tries the text as a local file, then as an internet address. One per
// accepted Play; created suspended, frees itself after the engine's completion has run.
class TStreamCreateURLThread : public vcl::TThread {
 public:
  explicit TStreamCreateURLThread(const std::u16string& _SongPath);
  ~TStreamCreateURLThread() override;

  HSTREAM Chan() const { return FChan; }
  // Number of these threads that exist; 0 once every open has completed and freed its thread.
  static int LiveCount();

 protected:
  void Execute() override;

 private:
  std::string FSongPath;  // ANSI code page
  HSTREAM FChan = 0;
  // Why the work ended without a stream: the library's error code on this thread, or
  // BASS_ERROR_CANCELLED when Stop discarded the open or it never began.
  int32_t FErrCode = BASS_ERROR_CANCELLED;
  std::shared_ptr<TStreamOpenShared> FShared;

  friend class TAudioEngine;
};

// Library callbacks. Both reach the engine only through MainAudioEngine.
// End of a playing stream (library thread): hands the 1004 report to the UI thread, where it is
// acted on only while that stream is still the engine's and no Stop or Play came in between.
void SyncEndProc(HSYNC handle, uint32_t channel, uint32_t data, void* user);
// One downloaded block of an internet stream (download thread): raises OnAudioStreamDown there.
void StreamDownProc(const void* buffer, uint32_t length, void* user);

// The one engine of the program; the main window sets it after creating the engine and clears it
// before freeing it. Read by the library callbacks on their own threads, hence atomic.
extern std::atomic<TAudioEngine*> MainAudioEngine;
// Keeps two stream opens from running at once; taken only by stream-open threads. The main window
// creates it before the engine and resets it after the engine is gone.
extern std::unique_ptr<vcl::TCriticalSection> StreamCreateLock;
