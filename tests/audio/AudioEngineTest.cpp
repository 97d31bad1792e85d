// The engine against the scriptable audio library, with the UI loop pumped by the test. Opens
// that must stay "in flight" block inside the fake until the test releases them; nothing sleeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "platform/bass/fake/FakeBass.h"
#include "platform/vcl/ManualLoop.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The full extension list the engine reports when no plug-in adds formats: a label, then a bar,
// then 13 semicolon-separated patterns. Loaded plug-ins append to this text (see the plug-in
// test).
const std::u16string kBuiltInExts =
    u"所有音乐|*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm;*.aif";
// The open dialog's filter, given as pairs of label and patterns separated by bars: all formats,
// then the stream formats, then the tracker formats. It holds no plug-in patterns.
const std::u16string kDialogFilter =
    u"mp1/mp2/mp3/wav/ogg/mod/s3m/it/umx/mo3/mtm/xm|*.mp1;*.mp2;*.mp3;*.wav;*.ogg;*.mod;*.s3m;"
    u"*.it;*.umx;*.mo3;*.mtm;*.xm|Streams (mp1/mp2/mp3/wav/ogg)|*.mp1;*.mp2;*.mp3;*.wav;*.ogg|"
    u"Trackers (mod/s3m/it/umx/mo3/mtm/xm)|*.mod;*.s3m;*.it;*.umx;*.mo3;*.mtm;*.xm";

// Each scripted song's length in bytes is its seconds times this rate. For example, 250 s gives
// 44,100,000 bytes, and 2 s of position gives 352,800 bytes, which the engine reports as 2000 ms.
constexpr double kBps = 176400;  // the fake's default bytes per second
// The window handle the engine is built with. It reappears as the fourth argument of the expected
// BASS_Init call.
constexpr uintptr_t kWindow = 4660;

const std::u16string kFile = u"C:\\music\\a.mp3";
const std::u16string kFile2 = u"C:\\music\\b.mp3";
// The narrow form of kFile, under which the fake records calls and keys its blocked opens.
const std::string kFileKey = "C:\\music\\a.mp3";
const std::u16string kUrl16 = u"http://music.example/a.mp3";
const std::string kUrl = "http://music.example/a.mp3";

// Scripts a stream that opens with the given duration at kBps. The file length feeds the bit-rate
// calculation.
fakebass::StreamScript Song(double seconds, uint64_t fileLength = 4000000) {
  fakebass::StreamScript s;
  s.length = static_cast<uint64_t>(seconds * kBps);
  s.fileLength = fileLength;
  return s;
}

// Scripts a stream whose open fails and leaves the given library error code for the engine to
// report.
fakebass::StreamScript Failing(int error) {
  fakebass::StreamScript s;
  s.opens = false;
  s.error = error;
  return s;
}

// Encodes each UTF-16 code unit on its own as one, two or three UTF-8 bytes. For example, u'é'
// (0xE9) becomes 0xC3 0xA9. This matches how the fake prints the paths it was given.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Builds a call's text as the fake logs it. For example, Call("BASS_ChannelPlay", {"7", "0"})
// gives "BASS_ChannelPlay(7,0)", and no arguments give "Name()".
std::string Call(const std::string& name, std::vector<std::string> args = {}) {
  std::string s = name + "(";
  for (size_t i = 0; i < args.size(); ++i) s += (i ? "," : "") + args[i];
  return s + ")";
}
std::string N(uint64_t v) {
  return std::to_string(v);
}

// A folder for plug-in files, removed afterwards. Path() ends in a separator.
class TempDir {
 public:
  // The name joins the test run's random seed, a process-wide counter and a thread hash cut to
  // five digits, so two folders made in one run do not collide.
  TempDir() {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() /
           ("vl-audio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            std::to_string(counter++) + "-" +
            std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id()) % 100000));
    fs::create_directories(dir_);
  }
  // Passing an error_code makes removal failures silent, so a leftover file cannot throw from a
  // destructor.
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The trailing separator lets callers append a file name directly, both for the engine's plug-in
  // search and for the fake's plug-in keys.
  std::u16string Path() const { return dir_.u16string() + char16_t(fs::path::preferred_separator); }
  void Touch(const std::string& name) const { std::ofstream(dir_ / name) << "x"; }
  void MakeDir(const std::string& name) const { fs::create_directories(dir_ / name); }

 private:
  fs::path dir_;
};

// Each test drives the engine on a hand-pumped loop. Work queued by library or open threads runs
// only when the test pumps or advances it, so every order of events here is deterministic.
class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakebass::Reset();
    // The stream-open threads use this global lock. It is created fresh for each test and is
    // destroyed only after TearDown has seen every such thread end.
    StreamCreateLock = std::make_unique<vcl::TCriticalSection>();
  }

  void TearDown() override {
    // Destroying the engine first stops it, so no new open can begin while the loop is drained
    // below.
    DestroyEngine();
    // Self-freeing open threads may still wait to run their completion on this loop.
    EXPECT_TRUE(loop.PumpUntil([] { return TStreamCreateURLThread::LiveCount() == 0; }));
    StreamCreateLock.reset();
    fakebass::Reset();
  }

  // Creates the engine the way the main window does: global set, handlers attached, volume 0.8.
  TAudioEngine& Make(const std::u16string& pluginPath) {
    // MainAudioEngine is set as well as owned here because queued library reports find the engine
    // only through that global. ReportsWithoutAnEngineDoNothing clears it to show that such
    // reports are then dropped.
    engine = std::make_unique<TAudioEngine>(kWindow, pluginPath);
    MainAudioEngine = engine.get();
    Attach(*engine);
    engine->SetVolume(0.8f);
    return *engine;
  }
  TAudioEngine& Make() { return Make(plugins.Path()); }

  // Each handler records its pair in log. The event and finish handlers also check that the
  // engine's state already equals the state they are handed, and the finish handler forwards to
  // onFinish so a test can call back into the engine from inside it.
  void Attach(TAudioEngine& e) {
    TAudioEngine* p = &e;
    e.SetOnAudioEvent([this, p](int32_t state) {
      EXPECT_EQ(p->EngineState(), state) << "state is set before its event";
      log.push_back("event " + std::to_string(state));
    });
    e.SetOnAudioFinish([this, p](int32_t state) {
      EXPECT_EQ(p->EngineState(), state) << "state is set before its event";
      log.push_back("finish " + std::to_string(state));
      if (onFinish) onFinish(state);
    });
    e.SetOnAudioFail([this](int32_t state, int32_t code) {
      log.push_back("fail " + std::to_string(state) + " " + std::to_string(code));
    });
  }

  // The global is cleared before the engine is destroyed, so a report arriving during destruction
  // finds no engine.
  void DestroyEngine() {
    MainAudioEngine = nullptr;
    engine.reset();
  }

  // Pumps the loop until no stream-open thread is alive. That thread's completion is what raises
  // the open's events and sets its state.
  bool OpenDone() {
    return loop.PumpUntil([] { return TStreamCreateURLThread::LiveCount() == 0; });
  }

  // Plays text and waits until its open has completed; returns the stream it opened (or 0).
  HSTREAM PlayAndWait(const std::u16string& text) {
    HSTREAM before = fakebass::LastStream();
    engine->Play(text);
    EXPECT_TRUE(OpenDone());
    HSTREAM after = fakebass::LastStream();
    // Zero means that this Play made no new stream, or that the stream it made was already freed
    // again, as happens when an opened stream is discarded.
    return after != before && fakebass::IsLive(after) ? after : 0;
  }

  // Members are destroyed in reverse order, so the loop goes last and anything still posting to it
  // during teardown finds it alive.
  vcl::ManualLoop loop;  // first member: outlives everything that posts to it
  TempDir plugins;
  std::unique_ptr<TAudioEngine> engine;
  std::vector<std::string> log;
  std::function<void(int32_t)> onFinish;
};

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

TEST_F(AudioEngineTest, StartUpStopsAtAFailedVersionOrDevice) {
  // The full successful start-up sequence. Each case expects only the first `calls` entries of it,
  // so a failure shows exactly where start-up stopped.
  const std::vector<std::string> ok = {Call("BASS_GetVersion"),
                                       Call("BASS_Init", {"-1", "44100", "0x0", "4660", "null"}),
                                       Call("BASS_SetConfig", {"21", "1"}),
                                       Call("BASS_SetConfig", {"15", "0"}),
                                       Call("BASS_SetConfig", {"11", "2000"}),
                                       Call("BASS_Start")};
  struct Case {
    const char* name;
    uint32_t version;
    bool initOk;
    size_t calls;  // how many of the successful start-up's calls are made
    std::u16string exts;
    std::string failure;  // the pair raised when InitDevice runs with a handler attached
  };
  // The version check accepts only 2.4 in the high word, whatever the revision. 0x00000204 has 2.4
  // only in the low word and is refused, and a failed device stops start-up after BASS_Init, two
  // calls in. A failed start-up leaves the extension list empty.
  const Case cases[] = {
      {"version 2.3", 0x02030000, true, 1, u"", "fail 1004 -1"},
      {"version 2.5", 0x0205000A, true, 1, u"", "fail 1004 -1"},
      {"2.4 in the low word", 0x00000204, true, 1, u"", "fail 1004 -1"},
      {"device fails", 0x02040000, false, 2, u"", "fail 1001 -2"},
      {"any 2.4 revision", 0x0204FFFF, true, ok.size(), kBuiltInExts, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakebass::Reset();
    fakebass::SetVersion(c.version);
    fakebass::SetInitResult(c.initOk);
    engine = std::make_unique<TAudioEngine>(kWindow, plugins.Path());
    // The constructor runs the start-up itself, so the calls recorded right after construction are
    // the whole attempt.
    EXPECT_THAT(fakebass::Calls(), ElementsAreArray(ok.begin(), ok.begin() + c.calls));
    EXPECT_EQ(engine->Exts(), c.exts);
    EXPECT_EQ(engine->EngineState(), stStopped);

    if (!c.failure.empty()) {
      // The constructor raised its failure before any handler could be attached; a later
      // start-up attempt shows the pair it raises.
      log.clear();
      Attach(*engine);
      engine->InitDevice(plugins.Path());
      EXPECT_THAT(log, ElementsAre(c.failure));
    }
    fakebass::ClearCalls();
    engine.reset();
    // Whether start-up succeeded or not, destruction frees plug-in handle 0: no plug-in was
    // loaded, because the temporary folder has no plug-in files.
    EXPECT_THAT(fakebass::Calls("BASS_PluginFree"), ElementsAre(Call("BASS_PluginFree", {"0"})));
  }
}

TEST_F(AudioEngineTest, PluginsAddTheirPatternsAndTheLastLoadAttemptIsKept) {
  struct File {
    std::string name;
    bool loads;
    std::vector<std::string> exts;
  };
  // `plug` is the one handle the engine keeps and frees. Each load attempt overwrites it, so a
  // failed last attempt leaves 0 even when an earlier plug-in loaded.
  struct Case {
    const char* name;
    std::vector<File> files;
    std::vector<std::string> loaded;  // load attempts, in order
    std::u16string extsTail;
    HPLUGIN plug;  // freed at shut-down
  };
  // Only loaded plug-ins add patterns, each set prefixed with ";". The byte 0xE9 in a plug-in's
  // format text arrives as 'é' in the engine's list. A plug-in that loads with no formats adds
  // nothing, yet its handle is kept.
  const Case cases[] = {
      {"none", {}, {}, u"", 0},
      {"first loads, second fails",
       {{"b_one.dll", true, {"*.xa;*.xb", "*.caf\xe9"}}, {"b_two.dll", false, {"*.no"}}},
       {"b_one.dll", "b_two.dll"},
       u";*.xa;*.xb;*.café",
       0},
      {"first fails, second loads",
       {{"B_ONE.DLL", false, {"*.no"}}, {"b_two.dll", true, {"*.yy"}}},
       {"B_ONE.DLL", "b_two.dll"},
       u";*.yy",
       0x30001},
      {"loads without formats", {{"b_bare.dll", true, {}}}, {"b_bare.dll"}, u"", 0x30001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakebass::Reset();
    TempDir dir;
    // Files that do not match "b_*.dll" are never tried.
    dir.Touch("a_b.dll");
    dir.Touch("b_x.txt");
    dir.Touch("xb_y.dll");
    // A folder whose name matches the pattern must be skipped like a non-matching file.
    // "B_ONE.DLL" in a later case shows that matching ignores letter case.
    dir.MakeDir("b_folder.dll");
    for (const File& f : c.files) {
      dir.Touch(f.name);
      // The fake keys plug-ins by full path, made of the folder path (with its trailing separator)
      // and the file name.
      fakebass::AddPlugin(dir.Path() + std::u16string(f.name.begin(), f.name.end()), f.loads,
                          f.exts);
    }
    engine = std::make_unique<TAudioEngine>(kWindow, dir.Path());
    std::vector<std::string> expected;
    for (const std::string& name : c.loaded) {
      // Each expected load names the full path in quotes and carries flag 0x80000000.
      expected.push_back(
          Call("BASS_PluginLoad", {"\"" + Utf8(dir.Path()) + name + "\"", "0x80000000"}));
    }
    EXPECT_THAT(fakebass::Calls("BASS_PluginLoad"), ElementsAreArray(expected));
    EXPECT_EQ(engine->Exts(), kBuiltInExts + c.extsTail);
    EXPECT_EQ(engine->GetDialogFilter(), kDialogFilter);
    fakebass::ClearCalls();
    engine.reset();
    // At shut-down exactly one PluginFree is called, with whatever handle the last load attempt
    // left.
    EXPECT_THAT(fakebass::Calls("BASS_PluginFree"),
                ElementsAre(Call("BASS_PluginFree", {N(c.plug)})));
  }
}

TEST_F(AudioEngineTest, FilterTextsAreExact) {
  Make();
  // The lengths are counted in UTF-16 code units and pin the two texts against accidental edits.
  EXPECT_EQ(kBuiltInExts.size(), 80u);
  EXPECT_EQ(kDialogFilter.size(), 252u);
  EXPECT_EQ(engine->Exts(), kBuiltInExts);
  fakebass::ClearCalls();
  // Building the dialog filter is pure text work: it makes no library calls.
  EXPECT_EQ(engine->GetDialogFilter(), kDialogFilter);
  EXPECT_THAT(fakebass::Calls(), IsEmpty());
}

// Shut-down of a playing engine stops the current stream and reports the stopped state (1001)
// once. The plug-in, the output and the library are then released in that order, and the library's
// own shut-down takes care of the stream.
TEST_F(AudioEngineTest, DestroyStopsReportsAndFreesTheLibraryLast) {
  fakebass::AddFile(kFile, Song(250));
  Make();
  HSTREAM h = PlayAndWait(kFile);
  ASSERT_NE(h, 0u);
  int ticks = 0;
  engine->SetOnAudioProcess([&](int32_t, float, float, TFFTData&, TWaveData&) { ++ticks; });
  log.clear();
  fakebass::ClearCalls();

  DestroyEngine();
  EXPECT_THAT(log, ElementsAre("event 1001"));
  // No stream is freed by the engine itself: the library's shut-down does that.
  EXPECT_THAT(fakebass::Calls(),
              ElementsAre(Call("BASS_ChannelStop", {N(h)}), Call("BASS_PluginFree", {"0"}),
                          Call("BASS_Stop"), Call("BASS_Free")));
  // No progress tick may arrive after destruction, even once 500 ms of timers have been advanced.
  loop.Advance(500);
  EXPECT_EQ(ticks, 0);
}

// ---------------------------------------------------------------------------------------------
// The 50 ms progress report and the reads behind it

TEST_F(AudioEngineTest, TickWithoutHandlerOrWhenStoppedCallsNothing) {
  // With no progress handler attached, even a playing engine's ticks make no library reads.
  Make();
  engine->SetEngineState(stPlaying);
  fakebass::ClearCalls();
  loop.Advance(200);
  EXPECT_THAT(fakebass::Calls(), IsEmpty());

  int ticks = 0;
  engine->SetOnAudioProcess([&](int32_t, float, float, TFFTData&, TWaveData&) { ++ticks; });
  engine->SetEngineState(stStopped);
  loop.Advance(200);
  EXPECT_EQ(ticks, 0);
  EXPECT_THAT(fakebass::Calls(), IsEmpty());
}

// A tick is reported in every state except stopped, always with length and position. The sample
// and FFT reads happen only while playing, and in other states those arrays arrive zeroed.
TEST_F(AudioEngineTest, TickReportsStatePositionsAndDataOnlyWhilePlaying) {
  fakebass::AddFile(kFile, Song(10));
  Make();
  HSTREAM h = PlayAndWait(kFile);
  ASSERT_NE(h, 0u);
  fakebass::SetPosition(h, static_cast<uint64_t>(2 * kBps));
  // 8192 bytes of 0xA5 cover more than the 2048 bytes the engine requests, so any entry past the
  // request that is not zero would show a read beyond it.
  fakebass::SetSampleData(h, std::vector<uint8_t>(8192, 0xA5));  // more than the engine asks for
  fakebass::SetFftData(h, std::vector<float>(600, 0.5f));

  struct Tick {
    int32_t state;
    float maxPos, curPos;
    TFFTData fft;
    TWaveData wave;
  };
  std::vector<Tick> ticks;
  engine->SetOnAudioProcess(
      [&](int32_t state, float maxPos, float curPos, TFFTData& fft, TWaveData& wave) {
        ticks.push_back({state, maxPos, curPos, fft, wave});
      });

  for (int32_t state : {stPlaying, stPaused, stFinished, stConnecting, stOpenFailed}) {
    SCOPED_TRACE(state);
    ticks.clear();
    engine->SetEngineState(state);
    loop.Advance(50);
    ASSERT_EQ(ticks.size(), 1u);
    const Tick& t = ticks[0];
    EXPECT_EQ(t.state, state);
    EXPECT_FLOAT_EQ(t.maxPos, 10000.0f);
    EXPECT_FLOAT_EQ(t.curPos, 2000.0f);
    bool playing = state == stPlaying;
    for (size_t i = 0; i < t.wave.size(); ++i) {
      // The wave request of 0x800 bytes fills exactly 512 four-byte entries, each made of four
      // 0xA5 bytes, so each reads 0xA5A5A5A5. Every later entry must be zero.
      ASSERT_EQ(t.wave[i], playing && i < 512 ? 0xA5A5A5A5u : 0u) << "wave entry " << i;
    }
    for (size_t i = 0; i < t.fft.size(); ++i) {
      ASSERT_EQ(t.fft[i], playing && i < 512 ? 0.5f : 0.0f) << "fft entry " << i;
    }
  }
  // Only the playing iteration reads data: one wave read of 0x800 bytes and one FFT read. The
  // other four states add no reads.
  EXPECT_THAT(fakebass::Calls("BASS_ChannelGetData"),
              ElementsAre(Call("BASS_ChannelGetData", {N(h), "buf", "0x800"}),
                          Call("BASS_ChannelGetData", {N(h), "buf", "0x80000002"})));
}

// A tick while stopped does nothing, so no timer runs then; in every other state the report comes
// every 50 ms, its rhythm kept from one state to the next.
TEST_F(AudioEngineTest, ProgressTimerRunsExactlyWhileNotStopped) {
  // The address is scripted to fail, so the step "failed internet open" leaves the engine in
  // stOpenFailed, which is not stopped and so keeps the timer running.
  fakebass::AddFile(kFile, Song(10));
  fakebass::AddUrl(kUrl, Failing(BASS_ERROR_FILEOPEN));
  Make();
  int ticks = 0;
  engine->SetOnAudioProcess([&](int32_t, float, float, TFFTData&, TWaveData&) { ++ticks; });
  EXPECT_EQ(loop.Timers(), 0u) << "stopped after construction";

  struct Step {
    const char* name;
    std::function<void()> act;
    int32_t state;
  };
  const Step steps[] = {
      {"open completes", [&] { PlayAndWait(kFile); }, stPlaying},
      {"pause", [&] { engine->Pause(); }, stPaused},
      {"resume", [&] { engine->UnPause(); }, stPlaying},
      {"end of stream", [&] { engine->SetEngineState(stFinished); }, stFinished},
      {"stop", [&] { engine->Stop(); }, stStopped},
      {"failed internet open", [&] { PlayAndWait(kUrl16); }, stOpenFailed},
      {"stop again", [&] { engine->Stop(); }, stStopped},
      {"state written while stopped", [&] { engine->SetEngineState(stPaused); }, stPaused},
      {"state written back", [&] { engine->SetEngineState(stStopped); }, stStopped},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ASSERT_EQ(engine->EngineState(), step.state);
    const bool running = step.state != stStopped;
    EXPECT_EQ(loop.Timers(), running ? 1u : 0u);
    ticks = 0;
    // 100 ms at the 50 ms rhythm gives exactly two ticks whenever the timer runs.
    loop.Advance(100);
    EXPECT_EQ(ticks, running ? 2 : 0);
  }

  // Pausing and resuming between two ticks keeps the rhythm: the next tick is due as before.
  PlayAndWait(kFile);
  // 30 ms into a period, a pause and a resume must not restart the timer. The tick then falls at
  // the original 50 ms mark, 20 ms later.
  loop.Advance(30);
  ticks = 0;
  engine->Pause();
  engine->UnPause();
  loop.Advance(20);
  EXPECT_EQ(ticks, 1);

  DestroyEngine();
  // Destroying the engine must remove its timer from the loop.
  EXPECT_EQ(loop.Timers(), 0u);
}

TEST_F(AudioEngineTest, PositionAndLengthNeverGoBelowZero) {
  Make();
  EXPECT_EQ(engine->GetSongLen(), 0.0f);  // before any stream
  EXPECT_EQ(engine->GetSongPos(), 0.0f);

  // A zero byte rate makes the length in seconds 0/0, which is not a number. Both getters must
  // still return 0 rather than pass it on.
  fakebass::StreamScript nan = Song(0);  // 0 bytes at 0 bytes per second: not a number
  nan.bytesPerSecond = 0;
  fakebass::AddFile(kFile, nan);
  ASSERT_NE(PlayAndWait(kFile), 0u);
  EXPECT_EQ(engine->GetSongLen(), 0.0f);
  EXPECT_EQ(engine->GetSongPos(), 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(AudioEngineTest, OpenReportsInOrder) {
  struct Case {
    const char* name;
    std::u16string text;
    std::function<void()> script;
    std::vector<std::string> log;
  };
  // A local file raises only the playing event (1002), and every other text first raises
  // connecting (1005). Failures raise finish 1006 and then a fail pair with the open's own code:
  // 32 for the scripted network error, 2 when nothing opened. A path outside the ANSI code page
  // fails even though the fake has the file.
  const Case cases[] = {
      {"local file", kFile, [] { fakebass::AddFile(kFile, Song(250)); }, {"event 1002"}},
      {"internet address",
       kUrl16,
       [] { fakebass::AddUrl(kUrl, Song(250)); },
       {"event 1005", "event 1002"}},
      // The code is the open's own, not the UI thread's last error (5, from the free of 0).
      {"address that fails",
       kUrl16,
       [] { fakebass::AddUrl(kUrl, Failing(BASS_ERROR_NONET)); },
       {"event 1005", "finish 1006", "fail 1006 32"}},
      {"empty text", u"", [] {}, {"event 1005", "finish 1006", "fail 1006 2"}},
      {"neither file nor address",
       u"no such song",
       [] {},
       {"event 1005", "finish 1006", "fail 1006 2"}},
      {"path outside the ANSI code page",
       u"C:\\音乐\\a.mp3",
       [] { fakebass::AddFile(u"C:\\音乐\\a.mp3", Song(250)); },
       {"event 1005", "finish 1006", "fail 1006 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakebass::Reset();
    c.script();
    Make();
    log.clear();
    engine->Play(c.text);
    // Events come only from the open's completion on the loop, never from inside Play itself.
    EXPECT_THAT(log, IsEmpty()) << "an accepted Play raises nothing itself";
    EXPECT_TRUE(OpenDone());
    EXPECT_THAT(log, ElementsAreArray(c.log));
    // CurSong keeps the requested text even when the open failed.
    EXPECT_EQ(engine->CurSong(), c.text);
    DestroyEngine();
  }
}

TEST_F(AudioEngineTest, OpenedFileIsSetUpAndStartedInOrder) {
  fakebass::AddFile(kFile, Song(250));
  Make();
  fakebass::ClearCalls();
  HSTREAM h = PlayAndWait(kFile);
  ASSERT_NE(h, 0u);

  // The expected sequence: free the previous stream (0 here, as none exists), open the file, then
  // read the file length, byte length and duration that feed the bit rate and song length.
  std::vector<std::string> expected = {
      Call("BASS_StreamFree", {"0"}),
      Call("BASS_StreamCreateFile", {"0", "\"" + kFileKey + "\"", "0", "0", "0x0"}),
      Call("BASS_StreamGetFilePosition", {N(h), "2"}), Call("BASS_ChannelGetLength", {N(h), "0"}),
      Call("BASS_ChannelBytes2Seconds", {N(h), N(250 * 176400)})};
  // Ten bands are created with gain 0. Then each band's parameters are read back and written again
  // with the stored gains, so every open makes 20 parameter writes.
  const char* centres[] = {"80",   "170",  "310",   "600",   "1000",
                           "3000", "6000", "10000", "12000", "14000"};
  for (int i = 0; i < 10; ++i) {
    expected.push_back(Call("BASS_ChannelSetFX", {N(h), "7", "1"}));
    expected.push_back(Call("BASS_FXSetParameters", {N(0x20001 + i), centres[i], "5", "0"}));
  }
  for (int i = 0; i < 10; ++i) {
    expected.push_back(Call("BASS_FXGetParameters", {N(0x20001 + i)}));
    expected.push_back(Call("BASS_FXSetParameters", {N(0x20001 + i), centres[i], "5", "0"}));
  }
  // After the effects, the stored volume 0.8 is applied, then play starts, and finally a sync is
  // set on the stream.
  expected.push_back(Call("BASS_ChannelSetAttribute", {N(h), "2", "0.8"}));
  expected.push_back(Call("BASS_ChannelPlay", {N(h), "0"}));
  expected.push_back(Call("BASS_ChannelSetSync", {N(h), "2", "0", "proc", "null"}));
  EXPECT_THAT(fakebass::Calls(), ElementsAreArray(expected));
  EXPECT_TRUE(fakebass::IsPlaying(h));
  EXPECT_EQ(engine->EngineState(), stPlaying);
  EXPECT_EQ(engine->GetSongLen(), 250000.0f);
}

TEST_F(AudioEngineTest, NextPlayFreesThePreviousStream) {
  fakebass::AddFile(kFile, Song(250));
  fakebass::AddFile(kFile2, Song(100));
  Make();
  HSTREAM first = PlayAndWait(kFile);
  HSTREAM second = PlayAndWait(kFile2);
  // Opening the second song must free the first stream, which leaves only one live stream.
  EXPECT_FALSE(fakebass::IsLive(first));
  EXPECT_TRUE(fakebass::IsPlaying(second));
  EXPECT_EQ(engine->GetSongLen(), 100000.0f);
}

// While an open is in flight, a second Play is refused with the pair "fail 1004 -3". It makes no
// library calls, leaves CurSong at the first text and leaves the state stopped.
TEST_F(AudioEngineTest, PlayWhileAnOpenIsInFlightIsRefused) {
  fakebass::StreamScript blocked = Song(250);
  blocked.block = true;
  fakebass::AddUrl(kUrl, blocked);
  fakebass::AddFile(kFile, Song(100));
  Make();
  log.clear();
  engine->Play(kUrl16);
  ASSERT_TRUE(fakebass::WaitBlocked(kUrl));
  fakebass::ClearCalls();

  engine->Play(kFile);
  EXPECT_THAT(log, ElementsAre("fail 1004 -3"));
  EXPECT_EQ(engine->CurSong(), kUrl16);
  EXPECT_EQ(engine->EngineState(), stStopped);
  EXPECT_THAT(fakebass::Calls(), IsEmpty());

  // Once released, the first open completes normally, its connecting and playing events following
  // the refusal.
  fakebass::Release(kUrl);
  ASSERT_TRUE(OpenDone());
  EXPECT_THAT(log, ElementsAre("fail 1004 -3", "event 1005", "event 1002"));
  EXPECT_EQ(engine->CurSong(), kUrl16);
  EXPECT_TRUE(fakebass::IsPlaying(fakebass::LastStream()));
}

TEST_F(AudioEngineTest, PlayFromTheFailedOpensFinishHandlerIsRefused) {
  fakebass::AddUrl(kUrl, Failing(BASS_ERROR_NONET));
  fakebass::AddFile(kFile, Song(100));
  Make();
  onFinish = [this](int32_t state) {
    if (state == stOpenFailed) engine->Play(kFile);
  };
  log.clear();
  engine->Play(kUrl16);
  ASSERT_TRUE(OpenDone());
  // A Play made from inside the failed open's finish handler is refused (-3), because the open is
  // not yet over at that point. Its refusal is logged between the finish event and the open's own
  // fail pair.
  EXPECT_THAT(log, ElementsAre("event 1005", "finish 1006", "fail 1004 -3", "fail 1006 32"));
  EXPECT_EQ(engine->EngineState(), stOpenFailed);
  EXPECT_EQ(engine->CurSong(), kUrl16);

  // The open is over: the next request is accepted.
  onFinish = nullptr;
  EXPECT_NE(PlayAndWait(kFile), 0u);
  EXPECT_EQ(engine->EngineState(), stPlaying);
}

// A throwing handler in the completion must neither leave the open marked in flight nor undo the
// state set before the event.
TEST_F(AudioEngineTest, AHandlerThrowingInTheCompletionStillEndsTheOpen) {
  struct Case {
    const char* name;
    std::u16string text;
    int32_t throwsOn;  // the completion's event whose handler throws
  };
  const Case cases[] = {{"opened", kFile, stPlaying}, {"failed", u"no such song", stOpenFailed}};
  fakebass::AddFile(kFile, Song(250));
  fakebass::AddFile(kFile2, Song(100));
  Make();
  int reported = 0;
  // Exceptions that escape queued work reach this hook instead of the test, so each one is counted
  // once.
  loop.OnException = [&](std::exception_ptr) { ++reported; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->SetOnAudioEvent([&](int32_t state) {
      if (state == c.throwsOn) throw std::runtime_error("handler fault");
    });
    engine->SetOnAudioFinish([&](int32_t state) {
      if (state == c.throwsOn) throw std::runtime_error("handler fault");
    });
    reported = 0;
    engine->Play(c.text);
    ASSERT_TRUE(OpenDone());
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(engine->EngineState(), c.throwsOn);

    // The open is over all the same: the next request is accepted.
    engine->SetOnAudioEvent(nullptr);
    engine->SetOnAudioFinish(nullptr);
    EXPECT_NE(PlayAndWait(kFile2), 0u);
    EXPECT_EQ(engine->EngineState(), stPlaying);
  }
}

// The end-of-stream report is not an open, so a Play from its finish handler (1004) is accepted
// and plays the second file.
TEST_F(AudioEngineTest, PlayFromTheEndOfStreamHandlerIsAccepted) {
  fakebass::AddFile(kFile, Song(250));
  fakebass::AddFile(kFile2, Song(100));
  Make();
  HSTREAM h = PlayAndWait(kFile);
  onFinish = [this](int32_t state) {
    if (state == stFinished) engine->Play(kFile2);
  };
  log.clear();
  // The end report is fired from another thread, as the library would, and joined before the loop
  // is pumped. Its handling can therefore only come from the queued report.
  std::thread library([h] { fakebass::FireEnd(h); });
  library.join();
  ASSERT_TRUE(loop.PumpUntil([&] { return !log.empty(); }));
  ASSERT_TRUE(OpenDone());
  EXPECT_THAT(log, ElementsAre("finish 1004", "event 1002"));
  EXPECT_EQ(engine->CurSong(), kFile2);
}

// The end report is queued while playing. By the time it is handled, a Stop or another Play has
// changed the state, and the report is dropped. A Pause leaves it in effect, so the finish is
// still raised after the paused event.
TEST_F(AudioEngineTest, AnEndReportOvertakenByStopPlayOrAnotherStreamIsDropped) {
  fakebass::AddFile(kFile, Song(250));
  fakebass::AddFile(kFile2, Song(100));
  struct Case {
    const char* name;
    std::function<void(TAudioEngine&)> between;  // runs after the report was queued
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"nothing", [](TAudioEngine&) {}, {"finish 1004"}},
      {"Stop", [](TAudioEngine& e) { e.Stop(); }, {"event 1001"}},
      {"Play of another song", [](TAudioEngine& e) { e.Play(kFile2); }, {"event 1002"}},
      {"Pause", [](TAudioEngine& e) { e.Pause(); }, {"event 1003", "finish 1004"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyEngine();
    Make();
    const HSTREAM h = PlayAndWait(kFile);
    ASSERT_NE(h, 0u);
    log.clear();
    std::thread library([h] { fakebass::FireEnd(h); });
    library.join();
    c.between(*engine);
    ASSERT_TRUE(OpenDone());
    // OpenDone alone would not run the queued end report when no open was started, so the loop is
    // also pumped once more.
    loop.ProcessMessages();
    EXPECT_EQ(log, c.log);
  }
  // The report of a stream that another one has replaced by the time it is handled.
  const HSTREAM first = PlayAndWait(kFile);
  ASSERT_NE(PlayAndWait(kFile2), 0u);
  log.clear();
  std::thread library([first] { fakebass::FireEnd(first); });
  library.join();
  loop.ProcessMessages();
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(engine->EngineState(), stPlaying);
}

TEST_F(AudioEngineTest, ReportsWithoutAnEngineDoNothing) {
  fakebass::AddUrl(kUrl, Song(250));
  Make();
  HSTREAM h = PlayAndWait(kUrl16);
  ASSERT_NE(h, 0u);
  std::atomic<int> blocks{0};
  engine->SetOnAudioStreamDown([&](const void*, uint32_t, uint32_t) { ++blocks; });
  log.clear();
  // With the global cleared, both the end report and the download report must find no engine and
  // do nothing: no log entry, no state change, no downloaded block.
  MainAudioEngine = nullptr;
  std::thread library([h] {
    fakebass::FireEnd(h);
    fakebass::FireDownload(h, {1, 2, 3});
  });
  library.join();
  loop.ProcessMessages();
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(engine->EngineState(), stPlaying);
  EXPECT_EQ(blocks, 0);
}

// The download handler runs directly on the library thread, not through the loop. It receives the
// block's bytes and a user value of 0.
TEST_F(AudioEngineTest, DownloadedBlocksReachTheHandlerOnTheDownloadThread) {
  fakebass::AddUrl(kUrl, Song(250));
  Make();
  HSTREAM h = PlayAndWait(kUrl16);
  ASSERT_NE(h, 0u);
  std::thread::id handlerThread;
  std::vector<uint8_t> seen;
  uint32_t seenUser = 99;
  bool raise = false;
  engine->SetOnAudioStreamDown([&](const void* buffer, uint32_t len, uint32_t user) {
    handlerThread = std::this_thread::get_id();
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    seen.assign(p, p + len);
    seenUser = user;
    if (raise) throw std::runtime_error("handler fault");
  });
  std::thread library([h] { fakebass::FireDownload(h, {7, 8, 9}); });
  std::thread::id libraryId = library.get_id();
  library.join();
  EXPECT_EQ(handlerThread, libraryId);
  EXPECT_THAT(seen, ElementsAre(7, 8, 9));
  EXPECT_EQ(seenUser, 0u);

  // The handler now throws after recording the block. The callback must swallow that, so the
  // library thread joins normally and `seen` holds the new block.
  raise = true;  // dropped inside the callback
  std::thread again([h] { fakebass::FireDownload(h, {1}); });
  again.join();
  EXPECT_THAT(seen, ElementsAre(1));
}

// ---------------------------------------------------------------------------------------------
// Stop during an open

TEST_F(AudioEngineTest, StopDuringAnInternetOpenEndsInFailure) {
  // Stop during a blocked address open reports stopped at once, yet the open stays in flight, so
  // the following Play is still refused.
  fakebass::StreamScript blocked = Song(250);
  blocked.block = true;
  fakebass::AddUrl(kUrl, blocked);
  Make();
  log.clear();
  engine->Play(kUrl16);
  ASSERT_TRUE(fakebass::WaitBlocked(kUrl));
  engine->Stop();
  EXPECT_THAT(log, ElementsAre("event 1001"));
  engine->Play(kFile);
  EXPECT_THAT(log, ElementsAre("event 1001", "fail 1004 -3"));

  fakebass::Release(kUrl);
  ASSERT_TRUE(OpenDone());
  // The address opened, but the stop came first: the stream is thrown away, and the code says
  // the open was discarded (no library call failed).
  EXPECT_THAT(log, ElementsAre("event 1001", "fail 1004 -3", "event 1005", "finish 1006",
                               "fail 1006 1000"));
  HSTREAM h = fakebass::LastStream();
  EXPECT_THAT(fakebass::Calls("BASS_StreamFree"),
              ::testing::Contains(Call("BASS_StreamFree", {N(h)})));
  EXPECT_FALSE(fakebass::IsLive(h));
  EXPECT_EQ(engine->EngineState(), stOpenFailed);
}

// A local open that succeeds overrides a Stop or Pause made while it ran: the state event from
// that call comes first, then playing (1002), and the stream plays.
TEST_F(AudioEngineTest, StopOrPauseDuringASuccessfulFileOpenIsReplacedByPlaying) {
  struct Case {
    void (TAudioEngine::*call)();
    const char* event;
  };
  // Each case calls Stop or Pause through a member pointer, so both share one body.
  const Case cases[] = {{&TAudioEngine::Stop, "event 1001"}, {&TAudioEngine::Pause, "event 1003"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    DestroyEngine();
    fakebass::Reset();
    fakebass::StreamScript blocked = Song(250);
    blocked.block = true;
    fakebass::AddFile(kFile, blocked);
    Make();
    log.clear();
    engine->Play(kFile);
    ASSERT_TRUE(fakebass::WaitBlocked(kFileKey));
    (engine.get()->*c.call)();
    fakebass::Release(kFileKey);
    ASSERT_TRUE(OpenDone());
    EXPECT_THAT(log, ElementsAre(c.event, "event 1002"));
    EXPECT_TRUE(fakebass::IsPlaying(fakebass::LastStream()));
  }
}

// Both cases script the address to open and require that the stop turns the result into failure
// and that the thread gives up the global open lock.
TEST_F(AudioEngineTest, StopBeforeTheInternetOpenEndsInFailureAndFreesLockAndThread) {
  // The address opens whenever it is tried; the stop always comes before that open returns.
  struct Case {
    const char* name;
    bool fileBlocks;  // false: stop right after Play, maybe before the thread began its work
  };
  const Case cases[] = {{"right after Play", false}, {"while the file open runs", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakebass::Reset();
    fakebass::StreamScript url = Song(250);
    // In the second case the thread first tries the text as a local file. That file open blocks
    // under the same key and then fails, so the stop lands while it runs and the address open that
    // follows does not block.
    url.block = !c.fileBlocks;
    fakebass::AddUrl(kUrl, url);
    if (c.fileBlocks) {
      fakebass::StreamScript file = Failing(BASS_ERROR_FILEOPEN);
      file.block = true;
      fakebass::AddFile(kUrl16, file);
    }
    Make();
    log.clear();
    engine->Play(kUrl16);
    if (c.fileBlocks) {
      ASSERT_TRUE(fakebass::WaitBlocked(kUrl));
    }
    engine->Stop();
    fakebass::Release(kUrl);
    ASSERT_TRUE(OpenDone());

    // Whether the thread began its work is read from the calls: its first step is the file open of
    // the address text.
    std::vector<std::string> calls = fakebass::Calls();
    bool began = std::find(calls.begin(), calls.end(),
                           Call("BASS_StreamCreateFile",
                                {"0", "\"" + kUrl + "\"", "0", "0", "0x0"})) != calls.end();
    // A thread that began its work still tries the address after the stop, and throws it away.
    if (began) {
      HSTREAM h = fakebass::LastStream();
      ASSERT_NE(h, 0u);
      EXPECT_FALSE(fakebass::IsLive(h));
      EXPECT_THAT(log, ElementsAre("event 1001", "event 1005", "finish 1006", "fail 1006 1000"));
    } else {
      // A thread stopped before it began makes no address open and raises no connecting event,
      // only the finish and fail pair.
      EXPECT_THAT(calls, ::testing::Not(
                             ::testing::Contains(::testing::StartsWith("BASS_StreamCreateURL"))));
      EXPECT_THAT(log, ElementsAre("event 1001", "finish 1006", "fail 1006 1000"));
    }
    EXPECT_EQ(engine->EngineState(), stOpenFailed);
    // The lock is tried from another thread, so the check does not depend on whether the lock lets
    // its own holder enter again.
    bool lockFree = false;
    std::thread other([&] {
      lockFree = StreamCreateLock->TryEnter();
      if (lockFree) StreamCreateLock->Leave();
    });
    other.join();
    EXPECT_TRUE(lockFree);
    DestroyEngine();
  }
}

// A thread created directly and terminated before Start skips the open entirely. Its OnTerminate
// still runs and reports channel 0, and the thread frees itself, so the test never deletes it.
TEST_F(AudioEngineTest, ThreadTerminatedBeforeItBeganSkipsTheWork) {
  fakebass::AddUrl(kUrl, Song(250));
  auto* thread = new TStreamCreateURLThread(kUrl16);
  bool completed = false;
  // Starts as 1 so that reading 0 proves OnTerminate wrote it.
  HSTREAM chan = 1;
  thread->OnTerminate = [&](vcl::TThread* sender) {
    completed = true;
    chan = static_cast<TStreamCreateURLThread*>(sender)->Chan();
  };
  thread->Terminate();
  thread->Start();
  ASSERT_TRUE(OpenDone());
  EXPECT_TRUE(completed);
  EXPECT_EQ(chan, 0u);
  EXPECT_THAT(fakebass::Calls(), IsEmpty());
}

TEST_F(AudioEngineTest, EngineDestroyedDuringAnInternetOpenHearsNothingOfIt) {
  struct Case {
    const char* name;
    bool waitForTheOpen;  // false: destroyed right after Play, maybe before the work began
  };
  const Case cases[] = {{"during the open", true}, {"right after Play", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakebass::Reset();
    // The previous iteration destroyed the lock at its end, so it is made again here.
    StreamCreateLock = std::make_unique<vcl::TCriticalSection>();
    fakebass::StreamScript blocked = Song(250);
    blocked.block = true;
    fakebass::AddUrl(kUrl, blocked);
    Make();
    fakebass::ClearCalls();
    engine->Play(kUrl16);
    if (c.waitForTheOpen) {
      ASSERT_TRUE(fakebass::WaitBlocked(kUrl));
    }
    log.clear();
    // The open returns only once the destructor has stopped the engine and waits for it.
    std::thread network([] {
      fakebass::WaitForCall("BASS_ChannelStop");
      fakebass::Release(kUrl);
    });
    // The destructor's stop is its first library call, so the helper thread releases the blocked
    // open only after destruction has begun. The open thus returns while the destructor waits for
    // it.
    DestroyEngine();
    network.join();
    EXPECT_THAT(log, ElementsAre("event 1001"));
    HSTREAM h = fakebass::LastStream();
    std::vector<std::string> calls = fakebass::Calls();
    auto freed = std::find(calls.begin(), calls.end(), Call("BASS_StreamFree", {N(h)}));
    auto shutDown = std::find(calls.begin(), calls.end(), Call("BASS_Free"));
    EXPECT_NE(shutDown, calls.end());
    if (c.waitForTheOpen) {
      EXPECT_NE(h, 0u);
    }
    // When the open obtained a stream, the stream must be freed before BASS_Free shuts the library
    // down. In the "right after Play" case the open may never have run, and then h is 0.
    if (h != 0) {
      EXPECT_TRUE(freed < shutDown) << "the obtained stream is freed before the library";
    }

    // The open's queued reports are dropped, even with another engine in place by then.
    Make();
    log.clear();
    ASSERT_TRUE(OpenDone());
    EXPECT_THAT(log, IsEmpty());
    EXPECT_EQ(engine->EngineState(), stStopped);
    DestroyEngine();
    StreamCreateLock.reset();  // no stream-open thread is left to use it
  }
}

// ---------------------------------------------------------------------------------------------
// Bit rate, transport, volume, position

TEST_F(AudioEngineTest, BitRateRoundsHalfToEvenAndKeepsItsValueWithoutData) {
  struct Case {
    const char* name;
    uint64_t fileLength;
    double seconds;
    int32_t bitrate;
  };
  const int32_t previous = 32;  // 1,000,000 bytes over 250 s: 32.5
  const Case cases[] = {
      {"128.5", 4000000, 250, 128},
      {"127.5", 3968750, 250, 128},
      {"128.82", 4010000, 250, 129},
      {"low 32 bits of the length", (1ull << 32) + 4000000, 250, 128},
      {"no file length", ~0ull, 250, previous},
      {"all low 32 bits set", 0xFFFFFFFFull, 250, previous},
      {"duration 0", 4000000, 0, previous},
  };
  // Each case first plays "prev" to set the bit rate to 32. Cases that give no usable data must
  // then leave that 32 in place.
  fakebass::AddFile(u"prev", Song(250, 1000000));
  Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(PlayAndWait(u"prev"), 0u);
    ASSERT_EQ(engine->Bitrate(), previous);
    // The case names give the unrounded rate. Half values round to even (128.5 and 127.5 both give
    // 128), and only the low 32 bits of the file length count. A length with all low 32 bits set,
    // or a duration of 0, keeps the previous value.
    fakebass::AddFile(kFile, Song(c.seconds, c.fileLength));
    ASSERT_NE(PlayAndWait(kFile), 0u);
    EXPECT_EQ(engine->Bitrate(), c.bitrate);
  }
}

TEST_F(AudioEngineTest, TransportActsWhateverTheState) {
  struct Case {
    std::function<void(TAudioEngine&)> op;
    const char* call;
    int32_t state;
  };
  // With no stream, each operation still calls the library on channel 0, sets its state and raises
  // its event. The final Pause from the stopped state shows that no transition is refused.
  const Case cases[] = {
      {[](TAudioEngine& e) { e.Pause(); }, "BASS_ChannelPause(0)", stPaused},
      {[](TAudioEngine& e) { e.UnPause(); }, "BASS_ChannelPlay(0,0)", stPlaying},
      {[](TAudioEngine& e) { e.Stop(); }, "BASS_ChannelStop(0)", stStopped},
      {[](TAudioEngine& e) { e.Pause(); }, "BASS_ChannelPause(0)", stPaused},
  };
  Make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    log.clear();
    fakebass::ClearCalls();
    c.op(*engine);
    EXPECT_THAT(fakebass::Calls(), ElementsAre(c.call));
    EXPECT_EQ(engine->EngineState(), c.state);
    EXPECT_THAT(log, ElementsAre("event " + std::to_string(c.state)));
  }
}

TEST_F(AudioEngineTest, VolumesGoToTheLibraryUnchanged) {
  fakebass::AddFile(kFile, Song(250));
  Make();
  // Volumes outside 0..1 are neither clamped nor refused: each is stored and sent to channel 0
  // unchanged.
  for (float v : {1.2f, -0.05f}) {
    fakebass::ClearCalls();
    engine->SetVolume(v);
    EXPECT_EQ(engine->Volume(), v);
    EXPECT_THAT(fakebass::Calls(),
                ElementsAre(Call("BASS_ChannelSetAttribute", {"0", "2", v > 0 ? "1.2" : "-0.05"})));
  }
  // The stored volume is applied to the next stream as it opens.
  HSTREAM h = PlayAndWait(kFile);
  EXPECT_EQ(fakebass::Attribute(h, BASS_ATTRIB_VOL), -0.05f);

  fakebass::ClearCalls();
  engine->SetSysVolume(1.5f);
  EXPECT_EQ(engine->SysVolume(), 1.5f);
  EXPECT_THAT(fakebass::Calls(), ElementsAre("BASS_SetVolume(1.5)"));
}

TEST_F(AudioEngineTest, SetSongPosSeeksInMillisecondsAndIgnoresARefusal) {
  fakebass::AddFile(kFile, Song(250));
  Make();
  HSTREAM h = PlayAndWait(kFile);
  fakebass::ClearCalls();
  log.clear();
  // 90000 ms becomes 90 s, which the library turns into 90 × 176400 = 15,876,000 bytes for the
  // seek.
  engine->SetSongPos(90000);
  EXPECT_THAT(fakebass::Calls(),
              ElementsAre(Call("BASS_ChannelSeconds2Bytes", {N(h), "90"}),
                          Call("BASS_ChannelSetPosition", {N(h), N(90 * 176400), "0"})));
  EXPECT_FLOAT_EQ(engine->GetSongPos(), 90000.0f);

  // A refused seek leaves the position at 90 s, raises no report and keeps the state playing.
  fakebass::SetPositionRefused(h, true);
  engine->SetSongPos(1000);
  EXPECT_FLOAT_EQ(engine->GetSongPos(), 90000.0f);
  EXPECT_THAT(log, IsEmpty());
  EXPECT_EQ(engine->EngineState(), stPlaying);
}

// ---------------------------------------------------------------------------------------------
// Equaliser, level, tags

const int32_t kCentres[] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};

// Checks that the stream carries exactly ten effects with the fixed centres, bandwidth 5 and the
// expected gains, in band order.
void ExpectBands(HSTREAM h, const TEqPreset& gains) {
  std::vector<HFX> fx = fakebass::Effects(h);
  ASSERT_EQ(fx.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    BASS_DX8_PARAMEQ p = fakebass::FxParams(fx[i]);
    EXPECT_EQ(p.fCenter, static_cast<float>(kCentres[i])) << "band " << i;
    EXPECT_EQ(p.fBandwidth, 5.0f) << "band " << i;
    EXPECT_EQ(p.fGain, static_cast<float>(gains[i])) << "band " << i;
  }
}

TEST_F(AudioEngineTest, PresetBeforeAnyStreamAppliesToTheFirstStream) {
  fakebass::AddFile(kFile, Song(250));
  Make();
  // Gains such as 40 and -12 are passed on unchanged. Before any stream exists the preset is only
  // stored, with no effect calls, and the first open applies it.
  const TEqPreset preset = {-6, 40, 0, 1, 2, 3, -12, 15, 7, -1};
  fakebass::ClearCalls();
  engine->UpdateEq(preset);
  EXPECT_THAT(fakebass::Calls("BASS_ChannelSetFX"), IsEmpty());
  ExpectBands(PlayAndWait(kFile), preset);
}

TEST_F(AudioEngineTest, UpdateEqChangesOnlyTheGainAndResetZeroesIt) {
  fakebass::AddFile(kFile, Song(250));
  fakebass::AddFile(kFile2, Song(250));
  Make();
  HSTREAM h = PlayAndWait(kFile);
  ExpectBands(h, TEqPreset{});
  const TEqPreset preset = {1, 2, 3, 4, 5, -6, 7, 8, 40, -40};
  engine->UpdateEq(preset);
  ExpectBands(h, preset);
  // ResetEqualizer zeroes both the live bands and the stored preset, so the next stream also opens
  // flat.
  engine->ResetEqualizer();
  ExpectBands(h, TEqPreset{});
  ExpectBands(PlayAndWait(kFile2), TEqPreset{});  // the stored preset is zero again
}

// With effects refused, each of the 20 parameter writes targets handle 0, yet the stream still
// plays.
TEST_F(AudioEngineTest, RefusedEffectsDoNotKeepTheStreamFromPlaying) {
  fakebass::AddFile(kFile, Song(250));
  fakebass::SetFxRefused(true);
  Make();
  fakebass::ClearCalls();
  HSTREAM h = PlayAndWait(kFile);
  EXPECT_THAT(fakebass::Calls("BASS_FXSetParameters"),
              ::testing::Each(::testing::StartsWith("BASS_FXSetParameters(0,")));
  EXPECT_EQ(fakebass::Calls("BASS_FXSetParameters").size(), 20u);
  EXPECT_TRUE(fakebass::IsPlaying(h));
  EXPECT_EQ(engine->EngineState(), stPlaying);
}

TEST_F(AudioEngineTest, LevelWordSplitsIntoRightAndLeft) {
  fakebass::AddFile(kFile, Song(250));
  Make();
  int32_t r = 0, l = 0;
  // With no stream the level read fails, and its all-ones 32-bit result splits into 65535 for each
  // side.
  engine->GetVULevel(r, l);  // no stream: the library's error value
  EXPECT_EQ(r, 65535);
  EXPECT_EQ(l, 65535);
  HSTREAM h = PlayAndWait(kFile);
  // The high word is the right channel and the low word the left: 16384 goes to the right and 8192
  // to the left.
  fakebass::SetLevel(h, (16384u << 16) | 8192u);
  engine->GetVULevel(r, l);
  EXPECT_EQ(l, 8192);
  EXPECT_EQ(r, 16384);
}

TEST_F(AudioEngineTest, GetSongLengthReadsLengthAndTagsAndAlwaysFrees) {
  const std::u16string song = u"C:\\音乐\\café.mp3";
  // The title's byte 0xE9 must come back as 'é'. An empty album tag gives an empty string.
  fakebass::StreamScript s = Song(240);
  s.title = "Caf\xe9 Song";
  s.artist = "Artist";
  s.album = "";
  fakebass::AddFile(song, s);
  Make();

  struct Case {
    std::u16string path;
    bool opens;
    TTags tags;
  };
  // Longtime is a fraction of a day: 240 s / 86400 s ≈ 0.0027778, computed through float. A path
  // that does not open gives empty tags and a length of 0.
  const Case cases[] = {
      {song,
       true,
       {u"Café Song", u"Artist", u"", static_cast<double>(static_cast<float>(240.0 / 86400.0))}},
      {u"C:\\missing.mp3", false, {}},
      {u"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    fakebass::ClearCalls();
    TTags tags = engine->GetSongLength(c.path);
    EXPECT_EQ(tags.Title, c.tags.Title);
    EXPECT_EQ(tags.Artist, c.tags.Artist);
    EXPECT_EQ(tags.Album, c.tags.Album);
    EXPECT_EQ(tags.Longtime, static_cast<double>(static_cast<float>(c.tags.Longtime)));
    HSTREAM h = c.opens ? fakebass::LastStream() : 0;
    std::vector<std::string> expected = {
        Call("BASS_StreamCreateFile", {"0", "\"" + Utf8(c.path) + "\"", "0", "0", "0x80000000"})};
    if (c.opens) {
      expected.push_back(Call("BASS_ChannelGetLength", {N(h), "0"}));
      expected.push_back(Call("BASS_ChannelBytes2Seconds", {N(h), N(240 * 176400)}));
      expected.push_back(Call("TAGS_Read", {N(h), "\"%TITL\""}));
      expected.push_back(Call("TAGS_Read", {N(h), "\"%ARTI\""}));
      expected.push_back(Call("TAGS_Read", {N(h), "\"%ALBM\""}));
    }
    // The stream is freed in every case, with handle 0 when the open failed.
    expected.push_back(Call("BASS_StreamFree", {N(h)}));
    EXPECT_THAT(fakebass::Calls(), ElementsAreArray(expected));
  }
  EXPECT_FLOAT_EQ(static_cast<float>(cases[0].tags.Longtime), 0.0027777778f);
  // Reading tags opens and frees its own stream, so the engine's state stays stopped.
  EXPECT_EQ(engine->EngineState(), stStopped);  // the engine itself is untouched
}

}  // namespace
