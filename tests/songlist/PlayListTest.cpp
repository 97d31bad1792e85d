// The play list and the player bar against the fake audio library: transport, wrap-around, the
// engine's reports, volume and mute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/Transport.h"
#include "tests/songlist/PlayerFixture.h"

namespace songlist {
namespace {

class Transport : public PlayerTest {
 protected:
  // Each count is of the fake library's recorded calls since the last reset or ClearCalls, so
  // tests take a count before a press and compare after it rather than expect absolute totals.
  size_t Opens() { return fakebass::Calls("BASS_StreamCreateURL").size(); }
  size_t Stops() { return fakebass::Calls("BASS_ChannelStop").size(); }
  // Ends the song that plays and lets the window follow the engine.
  void EndSong() {
    // The end report first has to take the engine out of stPlaying; only then does OpenDone wait
    // for the open of whichever entry the window starts next. A failed ASSERT here returns from
    // this helper only, and the test goes on.
    fakebass::FireEnd(fakebass::LastStream());
    ASSERT_TRUE(loop.PumpUntil([&] { return Engine().EngineState() != stPlaying; }));
    EXPECT_TRUE(OpenDone());
  }
  // Handlers are called with a null sender, as the window's buttons would not be. Waiting for
  // every open thread to finish lets the checks after a press see the settled state.
  void Press(void (TVlMain::*handler)(scene::TvxObject*)) {
    (form.get()->*handler)(nullptr);
    EXPECT_TRUE(OpenDone());
  }
  // Zeroed spectrum and wave buffers, passed to AudioProcess only to fill its arguments.
  TFFTData fft{};
  TWaveData wave{};
};

TEST_F(Transport, NothingPlayedYetPlaysNothingAndStopsNothing) {
  // Clearing the record first means any call made by the three presses below would show up in
  // Calls().
  fakebass::ClearCalls();
  Press(&TVlMain::btnPlayClick);
  Press(&TVlMain::btnLastClick);
  Press(&TVlMain::btnNextClick);
  EXPECT_TRUE(fakebass::Calls().empty());
  EXPECT_EQ(Engine().EngineState(), stStopped);
  // A double click with no row selected does nothing either.
  Album({"a"});
  Album({"a"});
  Press(&TVlMain::ListBoxAlbumDblClick);
  EXPECT_EQ(Opens(), 0u);
}

TEST_F(Transport, DoubleClickWithoutSelectionLetsTheSongGoOn) {
  Album({"a", "b"});
  Press(&TVlMain::btnPlayAlbmuClick);
  Album({"c"});  // replaces rows: nothing selected
  // The stop count is taken after the second page is parsed, so an equal count shows the double
  // click issued no stop of its own.
  const size_t stops = Stops();
  Press(&TVlMain::ListBoxAlbumDblClick);
  EXPECT_EQ(Stops(), stops);
  EXPECT_EQ(Engine().EngineState(), stPlaying);
  EXPECT_EQ(Playing(), "http://m/a");
}

TEST_F(Transport, PlayAlbumOnAnEmptyPageStopsAndPlaysNothing) {
  Album({"a", "b"});
  Press(&TVlMain::btnPlayAlbmuClick);
  ASSERT_EQ(Engine().EngineState(), stPlaying);
  // Empty text yields a page with no rows. Playing that page stops the engine, leaves the play
  // list empty with index 0, and opens nothing.
  form->ParseSongList(u"");
  const size_t opens = Opens();
  Press(&TVlMain::btnPlayAlbmuClick);
  EXPECT_EQ(Engine().EngineState(), stStopped);
  EXPECT_EQ(Opens(), opens);
  EXPECT_TRUE(PlayList().empty());
  EXPECT_EQ(Index(), 0);
}

TEST_F(Transport, NextPreviousAndTheEndOfASongWrapAround) {
  Album({"a", "b", "c"});
  Press(&TVlMain::btnPlayAlbmuClick);
  EXPECT_EQ(Playing(), "http://m/a");
  ASSERT_EQ(PlayList().size(), 3u);
  EXPECT_EQ(fakes::Narrow(PlayList()[1]->aSongPath), "http://m/b");

  struct Step {
    void (TVlMain::*press)(scene::TvxObject*);
    const char* plays;
  };
  // From a, three presses of next give b, c and then wrap to a. From a, three presses of last wrap
  // to c, then give b and a.
  const Step steps[] = {
      {&TVlMain::btnNextClick, "http://m/b"}, {&TVlMain::btnNextClick, "http://m/c"},
      {&TVlMain::btnNextClick, "http://m/a"}, {&TVlMain::btnLastClick, "http://m/c"},
      {&TVlMain::btnLastClick, "http://m/b"}, {&TVlMain::btnLastClick, "http://m/a"},
  };
  for (const Step& s : steps) {
    const size_t stops = Stops();
    Press(s.press);
    EXPECT_EQ(Playing(), s.plays);
    EXPECT_EQ(Stops(), stops + 1) << "stopped before the next song";
    EXPECT_EQ(Engine().EngineState(), stPlaying);
  }
  // From a, last wraps to c, so the end of c checks the wrap from the last entry back to the
  // first.
  Press(&TVlMain::btnLastClick);  // to c, the last entry
  const size_t stops = Stops();
  EndSong();
  EXPECT_EQ(Playing(), "http://m/a");
  EXPECT_EQ(Engine().EngineState(), stPlaying);
  EXPECT_EQ(Stops(), stops) << "the end of a song is not followed by a stop";
  EndSong();
  EXPECT_EQ(Playing(), "http://m/b");
}

// With one entry, next and last both land on index 0 again. Each press still costs exactly one
// stop and one open of the same address.
TEST_F(Transport, ASingleEntryStopsAndPlaysItselfAgain) {
  Album({"a"});
  Press(&TVlMain::btnPlayAlbmuClick);
  for (auto press : {&TVlMain::btnNextClick, &TVlMain::btnLastClick}) {
    const size_t opens = Opens(), stops = Stops();
    Press(press);
    EXPECT_EQ(Opens(), opens + 1);
    EXPECT_EQ(Stops(), stops + 1);
    EXPECT_EQ(Playing(), "http://m/a");
    EXPECT_EQ(Index(), 0);
  }
}

TEST_F(Transport, AnotherAlbumsPageLeavesThePlayListAlone) {
  Album({"a", "b"});
  Press(&TVlMain::btnPlayAlbmuClick);
  // The new page has five rows, yet the ends of songs still follow the two entries taken when the
  // album was played.
  Album({"p", "q", "r", "s", "t"});
  EndSong();
  EXPECT_EQ(Playing(), "http://m/b");
  EndSong();
  EXPECT_EQ(Playing(), "http://m/a") << "wraps after the play list's own last entry";
  EXPECT_EQ(PlayList().size(), 2u);
}

TEST_F(Transport, PlayButtonFollowsTheEngineState) {
  Album({"a", "b"});
  Press(&TVlMain::btnPlayAlbmuClick);
  // LastImage is the name of the last button image the host read, so it tracks the play button's
  // picture.
  EXPECT_EQ(LastImage(), u"pause");
  Press(&TVlMain::btnPlayClick);
  EXPECT_EQ(Engine().EngineState(), stPaused);
  EXPECT_EQ(LastImage(), u"play");
  Press(&TVlMain::btnPlayClick);
  EXPECT_EQ(Engine().EngineState(), stPlaying);
  EXPECT_EQ(LastImage(), u"pause");
  // Connecting: nothing happens.
  form->AudioPlayEvent(stConnecting);
  EXPECT_EQ(LastImage(), u"pause");
  // With the state forced to connecting, pressing play makes no call to the library at all.
  Engine().SetEngineState(stConnecting);
  fakebass::ClearCalls();
  Press(&TVlMain::btnPlayClick);
  EXPECT_TRUE(fakebass::Calls().empty());
  // Stopped and at the end of a song it plays the current entry without a stop first.
  for (int32_t state : {stStopped, stFinished}) {
    // Here the state is set directly. Index is still 0 from playing the album, so the press opens
    // a.
    Engine().SetEngineState(state);
    const size_t opens = Opens(), stops = Stops();
    Press(&TVlMain::btnPlayClick);
    EXPECT_EQ(Opens(), opens + 1);
    EXPECT_EQ(Stops(), stops);
    EXPECT_EQ(Playing(), "http://m/a");
  }
}

TEST_F(Transport, AFailedOpenStopsOnTheNextEntryAndThePlayButtonPlaysIt) {
  fakebass::StreamScript fails;
  // The script makes the fake library refuse to open a, the first entry.
  fails.opens = false;
  Album({"a", "b", "c"});
  fakebass::AddUrl("http://m/a", fails);
  Press(&TVlMain::btnPlayAlbmuClick);
  // The failed open moved on to b, which the engine refused while the open still counted.
  EXPECT_EQ(Engine().EngineState(), stOpenFailed);
  EXPECT_EQ(Index(), 1);
  EXPECT_EQ(LastImage(), u"play");
  // The only open recorded is a's; b's refusal happened before it reached the library.
  EXPECT_EQ(Opens(), 1u);
  Press(&TVlMain::btnPlayClick);
  EXPECT_EQ(Playing(), "http://m/b");
  EXPECT_EQ(Engine().EngineState(), stPlaying);
}

TEST_F(Transport, PlayActionWhileASongOpensIsRefusedAndTheListStopsPastIt) {
  fakebass::StreamScript slow;
  slow.block = true;
  Album({"a", "b", "c", "d"});
  fakebass::AddUrl("http://m/a", slow);
  // The handler is called directly, not through Press, because Press waits for open threads to
  // finish and a's open stays blocked until Release.
  form->btnPlayAlbmuClick(nullptr);
  ASSERT_TRUE(fakebass::WaitBlocked("http://m/a"));
  form->btnNextClick(nullptr);  // chooses b: refused, and its stop ends the open in flight
  EXPECT_EQ(Index(), 1);
  fakebass::Release("http://m/a");
  EXPECT_TRUE(OpenDone());
  EXPECT_EQ(Engine().EngineState(), stOpenFailed);
  // Next chose index 1. The failed open then moved on once more, so play resumes at c.
  EXPECT_EQ(Index(), 2) << "one past the entry the action chose";
  EXPECT_EQ(Opens(), 1u);
  EXPECT_EQ(LastImage(), u"play");
  Press(&TVlMain::btnPlayClick);
  EXPECT_EQ(Playing(), "http://m/c");
  EXPECT_EQ(Engine().EngineState(), stPlaying);
}

TEST_F(Transport, ProgressShowsTitleAndTime) {
  // No entry yet: the program's own line.
  form->AudioProcess(stPlaying, 300000, 1000, fft, wave);
  EXPECT_EQ(form->TxtTitle->Text(), u"Veloro音乐 分享音乐 分享快乐！");
  Album({"a", "b"});
  Press(&TVlMain::btnPlayAlbmuClick);
  // 1 h 2 min 3.4 s of 1 h 5 min.
  form->AudioProcess(stPlaying, 3900000, 3723400, fft, wave);
  EXPECT_EQ(fakes::Narrow(form->TxtTitle->Text()), "Song a");
  // The hours drop out: 3723400 ms shows as 02:03 and 3900000 ms as 05:00.
  EXPECT_EQ(fakes::Narrow(form->TxtTimer->Text()), "02:03 / 05:00");
  // The engine's own reports reach the window every 50 ms.
  fakebass::SetPosition(fakebass::LastStream(), 176400 * 61);
  loop.Advance(50);
  EXPECT_EQ(fakes::Narrow(form->TxtTimer->Text()).substr(0, 5), "01:01");
}

TEST(TimeText, MinutesAndSecondsWithTheLocalesSeparator) {
  struct Case {
    float ms;
    char16_t sep;
    const char* text;
  };
  // The milliseconds round to whole seconds, so 999.4 gives 00:00 and 999.5 gives 00:01. Minutes
  // wrap at the hour (3600000 gives 00:00), negatives give 00:00, and the second argument is the
  // separator.
  const Case cases[] = {
      {0, u':', "00:00"},       {999.4f, u':', "00:00"},  {999.5f, u':', "00:01"},
      {59999, u':', "00:59"},   {60000, u':', "01:00"},   {3723400, u'.', "02.03"},
      {3900000, u'.', "05.00"}, {3599999, u':', "59:59"}, {3600000, u':', "00:00"},
      {-5, u':', "00:00"},
  };
  for (const Case& c : cases) {
    const std::u16string t = TimeText(c.ms, c.sep);
    EXPECT_EQ(fakes::Narrow(t), c.text) << c.ms;
  }
  // A length beyond any song still gives minutes and seconds.
  EXPECT_EQ(TimeText(3.4e38f, u':').size(), 5u);
}

TEST_F(Transport, VolumeStepsStayBetweenZeroAndAHundred) {
  EXPECT_EQ(fakes::Narrow(form->TxtVolume->Text()), "80");
  // From the start volume of 80, steps of 5 reach 100 and then stay there. The text's TagFloat
  // always matches the engine's volume.
  const char* up[] = {"85", "90", "95", "100", "100", "100"};
  for (const char* text : up) {
    Press(&TVlMain::btnvmaxClick);
    EXPECT_EQ(fakes::Narrow(form->TxtVolume->Text()), text);
    EXPECT_EQ(form->TxtVolume->TagFloat(), Engine().Volume());
  }
  EXPECT_EQ(Engine().Volume(), 1.0f);
  for (int press = 1; press <= 22; ++press) {
    Press(&TVlMain::btnVMinClick);
    // From 100, press n shows 100 - 5n. This reaches 0 at press 20, and presses 21 and 22 keep it
    // at 0.
    const int expected = press >= 20 ? 0 : 100 - 5 * press;
    EXPECT_EQ(fakes::Narrow(form->TxtVolume->Text()), std::to_string(expected)) << press;
    EXPECT_GE(Engine().Volume(), 0.0f);
  }
  EXPECT_EQ(Engine().Volume(), 0.0f);
}

TEST_F(Transport, SixteenStepsDownFromTheStartReachZero) {
  // 80 / 5 gives 16 presses, and the check requires exactly 0.0f, not a small float remainder.
  for (int press = 1; press <= 16; ++press) Press(&TVlMain::btnVMinClick);
  EXPECT_EQ(fakes::Narrow(form->TxtVolume->Text()), "0");
  EXPECT_EQ(Engine().Volume(), 0.0f);
}

TEST_F(Transport, MuteKeepsTheTextAndRestoresTheStoredVolume) {
  Press(&TVlMain::btnVClick);
  EXPECT_TRUE(IsMute);
  EXPECT_EQ(LastImage(), u"soundoff");
  // Muting silences the engine but leaves the shown volume at 80; unmuting restores 0.8.
  EXPECT_EQ(Engine().Volume(), 0.0f);
  EXPECT_EQ(fakes::Narrow(form->TxtVolume->Text()), "80");
  Press(&TVlMain::btnVClick);
  EXPECT_FALSE(IsMute);
  EXPECT_EQ(LastImage(), u"soundon");
  EXPECT_EQ(Engine().Volume(), 0.8f);

  // Volume-up while muted: 0.05, shown as 5, still muted; unmuting keeps 0.05.
  Press(&TVlMain::btnVClick);
  // Clearing the reads lets the next check show that a volume step while muted loads no image.
  host.Reads.clear();
  Press(&TVlMain::btnvmaxClick);
  EXPECT_EQ(Engine().Volume(), 0.05f);
  EXPECT_EQ(fakes::Narrow(form->TxtVolume->Text()), "5");
  EXPECT_TRUE(IsMute);
  EXPECT_TRUE(host.Reads.empty()) << "the mute button keeps its image";
  Press(&TVlMain::btnVClick);
  EXPECT_EQ(LastImage(), u"soundon");
  EXPECT_EQ(Engine().Volume(), 0.05f);

  // Volume-down while muted stores 0: unmuting leaves the sound silent.
  Press(&TVlMain::btnVClick);
  // Volume-down from 0.05 clamps to 0. That 0 is what unmuting restores, so the sound stays
  // silent.
  Press(&TVlMain::btnVMinClick);
  EXPECT_EQ(fakes::Narrow(form->TxtVolume->Text()), "0");
  Press(&TVlMain::btnVClick);
  EXPECT_FALSE(IsMute);
  EXPECT_EQ(Engine().Volume(), 0.0f);
}

TEST(VolumeSteps, DoubleArithmeticStoredInSingle) {
  // Each step widens the float to double, adds or subtracts 0.05, and narrows the result back to
  // float. Results clamp into 0..1, so inputs such as 1.5 or -1 land on the bounds.
  EXPECT_EQ(VolumeStepUp(0.8f), static_cast<float>(static_cast<double>(0.8f) + 0.05));
  EXPECT_EQ(VolumeStepDown(0.8f), static_cast<float>(static_cast<double>(0.8f) - 0.05));
  EXPECT_EQ(VolumeStepUp(0.99f), 1.0f);
  EXPECT_EQ(VolumeStepUp(1.5f), 1.0f);
  EXPECT_EQ(VolumeStepDown(0.01f), 0.0f);
  EXPECT_EQ(VolumeStepDown(-1.0f), 0.0f);
  EXPECT_EQ(fakes::Narrow(VolumeText(0.8f)), "80");
  EXPECT_EQ(fakes::Narrow(VolumeText(0.0f)), "0");
}

}  // namespace
}  // namespace songlist
