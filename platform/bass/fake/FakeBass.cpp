/*
 * Stands in for the audio library and its tag add-on in tests: every library function records
 * itself as a "Name(args)" string and acts on one process-wide State guarded by a single mutex.
 * Tests script that state first (files, URLs, plugins, version, failures), then drive the code
 * under test and read back the recorded calls, stream flags, attributes and effect parameters.
 * Opens of a script marked block wait on the condition variable until Release names their key or
 * Reset moves the generation on, so a test can hold an open mid-call with WaitBlocked. Error codes
 * live per thread, as the error getter reads them.
 */
#include "platform/bass/fake/FakeBass.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/sys/CodePage.h"

namespace fakebass {
namespace {

// A scripted plugin; loads decides whether loading it succeeds, and forms and info are what the
// info query hands out.
struct Plugin {
  bool loads = false;
  std::vector<std::string> exts;
  std::vector<BASS_PLUGINFORM> forms;
  BASS_PLUGININFO info{};
};

// A stream's state: live turns false on free but the entry stays, so handles are never reused and
// the scripting helpers still find it.
struct Stream {
  StreamScript script;
  bool live = true;
  bool playing = false;
  bool positionRefused = false;
  uint64_t position = 0;
  uint32_t level = 0;
  std::vector<uint8_t> sample;
  std::vector<float> fft;
  std::map<uint32_t, float> attribs;
  std::vector<HFX> fx;
  std::vector<std::pair<HSYNC, std::pair<SYNCPROC*, void*>>> endSyncs;
  DOWNLOADPROC* download = nullptr;
  void* downloadUser = nullptr;
};

struct Effect {
  HSTREAM stream = 0;
  BASS_DX8_PARAMEQ params{};
};

// All fake state; every access holds mu, and cv is notified on each recorded call, block and
// release so the waiting helpers see them.
struct State {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t generation = 0;  // moves on at each Reset, releasing blocked opens
  uint32_t version = 0x02040011;
  bool initOk = true;
  bool fxRefused = false;
  int unknownOpenError = BASS_ERROR_FILEOPEN;
  // Owns the plugins; pluginHandles only points into them, and Reset clears both together.
  std::map<std::u16string, std::unique_ptr<Plugin>> plugins;
  std::map<HPLUGIN, Plugin*> pluginHandles;
  std::map<std::u16string, StreamScript> files;
  std::map<std::string, StreamScript> urls;
  std::map<HSTREAM, Stream> streams;
  std::map<HFX, Effect> effects;
  // How many opens are waiting on each key right now.
  std::map<std::string, int> blocked;
  // Keys released once stay released until Reset, so later opens of the same key no longer block.
  std::set<std::string> released;
  std::vector<std::string> calls;
  HSTREAM nextStream = 0x10001;
  HFX nextFx = 0x20001;
  HPLUGIN nextPlugin = 0x30001;
  HSYNC nextSync = 0x40001;
  HSTREAM lastStream = 0;
};

State& S() {
  static State state;
  return state;
}

// Per thread, so each thread reads back the error of its own last call.
thread_local int lastError = BASS_OK;

// Always returns false, so failing paths can write return Fail(code) or, with the comma operator,
// return Fail(code), 0.
bool Fail(int error) {
  lastError = error;
  return false;
}

// Encodes UTF-16 as UTF-8, joining a high surrogate with the unit after it; used for the call
// record and as the key of blocking and releasing.
std::string Utf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Reads up to the first zero char16_t.
std::u16string Wide(const void* text) {
  return std::u16string(static_cast<const char16_t*>(text));
}

// Argument formatting for the call record.
std::string A(uint64_t v) {
  return std::to_string(v);
}
std::string A(uint32_t v) {
  return std::to_string(v);
}
std::string A(int v) {
  return std::to_string(v);
}
std::string A(bool v) {
  return v ? "1" : "0";
}
// to_chars gives the shortest text that reads back to the same float, so records compare exactly.
std::string A(float v) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
std::string A(double v) {
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
std::string Hex(uint32_t v) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  return "0x" + std::string(buf, r.ptr);
}
std::string Quote(const std::string& s) {
  return "\"" + s + "\"";
}
// Only whether a pointer was given, so records hold no addresses and stay equal from run to run.
std::string Ptr(const void* p) {
  return p ? "proc" : "null";
}

// The caller holds s.mu; the notify wakes WaitForCall.
void RecordLocked(State& s, const std::string& name, std::vector<std::string> args) {
  std::string call = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) call += ",";
    call += args[i];
  }
  call += ")";
  s.calls.push_back(std::move(call));
  s.cv.notify_all();
}

// Looks up a live stream; sets the thread's error code when there is none.
Stream* Live(State& s, uint32_t handle) {
  auto it = s.streams.find(handle);
  if (it == s.streams.end() || !it->second.live) {
    lastError = BASS_ERROR_HANDLE;
    return nullptr;
  }
  // A successful lookup clears the thread's error, so a later error query after a good call gives
  // BASS_OK.
  lastError = BASS_OK;
  return &it->second;
}

Effect* LiveFx(State& s, HFX handle) {
  auto it = s.effects.find(handle);
  // An effect whose stream is freed counts as gone too.
  if (it == s.effects.end() || !Live(s, it->second.stream)) {
    lastError = BASS_ERROR_HANDLE;
    return nullptr;
  }
  return &it->second;
}

// The common end of both opens: waits while the script blocks, then makes the stream.
HSTREAM OpenLocked(std::unique_lock<std::mutex>& lock, const std::string& key,
                   const StreamScript* found) {
  // Unknown keys fail with the scripted unknownOpenError, BASS_ERROR_FILEOPEN unless set.
  State& s = S();
  if (!found) return Fail(s.unknownOpenError), 0;
  // Copied before any wait: the lock is released while waiting, and Reset or AddFile may change
  // the map found points into.
  StreamScript script = *found;
  if (script.block && !s.released.count(key)) {
    uint64_t generation = s.generation;
    ++s.blocked[key];
    s.cv.notify_all();
    // The wait drops the lock, so Release and Reset can run while this open is blocked.
    s.cv.wait(lock, [&] { return s.released.count(key) || s.generation != generation; });
    // A Reset ends the wait with BASS_ERROR_UNKNOWN; blocked is not lowered here because Reset has
    // already cleared it.
    if (s.generation != generation) return Fail(BASS_ERROR_UNKNOWN), 0;
    --s.blocked[key];
  }
  // A script that does not open fails with its own error code, after any blocking.
  if (!script.opens) return Fail(script.error), 0;
  HSTREAM handle = s.nextStream++;
  Stream& stream = s.streams[handle];
  stream.script = std::move(script);
  s.lastStream = handle;
  lastError = BASS_OK;
  return handle;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scripting

void Reset() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // Moving the generation on, with the notify below, wakes every blocked open and makes it fail.
  ++s.generation;
  s.version = 0x02040011;
  s.initOk = true;
  s.fxRefused = false;
  s.unknownOpenError = BASS_ERROR_FILEOPEN;
  s.plugins.clear();
  s.pluginHandles.clear();
  s.files.clear();
  s.urls.clear();
  s.streams.clear();
  s.effects.clear();
  s.blocked.clear();
  s.released.clear();
  s.calls.clear();
  // Handle counters start over, so handle numbers repeat from test to test.
  s.nextStream = 0x10001;
  s.nextFx = 0x20001;
  s.nextPlugin = 0x30001;
  s.nextSync = 0x40001;
  s.lastStream = 0;
  s.cv.notify_all();
}

void SetVersion(uint32_t version) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().version = version;
}

void SetInitResult(bool ok) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().initOk = ok;
}

void AddPlugin(const std::u16string& path, bool loads, std::vector<std::string> exts) {
  auto plugin = std::make_unique<Plugin>();
  plugin->loads = loads;
  plugin->exts = std::move(exts);
  for (const std::string& e : plugin->exts) {
    // Each form points at its extension string in exts, and info points at forms; the pointers
    // stay good because the Plugin sits on the heap and neither vector changes after this.
    plugin->forms.push_back(BASS_PLUGINFORM{0x10000, "fake format", e.c_str()});
  }
  plugin->info.version = 0x02040000;
  plugin->info.formatc = static_cast<uint32_t>(plugin->forms.size());
  plugin->info.formats = plugin->forms.empty() ? nullptr : plugin->forms.data();
  std::lock_guard<std::mutex> lock(S().mu);
  S().plugins[path] = std::move(plugin);
}

void AddFile(const std::u16string& path, StreamScript script) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().files[path] = std::move(script);
}

void AddUrl(const std::string& url, StreamScript script) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().urls[url] = std::move(script);
}

void SetUnknownOpenError(int error) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().unknownOpenError = error;
}

void SetFxRefused(bool refused) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().fxRefused = refused;
}

// Waits up to ten seconds for at least one open on key to be blocked; false on timeout.
bool WaitBlocked(const std::string& key) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  return s.cv.wait_for(lock, std::chrono::seconds(10), [&] { return s.blocked[key] > 0; });
}

void Release(const std::string& key) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().released.insert(key);
  S().cv.notify_all();
}

HSTREAM LastStream() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().lastStream;
}

namespace {
template <class F>
void WithStream(HSTREAM stream, F f) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().streams.find(stream);
  if (it != S().streams.end()) f(it->second);
}
}  // namespace

void SetPosition(HSTREAM stream, uint64_t bytes) {
  WithStream(stream, [&](Stream& st) { st.position = bytes; });
}

void SetSampleData(HSTREAM stream, std::vector<uint8_t> bytes) {
  WithStream(stream, [&](Stream& st) { st.sample = std::move(bytes); });
}

void SetFftData(HSTREAM stream, std::vector<float> magnitudes) {
  WithStream(stream, [&](Stream& st) { st.fft = std::move(magnitudes); });
}

void SetLevel(HSTREAM stream, uint32_t word) {
  WithStream(stream, [&](Stream& st) { st.level = word; });
}

void SetPositionRefused(HSTREAM stream, bool refused) {
  WithStream(stream, [&](Stream& st) { st.positionRefused = refused; });
}

bool IsLive(HSTREAM stream) {
  bool live = false;
  WithStream(stream, [&](Stream& st) { live = st.live; });
  return live;
}

bool IsPlaying(HSTREAM stream) {
  bool playing = false;
  WithStream(stream, [&](Stream& st) { playing = st.live && st.playing; });
  return playing;
}

float Attribute(HSTREAM stream, uint32_t attrib) {
  float value = 0;
  // An attribute never set reads 0, and the lookup adds it to the map.
  WithStream(stream, [&](Stream& st) { value = st.attribs[attrib]; });
  return value;
}

std::vector<HFX> Effects(HSTREAM stream) {
  std::vector<HFX> fx;
  WithStream(stream, [&](Stream& st) { fx = st.fx; });
  return fx;
}

BASS_DX8_PARAMEQ FxParams(HFX fx) {
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().effects.find(fx);
  return it == S().effects.end() ? BASS_DX8_PARAMEQ{} : it->second.params;
}

void FireEnd(HSTREAM stream) {
  std::vector<std::pair<HSYNC, std::pair<SYNCPROC*, void*>>> syncs;
  // The syncs are copied under the lock and called without it, so a callback can call the library
  // functions without deadlocking on the mutex.
  WithStream(stream, [&](Stream& st) { syncs = st.endSyncs; });
  for (auto& [sync, proc] : syncs) proc.first(sync, stream, 0, proc.second);
}

void FireDownload(HSTREAM stream, const std::vector<uint8_t>& block) {
  DOWNLOADPROC* proc = nullptr;
  void* user = nullptr;
  WithStream(stream, [&](Stream& st) {
    proc = st.download;
    user = st.downloadUser;
  });
  // Called outside the lock for the same reason as FireEnd.
  if (proc) proc(block.data(), static_cast<uint32_t>(block.size()), user);
}

std::vector<std::string> Calls() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().calls;
}

std::vector<std::string> Calls(const std::string& name) {
  std::vector<std::string> out;
  for (std::string& c : Calls()) {
    // Matches only the name before the parenthesis, so "BASS_ChannelPlay" does not match a longer
    // name that starts with it.
    if (c.compare(0, c.find('('), name) == 0) out.push_back(std::move(c));
  }
  return out;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lock(S().mu);
  S().calls.clear();
}

bool WaitForCall(const std::string& name) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  // Calls recorded before the wait count too; ClearCalls first to wait for a new one.
  return s.cv.wait_for(lock, std::chrono::seconds(10), [&] {
    return std::any_of(s.calls.begin(), s.calls.end(),
                       [&](const std::string& c) { return c.compare(0, c.find('('), name) == 0; });
  });
}

}  // namespace fakebass

// ---------------------------------------------------------------------------------------------
// The library's functions

using namespace fakebass;

uint32_t BASS_GetVersion() {
  std::lock_guard<std::mutex> lock(S().mu);
  RecordLocked(S(), "BASS_GetVersion", {});
  return S().version;
}

bool BASS_Init(int device, uint32_t freq, uint32_t flags, void* win, const void* clsid) {
  std::lock_guard<std::mutex> lock(S().mu);
  // The window handle is recorded as a number.
  RecordLocked(
      S(), "BASS_Init",
      {A(device), A(freq), Hex(flags), A(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(win))),
       clsid ? "clsid" : "null"});
  if (!S().initOk) return Fail(BASS_ERROR_DRIVER);
  lastError = BASS_OK;
  return true;
}

bool BASS_SetConfig(uint32_t option, uint32_t value) {
  std::lock_guard<std::mutex> lock(S().mu);
  RecordLocked(S(), "BASS_SetConfig", {A(option), A(value)});
  lastError = BASS_OK;
  return true;
}

bool BASS_Start() {
  std::lock_guard<std::mutex> lock(S().mu);
  RecordLocked(S(), "BASS_Start", {});
  lastError = BASS_OK;
  return true;
}

bool BASS_Stop() {
  std::lock_guard<std::mutex> lock(S().mu);
  RecordLocked(S(), "BASS_Stop", {});
  lastError = BASS_OK;
  return true;
}

bool BASS_Free() {
  std::lock_guard<std::mutex> lock(S().mu);
  RecordLocked(S(), "BASS_Free", {});
  // Streams become dead but stay in the map; plugins are left as they are.
  for (auto& [handle, stream] : S().streams) stream.live = false;
  lastError = BASS_OK;
  return true;
}

bool BASS_SetVolume(float volume) {
  std::lock_guard<std::mutex> lock(S().mu);
  RecordLocked(S(), "BASS_SetVolume", {A(volume)});
  lastError = BASS_OK;
  return true;
}

int BASS_ErrorGetCode() {
  std::lock_guard<std::mutex> lock(S().mu);
  // Records itself but leaves the thread's error as it was.
  RecordLocked(S(), "BASS_ErrorGetCode", {});
  return lastError;
}

HPLUGIN BASS_PluginLoad(const void* file, uint32_t flags) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  // The path is UTF-16 when BASS_UNICODE is set, otherwise text in the ANSI code page; the plugins
  // map is keyed by the UTF-16 form either way.
  std::u16string path =
      (flags & BASS_UNICODE) ? Wide(file) : sys::FromAnsi(static_cast<const char*>(file));
  RecordLocked(s, "BASS_PluginLoad", {Quote(Utf8(path)), Hex(flags)});
  auto it = s.plugins.find(path);
  if (it == s.plugins.end()) return Fail(BASS_ERROR_FILEOPEN), 0;
  // A known path that is scripted not to load fails with BASS_ERROR_FILEFORM; each successful load
  // gets a new handle, even for the same path.
  if (!it->second->loads) return Fail(BASS_ERROR_FILEFORM), 0;
  HPLUGIN handle = s.nextPlugin++;
  s.pluginHandles[handle] = it->second.get();
  lastError = BASS_OK;
  return handle;
}

const BASS_PLUGININFO* BASS_PluginGetInfo(HPLUGIN handle) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_PluginGetInfo", {A(handle)});
  auto it = s.pluginHandles.find(handle);
  if (it == s.pluginHandles.end()) return Fail(BASS_ERROR_HANDLE), nullptr;
  lastError = BASS_OK;
  return &it->second->info;
}

bool BASS_PluginFree(HPLUGIN handle) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_PluginFree", {A(handle)});
  if (!s.pluginHandles.erase(handle)) return Fail(BASS_ERROR_HANDLE);
  lastError = BASS_OK;
  return true;
}

HSTREAM BASS_StreamCreateFile(bool mem, const void* file, uint64_t offset, uint64_t length,
                              uint32_t flags) {
  State& s = S();
  // A unique_lock, because OpenLocked may wait on the condition variable with it.
  std::unique_lock<std::mutex> lock(s.mu);
  std::u16string path =
      (flags & BASS_UNICODE) ? Wide(file) : sys::FromAnsi(static_cast<const char*>(file));
  std::string key = Utf8(path);
  RecordLocked(s, "BASS_StreamCreateFile", {A(mem), Quote(key), A(offset), A(length), Hex(flags)});
  // Opening from memory is refused, after the call has been recorded.
  if (mem) return Fail(BASS_ERROR_ILLPARAM), 0;
  auto it = s.files.find(path);
  return OpenLocked(lock, key, it == s.files.end() ? nullptr : &it->second);
}

HSTREAM BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, DOWNLOADPROC* proc,
                             void* user) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mu);
  // A null URL becomes the empty key.
  std::string key = url ? url : "";
  RecordLocked(
      s, "BASS_StreamCreateURL",
      {Quote(key), A(offset), Hex(flags), Ptr(reinterpret_cast<const void*>(proc)), Ptr(user)});
  auto it = s.urls.find(key);
  HSTREAM handle = OpenLocked(lock, key, it == s.urls.end() ? nullptr : &it->second);
  if (handle) {
    // Stored after the open, so FireDownload reaches the proc given here.
    s.streams[handle].download = proc;
    s.streams[handle].downloadUser = user;
  }
  return handle;
}

bool BASS_StreamFree(HSTREAM handle) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_StreamFree", {A(handle)});
  Stream* st = Live(s, handle);
  // A second free of the same handle fails with BASS_ERROR_HANDLE.
  if (!st) return false;
  st->live = false;
  st->playing = false;
  return true;
}

uint64_t BASS_StreamGetFilePosition(HSTREAM handle, uint32_t mode) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_StreamGetFilePosition", {A(handle), A(mode)});
  Stream* st = Live(s, handle);
  if (!st) return ~0ull;
  // Only the file's length (BASS_FILEPOS_END) is answered; other modes fail with
  // BASS_ERROR_NOTAVAIL.
  if (mode != BASS_FILEPOS_END) return Fail(BASS_ERROR_NOTAVAIL), ~0ull;
  return st->script.fileLength;
}

uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelGetLength", {A(handle), A(mode)});
  Stream* st = Live(s, handle);
  if (!st) return ~0ull;
  // The mode is recorded but ignored.
  return st->script.length;
}

uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelGetPosition", {A(handle), A(mode)});
  Stream* st = Live(s, handle);
  if (!st) return ~0ull;
  return st->position;
}

bool BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelSetPosition", {A(handle), A(pos), A(mode)});
  Stream* st = Live(s, handle);
  if (!st) return false;
  // A position equal to the length is accepted; one past it, or any position while positionRefused
  // is set, fails with BASS_ERROR_POSITION.
  if (st->positionRefused || pos > st->script.length) return Fail(BASS_ERROR_POSITION);
  st->position = pos;
  return true;
}

double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelBytes2Seconds", {A(handle), A(pos)});
  Stream* st = Live(s, handle);
  if (!st) return -1.0;
  // 176400 bytes at 176400 bytes a second gives 1.0.
  return static_cast<double>(pos) / st->script.bytesPerSecond;
}

uint64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double pos) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelSeconds2Bytes", {A(handle), A(pos)});
  Stream* st = Live(s, handle);
  if (!st) return ~0ull;
  if (pos < 0) return Fail(BASS_ERROR_ILLPARAM), ~0ull;
  // Truncates: 0.5 s at 176400 bytes a second gives 88200.
  return static_cast<uint64_t>(pos * st->script.bytesPerSecond);
}

bool BASS_ChannelPlay(uint32_t handle, bool restart) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelPlay", {A(handle), A(restart)});
  Stream* st = Live(s, handle);
  if (!st) return false;
  // restart moves the stream back to 0; without it the stream plays on from where it stopped.
  if (restart) st->position = 0;
  st->playing = true;
  return true;
}

namespace {
// Pause and stop look alike to the fake: the stream stops moving, its position stays.
bool Halt(const char* name, uint32_t handle) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, name, {A(handle)});
  Stream* st = Live(s, handle);
  if (!st) return false;
  st->playing = false;
  return true;
}
}  // namespace

bool BASS_ChannelPause(uint32_t handle) {
  return Halt("BASS_ChannelPause", handle);
}

bool BASS_ChannelStop(uint32_t handle) {
  return Halt("BASS_ChannelStop", handle);
}

bool BASS_ChannelSetAttribute(uint32_t handle, uint32_t attrib, float value) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelSetAttribute", {A(handle), A(attrib), A(value)});
  Stream* st = Live(s, handle);
  if (!st) return false;
  st->attribs[attrib] = value;
  return true;
}

HSYNC BASS_ChannelSetSync(uint32_t handle, uint32_t type, uint64_t param, SYNCPROC* proc,
                          void* user) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelSetSync",
               {A(handle), A(type), A(param), Ptr(reinterpret_cast<const void*>(proc)), Ptr(user)});
  Stream* st = Live(s, handle);
  if (!st) return 0;
  // Only end syncs with a proc are kept; they are called by FireEnd.
  if (type != BASS_SYNC_END || !proc) return Fail(BASS_ERROR_ILLPARAM), 0;
  HSYNC sync = s.nextSync++;
  st->endSyncs.push_back({sync, {proc, user}});
  return sync;
}

uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelGetData", {A(handle), buffer ? "buf" : "null", Hex(length)});
  Stream* st = Live(s, handle);
  if (!st) return ~0u;
  // The FFT request is recognised only when length equals BASS_DATA_FFT1024 exactly; it copies at
  // most 512 scripted floats and returns their byte count, 2048 at most.
  if (length == BASS_DATA_FFT1024) {
    size_t n = std::min<size_t>(512, st->fft.size());
    if (n) std::memcpy(buffer, st->fft.data(), n * sizeof(float));
    return static_cast<uint32_t>(n * sizeof(float));
  }
  // Any other length is a byte count; every call copies from the start of the scripted sample,
  // which never advances.
  size_t n = std::min<size_t>(length, st->sample.size());
  if (n) std::memcpy(buffer, st->sample.data(), n);
  return static_cast<uint32_t>(n);
}

uint32_t BASS_ChannelGetLevel(uint32_t handle) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelGetLevel", {A(handle)});
  Stream* st = Live(s, handle);
  if (!st) return ~0u;
  // A stream that is not playing has no level and fails with BASS_ERROR_NOPLAY.
  if (!st->playing) return Fail(BASS_ERROR_NOPLAY), ~0u;
  return st->level;
}

HFX BASS_ChannelSetFX(uint32_t handle, uint32_t type, int priority) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_ChannelSetFX", {A(handle), A(type), A(priority)});
  Stream* st = Live(s, handle);
  if (!st) return 0;
  // Only the parametric EQ is accepted, and none while fxRefused is set; a new effect starts with
  // zeroed parameters.
  if (s.fxRefused || type != BASS_FX_DX8_PARAMEQ) return Fail(BASS_ERROR_ILLPARAM), 0;
  HFX fx = s.nextFx++;
  s.effects[fx] = Effect{handle, {}};
  st->fx.push_back(fx);
  return fx;
}

bool BASS_FXSetParameters(HFX handle, const void* params) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  BASS_DX8_PARAMEQ p{};
  // Copied before recording, so the record shows the values even when the handle is bad; a null
  // params records and stores zeros.
  if (params) std::memcpy(&p, params, sizeof p);
  RecordLocked(s, "BASS_FXSetParameters", {A(handle), A(p.fCenter), A(p.fBandwidth), A(p.fGain)});
  Effect* fx = LiveFx(s, handle);
  if (!fx) return false;
  fx->params = p;
  return true;
}

bool BASS_FXGetParameters(HFX handle, void* params) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  RecordLocked(s, "BASS_FXGetParameters", {A(handle)});
  Effect* fx = LiveFx(s, handle);
  if (!fx) return false;
  std::memcpy(params, &fx->params, sizeof fx->params);
  return true;
}

const char* TAGS_Read(uint32_t handle, const char* fmt) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  std::string format = fmt ? fmt : "";
  RecordLocked(s, "TAGS_Read", {A(handle), Quote(format)});
  Stream* st = Live(s, handle);
  if (!st) return nullptr;
  // The pointer goes into the stream's script and stays valid while that stream entry lasts, which
  // Reset ends.
  if (format == "%TITL") return st->script.title.c_str();
  if (format == "%ARTI") return st->script.artist.c_str();
  if (format == "%ALBM") return st->script.album.c_str();
  // An unknown format gives an empty string, and a dead handle gives null.
  return "";
}
