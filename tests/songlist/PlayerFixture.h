// A main window on the scene model and the fake audio library, created as the program creates
// it (FormCreate), for the song-list and play-list tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "platform/bass/fake/FakeBass.h"
#include "platform/vcl/ManualLoop.h"
#include "player/untMain.h"
#include "tests/player/PlayerFakes.h"

// Reads the window's play list (a friend of TVlMain).
struct PlayListProbe {
  static const TPlayList& List(const TVlMain& f) { return *f.CPLayList; }
  static int32_t Index(const TVlMain& f) { return f.CPLIndex; }
};

namespace songlist {

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakebass::Reset();
    scene::SetImageDecoder(fakes::DecodePngSize);
    IsMute = false;
    form = std::make_unique<TVlMain>(&host, &web);
    form->FormCreate(form.get());
    form->SongUrl = u"http://m/";
  }
  void TearDown() override {
    EXPECT_TRUE(OpenDone());
    form->FormDestroy(form.get());
    EXPECT_TRUE(OpenDone());
    form.reset();
    scene::SetImageDecoder(nullptr);
    fakebass::Reset();
    IsMute = false;
  }

  TAudioEngine& Engine() { return *MainAudioEngine.load(); }
  bool OpenDone() {
    return loop.PumpUntil([] { return TStreamCreateURLThread::LiveCount() == 0; });
  }
  const TPlayList& PlayList() const { return PlayListProbe::List(*form); }
  int32_t Index() const { return PlayListProbe::Index(*form); }

  // An album page of songs at http://m/<name> (each opens unless scripted otherwise).
  void Album(const std::vector<std::string>& names, fakebass::StreamScript script = {}) {
    std::u16string text;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) text += u',';
      const std::string entry = "/" + names[i] + "|Song " + names[i] + "|" + std::to_string(i + 1);
      text += std::u16string(entry.begin(), entry.end());
      fakebass::AddUrl("http://m/" + names[i], script);
    }
    form->ParseSongList(text);
  }
  // The address the engine plays (or last played).
  std::string Playing() { return fakes::Narrow(Engine().CurSong()); }
  // The last image loaded into a button by name.
  std::u16string LastImage() const { return host.Reads.empty() ? u"" : host.Reads.back(); }

  vcl::ManualLoop loop;  // first member: outlives everything that posts to it
  fakes::Host host;
  fakes::Browser web;
  std::unique_ptr<TVlMain> form;
};

}  // namespace songlist
