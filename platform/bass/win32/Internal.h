// Inside the Windows audio library: the pieces that the API functions (Library.cpp), the mixer
// (Output.cpp), the channels (Channel.cpp) and the sources (FileSource.cpp, NetSource.cpp) share.
//
// Locks, always taken in this order: Lib::mu (handle tables, device) before Channel::mu (one
// stream's state). No user callback is ever called with either held: sync callbacks run on the
// sync thread, download callbacks on the stream's download thread under that stream's own
// callback lock only.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/bass/Bass.h"
#include "platform/bass/dsp/Mpeg.h"
#include "platform/bass/dsp/ParamEq.h"
#include "platform/bass/dsp/Resampler.h"
#include "platform/bass/dsp/Spectrum.h"
#include "platform/bass/dsp/Tags.h"

namespace vlbass {

constexpr uint32_t kOutRate = 44100;
constexpr uint32_t kOutBytesPerFrame = 4;  // 16-bit stereo
constexpr uint64_t kUnknown = ~0ull;

// The calling thread's error code (BASS_ErrorGetCode).
void SetError(int code);
inline bool Fail(int code) {
  SetError(code);
  return false;
}

// Decoded audio of one stream at its own rate, as interleaved stereo float. Called only with the
// owning channel's lock held, so one thread at a time.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint32_t Rate() const = 0;
  // Frames of the whole stream at Rate(), or kUnknown.
  virtual uint64_t Frames() const = 0;
  // True when Frames() is exact, so a decoder that gives a few frames less is padded to it.
  virtual bool ExactLength() const { return false; }
  // Up to `frames` frames into out (2 floats a frame). 0 means the stream ended (Ended()) or,
  // for an internet stream, that no data has arrived yet.
  virtual size_t Read(float* out, size_t frames) = 0;
  virtual bool Ended() const = 0;
  // Moves to frame `frame`; false (and BASS_ERROR_NOTAVAIL) when the source cannot seek.
  virtual bool Seek(uint64_t frame) = 0;
  // BASS_StreamGetFilePosition; kUnknown when not available.
  virtual uint64_t FilePosition(uint32_t mode) const = 0;
  // Stops background work (a download) when the stream is freed, without waiting.
  virtual void Cancel() {}
  // Returns once no callback of the source runs; called with no lock held.
  virtual void AwaitCallbacks() {}
};

// Read-only bytes of a whole file (mapped) or of memory that the caller keeps alive.
class FileData {
 public:
  // BASS error code in err when it fails.
  static std::shared_ptr<FileData> MapFile(HANDLE file, uint64_t offset, uint64_t length, int& err);
  static std::shared_ptr<FileData> Borrow(const void* data, uint64_t length);
  ~FileData();
  bassdsp::Bytes bytes;

 private:
  void* view_ = nullptr;
};

// A source for the bytes of a file: WAV, AIFF or MPEG audio. Tags go to tags.
std::unique_ptr<Source> OpenFileSource(std::shared_ptr<FileData> data, bassdsp::TagSet& tags,
                                       int& err);

// An internet stream (http, https); blocks until the format is known or the open fails.
std::unique_ptr<Source> OpenUrlSource(const std::string& url, uint32_t offset, DOWNLOADPROC* proc,
                                      void* user, bassdsp::TagSet& tags, int& err);
// BASS_Free: internet opens still waiting for their server give up (BASS_ERROR_INIT).
void CancelOpensInFlight();

// The system's MPEG audio codec (ACM), fed whole frames.
class AcmDecoder {
 public:
  AcmDecoder() = default;
  AcmDecoder(const AcmDecoder&) = delete;
  AcmDecoder& operator=(const AcmDecoder&) = delete;
  ~AcmDecoder();

  // 0, or BASS_ERROR_CODEC when the system has no codec for this layer.
  int Open(const bassdsp::MpegHeader& format);
  // Appends the 16-bit samples (Channels() interleaved) that the codec gives for these bytes.
  bool Decode(bassdsp::Bytes frames, std::vector<int16_t>& out);
  // Forgets the frames fed so far (before feeding from another place in the stream).
  void Reset();
  uint16_t Channels() const { return channels_; }
  // Up to `frames` frames of Decode's samples, from pcm[pos], into out as stereo float; moves pos
  // past them. Returns the frames given.
  size_t TakeStereo(const std::vector<int16_t>& pcm, size_t& pos, float* out, size_t frames) const;
  // Bytes to give Decode at most in one call.
  static constexpr size_t kMaxInput = 16384;

 private:
  void Close();
  void* stream_ = nullptr;  // HACMSTREAM
  bassdsp::MpegHeader format_;
  std::vector<uint8_t> header_;
  std::vector<uint8_t> src_;
  std::vector<uint8_t> dst_;
  uint16_t channels_ = 2;
};

// How many frames back decoding starts after a seek, so the layer III bit reservoir is filled.
size_t MpegPrerollFrames(const std::vector<uint32_t>& offsets, size_t frame);

struct FiredSync {
  SYNCPROC* proc;
  HSYNC sync;
  uint32_t channel;
  void* user;
};

// One stream: its source, transport state, effects, syncs and the history of its output.
class Channel {
 public:
  Channel(uint32_t handle, std::unique_ptr<Source> source, bassdsp::TagSet tags);
  ~Channel();

  const uint32_t handle;
  const bassdsp::TagSet tags;

  enum class State { Stopped, Playing, Paused };

  std::mutex mu;
  // Everything below is guarded by mu. The fields that the data, level and position reads need
  // (marked "heard") are written with heardMu held as well, and those reads take heardMu alone:
  // they never wait while the mixer decodes, which it does holding mu. heardMu is taken after mu,
  // never before it, and is held only for a few copies.
  mutable std::mutex heardMu;
  State state = State::Stopped;  // heard
  bool freed = false;            // heard
  bool ended = false;            // reached its end; the end syncs have fired
  // Decoded to its end and still Playing until the device has played its last frame (deviceEnd).
  bool draining = false;
  float volume = 1.0f;
  uint64_t position = 0;  // heard; output frames given to the mixer
  uint64_t seekFloor =
      0;  // heard; position of the last seek: the heard position never goes below it
  // Heard; device frame just after this channel's latest output; 0 when none since the last seek.
  uint64_t deviceEnd = 0;
  // Heard; the heard position when it was paused: the device stops a moment later, and the
  // position must not move while paused.
  uint64_t pausedAt = 0;
  uint64_t length = kUnknown;
  struct Fx {
    HFX handle;
    int slot;
    BASS_DX8_PARAMEQ params;
  };
  std::vector<Fx> effects;
  bassdsp::EqChain eq;
  struct Sync {
    HSYNC handle;
    SYNCPROC* proc;
    void* user;
  };
  std::vector<Sync> syncs;
  // Heard; the latest output as 16-bit stereo, read back for the data and level calls.
  bassdsp::SampleHistory history{kHistoryFrames};

  // Mixer thread: `frames` output frames into out (after the effects, before the volume; zeros
  // where the stream has nothing); the device plays out[0] as its frame `at`. Returns whether the
  // channel has more to give; `written` gets the frames that carry its sound (fewer than `frames`
  // only when it ended).
  bool Render(float* out, size_t frames, uint64_t at, size_t* written = nullptr);
  // Mixer thread, mu held: once the device has played a draining channel's last frame, the
  // channel stops and its end syncs go to fired. Otherwise returns the device frames still to
  // play before its end (kUnknown when it is not draining or the device holds its sound).
  uint64_t FinishWhenHeardLocked(uint64_t played, std::vector<FiredSync>& fired);
  // The output frame being heard now, given the device frames played so far; mu or heardMu held.
  uint64_t HeardLocked(uint64_t played) const;
  // Output frames of this channel that the device holds and has not played yet; mu or heardMu
  // held.
  uint64_t UnheardLocked(uint64_t played) const {
    return deviceEnd > played ? deviceEnd - played : 0;
  }
  // mu held. False with the error set when refused.
  bool SeekLocked(uint64_t frame);
  uint64_t FilePositionLocked(uint32_t mode) const { return source_->FilePosition(mode); }
  // Stops the source's background work; mu held. Returns whether the channel was playing or
  // paused, so that the device may still hold its sound.
  bool FreeLocked();
  // After FreeLocked, with no lock held: returns once no download callback runs.
  void AwaitCallbacks() { source_->AwaitCallbacks(); }

  static constexpr size_t kHistoryFrames = 16384;  // covers the device buffer and an FFT

 private:
  size_t Pull(float* out, size_t frames);

  std::unique_ptr<Source> source_;
  bassdsp::Resampler resampler_;
  std::vector<float> pending_;  // resampled frames not yet given out
  size_t pendingPos_ = 0;       // in floats
  std::vector<float> scratch_;
  std::vector<int16_t> pcm16_;
  bool sourceDone_ = false;  // the source ended and the resampler was flushed
};

// A loaded plug-in DLL.
struct Plugin {
  HMODULE module;
  const BASS_PLUGININFO* info;
};

// The library's global state.
struct Lib {
  std::mutex mu;
  // Guarded by mu.
  bool initialised = false;
  std::unordered_map<uint32_t, std::shared_ptr<Channel>> streams;
  struct FxRef {
    std::weak_ptr<Channel> channel;
  };
  std::unordered_map<uint32_t, FxRef> effects;
  std::unordered_map<uint32_t, Plugin> plugins;
  uint32_t nextHandle = 0x10001;
  uint32_t NewHandle() {
    uint32_t h = nextHandle++;
    if (nextHandle == 0) nextHandle = 1;
    return h;
  }

  std::atomic<float> volume{1.0f};
  std::atomic<uint32_t> netTimeoutMs{5000};
  std::atomic<uint32_t> netPrebufPercent{75};
  std::atomic<uint32_t> netPlaylist{0};
};
Lib& L();

// The output device with its mixer thread, and the thread that runs sync callbacks.
namespace output {
int Open(int device);  // 0 or a BASS error code
void Close();
bool Start();
bool Stop();
// A channel started playing: the mixer feeds the device again.
void Wake();
// A channel stopped playing. When none plays any more the device stops at once: after a pause
// it keeps what it holds for the channel's return (Hold), after a stop or free it drops it (Drop).
enum class FlushMode { Hold = 1, Drop = 2 };
void Flush(FlushMode mode);
// Device frames played since the device opened (kUnknown when it is closed); never decreases.
uint64_t PlayedFrames();
// Tests: the next Open uses waveOut even where the audio client would serve.
void ForceWaveOut(bool on);
// Runs a sync callback on the sync thread.
void PostSync(const FiredSync& sync);
}  // namespace output

}  // namespace vlbass
