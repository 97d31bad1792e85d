// The audio library's function set, as the engine calls it. Two implementations link against
// these declarations: the real library (Windows: files, internet streams, output, effects, tags,
// plug-ins) and a scriptable fake for tests. The engine does not know which one it has.
//
// Threads: every function may be called from any thread. Sync callbacks run on a thread of the
// library; download callbacks run on the stream's download thread, the block valid only during
// the call.
#pragma once

#include <cstdint>

using HSTREAM = uint32_t;
using HPLUGIN = uint32_t;
using HSYNC = uint32_t;
using HFX = uint32_t;

// Option numbers of BASS_SetConfig.
constexpr uint32_t BASS_CONFIG_NET_TIMEOUT = 11;   // connect time-out, ms
constexpr uint32_t BASS_CONFIG_NET_PREBUF = 15;    // 0: playback starts without a pre-buffer
constexpr uint32_t BASS_CONFIG_NET_PLAYLIST = 21;  // 1: .pls/.m3u addresses are followed

// Flag: a file or plug-in path is UTF-16 (wchar_t on Windows, char16_t elsewhere).
constexpr uint32_t BASS_UNICODE = 0x80000000u;

// Modes of BASS_StreamGetFilePosition.
constexpr uint32_t BASS_FILEPOS_CURRENT = 0;
constexpr uint32_t BASS_FILEPOS_DOWNLOAD = 1;
constexpr uint32_t BASS_FILEPOS_END = 2;

// Position mode of the channel functions.
constexpr uint32_t BASS_POS_BYTE = 0;

// Channel attribute: volume, 0 to 1.
constexpr uint32_t BASS_ATTRIB_VOL = 2;

// Sync type: the channel reached its end.
constexpr uint32_t BASS_SYNC_END = 2;

// BASS_ChannelGetData: a length with this bit asks for 512 FFT magnitudes of 1024 samples.
constexpr uint32_t BASS_DATA_FFT1024 = 0x80000002u;

// Effect type: one band of a parametric equaliser.
constexpr uint32_t BASS_FX_DX8_PARAMEQ = 7;

// The record of a parametric equaliser band.
struct BASS_DX8_PARAMEQ {
  float fCenter;     // centre frequency, Hz
  float fBandwidth;  // bandwidth, semitones
  float fGain;       // gain, dB
};
static_assert(sizeof(BASS_DX8_PARAMEQ) == 12, "the band record is 12 bytes");

// One format that a plug-in decodes.
struct BASS_PLUGINFORM {
  uint32_t ctype;    // channel type of the format
  const char* name;  // format description, ANSI code page
  const char* exts;  // file extension filter such as "*.xyz;*.xy", ANSI code page
};

struct BASS_PLUGININFO {
  uint32_t version;  // plug-in version, same layout as BASS_GetVersion
  uint32_t formatc;  // number of formats
  const BASS_PLUGINFORM* formats;
};

// Error codes of BASS_ErrorGetCode: the reason the calling thread's last call failed.
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;        // out of memory
constexpr int BASS_ERROR_FILEOPEN = 2;   // the file or address cannot be opened
constexpr int BASS_ERROR_DRIVER = 3;     // no output device can be opened
constexpr int BASS_ERROR_HANDLE = 5;     // not a valid handle (never made, or freed)
constexpr int BASS_ERROR_FORMAT = 6;     // unsupported sample format of the output
constexpr int BASS_ERROR_POSITION = 7;   // position out of range
constexpr int BASS_ERROR_INIT = 8;       // BASS_Init has not succeeded
constexpr int BASS_ERROR_START = 9;      // output not started
constexpr int BASS_ERROR_ALREADY = 14;   // already initialised / already done
constexpr int BASS_ERROR_ILLTYPE = 19;   // an effect, sync, attribute or mode this library lacks
constexpr int BASS_ERROR_ILLPARAM = 20;  // an argument is invalid
constexpr int BASS_ERROR_DEVICE = 23;    // no such output device
constexpr int BASS_ERROR_NOPLAY = 24;    // the channel is not playing
constexpr int BASS_ERROR_NOTAVAIL = 37;  // the requested data is not available
constexpr int BASS_ERROR_FILEFORM = 41;  // unsupported or damaged file format
constexpr int BASS_ERROR_TIMEOUT = 40;   // the connection timed out
constexpr int BASS_ERROR_NONET = 32;     // no connection could be made (refused, no host)
constexpr int BASS_ERROR_HTTP = 33;      // an HTTP error status, or redirects past the hop limit
constexpr int BASS_ERROR_CODEC = 44;     // the system has no codec for this kind of MPEG audio
constexpr int BASS_ERROR_UNKNOWN = -1;   // some other failure
// Never set by the library: the code the engine reports with a failed open (OnAudioFail(1006,
// code)) when the open did not fail by itself but was discarded, because Stop came while it ran
// or before it began, so that no failed open is reported with 0.
constexpr int BASS_ERROR_CANCELLED = 1000;

// The download callback: one block of an internet stream's data, valid only during the call.
using DOWNLOADPROC = void(const void* buffer, uint32_t length, void* user);
// The sync callback: handle of the sync, the channel, sync data, the user value.
using SYNCPROC = void(HSYNC handle, uint32_t channel, uint32_t data, void* user);

uint32_t BASS_GetVersion();
// device -1: the default output; the output runs at 44100 Hz only.
bool BASS_Init(int device, uint32_t freq, uint32_t flags, void* win, const void* clsid);
bool BASS_SetConfig(uint32_t option, uint32_t value);
bool BASS_Start();
bool BASS_Stop();
bool BASS_Free();
bool BASS_SetVolume(float volume);
int BASS_ErrorGetCode();

HPLUGIN BASS_PluginLoad(const void* file, uint32_t flags);
const BASS_PLUGININFO* BASS_PluginGetInfo(HPLUGIN handle);
bool BASS_PluginFree(HPLUGIN handle);

HSTREAM BASS_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                              uint32_t flags);
HSTREAM BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, DOWNLOADPROC* proc,
                             void* user);
bool BASS_StreamFree(HSTREAM handle);
// File positions are 64-bit; a failure is all bits set.
uint64_t BASS_StreamGetFilePosition(HSTREAM handle, uint32_t mode);

// Lengths and positions are in bytes of the decoded 16-bit output; a failure is all bits set.
uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode);
uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode);
bool BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode);
// Negative on failure.
double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos);
uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double pos);
// Without restart a paused or stopped channel goes on where it was; one that played to its end
// starts again only with restart.
bool BASS_ChannelPlay(uint32_t handle, bool restart);
bool BASS_ChannelPause(uint32_t handle);
bool BASS_ChannelStop(uint32_t handle);
// BASS_ATTRIB_VOL 0 to 1; a value outside is refused.
bool BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value);
HSYNC BASS_ChannelSetSync(uint32_t handle, uint32_t type, uint64_t param, SYNCPROC* proc,
                          void* user);
// length 2048 (or any byte count): the latest output samples; BASS_DATA_FFT1024: 512 floats.
// Returns the byte count written, or all bits set on failure. This and the level read need a
// playing channel (BASS_ERROR_NOPLAY) and give what is being heard, after the effects and before
// the volumes.
uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length);
// Left peak in the low word, right in the high word, 0 to 32768; all bits set on failure.
uint32_t BASS_ChannelGetLevel(uint32_t handle);
HFX BASS_ChannelSetFX(uint32_t handle, uint32_t type, int priority);
bool BASS_FXSetParameters(HFX handle, const void* params);
bool BASS_FXGetParameters(HFX handle, void* params);

// The tag add-on: "%TITL", "%ARTI" or "%ALBM" of a stream, in the ANSI code page; "" when absent,
// null when the handle is not a stream. The text stays valid until the thread's next call.
const char* TAGS_Read(uint32_t handle, const char* fmt);
