// A scriptable stand-in for the audio library, for tests. It implements every function of
// platform/bass/Bass.h, records each call with its arguments in order, and answers what the test
// scripted: version, device start-up, plug-in files, files and addresses that open (or fail, or
// block until the test releases them), positions, sample and spectrum data, levels and tags.
// Effects keep the parameters set on them. The error code is kept per thread, as the real
// library keeps it. Every function is thread-safe; callbacks are called without the fake's lock.
//
// Recorded calls read like "BASS_Init(-1,44100,0,4660,null)": integers in decimal, flags in hex,
// floats in their shortest form, texts quoted (UTF-8), callbacks as "proc" or "null".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/bass/Bass.h"

namespace fakebass {

// What a file path or an address opens as.
struct StreamScript {
  bool opens = true;
  int error = BASS_ERROR_FILEOPEN;   // error code set when it does not open
  uint64_t length = 0;               // bytes of decoded output
  double bytesPerSecond = 176400;    // 44.1 kHz, 16-bit stereo
  uint64_t fileLength = ~0ull;       // BASS_StreamGetFilePosition(END); all set: not available
  std::string title, artist, album;  // tags, ANSI code page
  bool block = false;                // the open call waits until Release(key) (or Reset)
};

// Puts everything back to its defaults: version 2.4.17, start-up succeeds, no plug-ins, files or
// addresses, no calls recorded. Blocked opens are released (they then fail).
void Reset();

void SetVersion(uint32_t version);
void SetInitResult(bool ok);

// A plug-in at this full path (as the engine passes it): loads or not, with its formats' "exts".
void AddPlugin(const std::u16string& path, bool loads, std::vector<std::string> exts);
// A local file (matched against both the ANSI and the UTF-16 forms of the open).
void AddFile(const std::u16string& path, StreamScript script);
// An internet address.
void AddUrl(const std::string& url, StreamScript script);
// Error code of a file or address that has no script.
void SetUnknownOpenError(int error);
// BASS_ChannelSetFX refuses effects from now on.
void SetFxRefused(bool refused);

// Waits (real time, up to 10 s) until an open of key (path as UTF-8, or address) is blocked.
bool WaitBlocked(const std::string& key);
void Release(const std::string& key);

// Per-stream state. Handles come from the opens, in order; 0 when nothing opened.
HSTREAM LastStream();
void SetPosition(HSTREAM stream, uint64_t bytes);
void SetSampleData(HSTREAM stream, std::vector<uint8_t> bytes);
void SetFftData(HSTREAM stream, std::vector<float> magnitudes);
void SetLevel(HSTREAM stream, uint32_t word);
// The refusal of later BASS_ChannelSetPosition calls on this stream.
void SetPositionRefused(HSTREAM stream, bool refused);
bool IsLive(HSTREAM stream);
bool IsPlaying(HSTREAM stream);
float Attribute(HSTREAM stream, uint32_t attrib);
// Effect handles of a stream in creation order, and an effect's stored parameters.
std::vector<HFX> Effects(HSTREAM stream);
BASS_DX8_PARAMEQ FxParams(HFX fx);

// Calls the end-of-stream syncs / the download callback of a stream, on the calling thread.
void FireEnd(HSTREAM stream);
void FireDownload(HSTREAM stream, const std::vector<uint8_t>& block);

std::vector<std::string> Calls();
// Calls whose name is name (the part before "(").
std::vector<std::string> Calls(const std::string& name);
void ClearCalls();
// Waits (real time, up to 10 s) until a call with this name has been recorded.
bool WaitForCall(const std::string& name);

}  // namespace fakebass
