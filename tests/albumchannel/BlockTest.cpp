// The album block's text fields and the steps each command takes, over a table of blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/mapshare.h"

using namespace std::string_literals;

namespace {

// Keeps the low byte of each unit; the texts the steps narrow are all ASCII.
std::string Narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

// Clears the whole field, then writes text at its start; a text as long as the field leaves no
// terminating zero.
template <size_t N>
void Fill(char16_t (&field)[N], const std::u16string& text) {
  ASSERT_LE(text.size(), N);
  std::fill(field, field + N, u'\0');
  std::copy(text.begin(), text.end(), field);
}

// The block alone on the heap, so a read past its end is caught by the address checker.
std::unique_ptr<TShareData> NewBlock() {
  auto block = std::make_unique<TShareData>();
  // Every byte, padding included, starts at zero, so the byte comparison in the command test
  // starts from a known block.
  memset(block.get(), 0, sizeof(TShareData));
  return block;
}

struct FieldCase {
  const char* what;
  std::u16string title, picture, songs;   // what the writer puts in the fields
  // For a field filled to its end, the reader must stop at the field's size because there is no
  // zero to find.
  size_t titleLen, pictureLen, songsLen;  // what the reader must return
};

TEST(ShareBlock, ReadsEachTextUpToItsFirstZeroAndNeverPastItsField) {
  // The cases treat the title and picture fields as 256 units and the song list as 10001, so these
  // texts fill them with no zero.
  const std::u16string fullTitle(256, u'T'), fullPicture(256, u'P'), fullSongs(10001, u'S');
  const FieldCase cases[] = {
      {"all empty", u"", u"", u"", 0, 0, 0},
      {"short texts", u"专辑", u"/pic/1.jpg", u"a|b|1", 2, 10, 5},
      {"full title beside a full picture path", fullTitle, fullPicture, u"x", 256, 256, 1},
      {"full song list up to the reserved bytes", u"t", u"p", fullSongs, 1, 1, 10001},
      {"every field full", fullTitle, fullPicture, fullSongs, 256, 256, 10001},
      {"0 in the last unit", std::u16string(255, u'T'), std::u16string(255, u'P'),
       std::u16string(10000, u'S'), 255, 255, 10000},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto block = NewBlock();
    Fill(block->AlbumTitle, c.title);
    Fill(block->PicPath, c.picture);
    Fill(block->SongList, c.songs);
    // The reserved bytes after the song list are never part of it.
    block->Reserved2[0] = 'R';
    block->Reserved2[1] = 'R';
    EXPECT_EQ(ReadShareText(block->AlbumTitle), c.title.substr(0, c.titleLen));
    EXPECT_EQ(ReadShareText(block->PicPath), c.picture.substr(0, c.pictureLen));
    EXPECT_EQ(ReadShareText(block->SongList), c.songs.substr(0, c.songsLen));
  }
}

TEST(ShareBlock, AFirstUnitOfZeroHidesWhatFollowsIt) {
  auto block = NewBlock();
  // The s suffix keeps the embedded zero in the string, so Fill writes it and the text after it
  // into the field.
  Fill(block->AlbumTitle, u"\0old title"s);
  Fill(block->SongList, u"a,b\0c,d"s);
  EXPECT_EQ(ReadShareText(block->AlbumTitle), u"");
  EXPECT_EQ(ReadShareText(block->SongList), u"a,b");
}

// Records the steps a command takes; a step named in FailAt throws.
class Recorder : public TShareCommandTarget {
 public:
  void AddAlbumPic(int32_t AlbumId, const std::u16string& Title, const std::u16string& PicPath,
                   const std::u16string& SongList) override {
    Step("AddAlbumPic " + std::to_string(AlbumId) + " " + Narrow(Title) + " " + Narrow(PicPath) +
         " " + Narrow(SongList));
    if (OnAdd) OnAdd();
  }
  void btnListClick() override { Step("btnListClick"); }
  void ParseSongList(const std::u16string& text) override { Step("ParseSongList " + Narrow(text)); }
  void btnPlayAlbmuClick() override { Step("btnPlayAlbmuClick"); }

  std::vector<std::string> Steps;
  std::string FailAt;
  std::function<void()> OnAdd;

 private:
  // A step matches FailAt by prefix (rfind at position 0 tests whether s starts with it), so
  // "AddAlbumPic" matches the step with its arguments; the step is recorded before it throws.
  void Step(const std::string& s) {
    Steps.push_back(s);
    if (!FailAt.empty() && s.rfind(FailAt, 0) == 0) throw std::runtime_error("step failed");
  }
};

std::unique_ptr<TShareData> AlbumBlock(uint8_t command) {
  auto block = NewBlock();
  block->Command = command;
  // A negative id checks that AddAlbumPic receives it with its sign.
  block->AlbumId = -7;
  Fill(block->AlbumTitle, u"Title");
  Fill(block->PicPath, u"/p.jpg");
  Fill(block->SongList, u"s1,s2");
  return block;
}

TEST(ShareCommand, OnlyCommandsTwoAndTwentyTwoWithLParamOneAct) {
  const std::vector<std::string> play = {"AddAlbumPic -7 Title /p.jpg s1,s2", "btnListClick",
                                         "ParseSongList s1,s2", "btnPlayAlbmuClick"};
  const std::vector<std::string> add = {"AddAlbumPic -7 Title /p.jpg s1,s2"};
  struct Case {
    uint8_t command;
    intptr_t lParam;
    std::vector<std::string> steps;
  };
  // Command 2 with LParam 1 runs all four steps in order; command 22 only adds the cover.
  std::vector<Case> cases = {{2, 1, play}, {22, 1, add}};
  // The commands next to 2 and 22 (1, 3, 21, 23) and the extremes 0 and 255 must do nothing.
  for (uint8_t command : {0, 1, 3, 21, 23, 122, 255}) cases.push_back({command, 1, {}});
  // Only an LParam of exactly 1 acts: 0x10001 has 1 in its low word and must still do nothing.
  for (intptr_t lParam : {0, 2, -1, 0x10001}) {
    cases.push_back({2, lParam, {}});
    cases.push_back({22, lParam, {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.command) + ", LParam " + std::to_string(c.lParam));
    auto block = AlbumBlock(c.command);
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(block.get()),
                                      reinterpret_cast<uint8_t*>(block.get()) + sizeof(TShareData));
    Recorder r;
    HandleShareCommand(*block, c.lParam, r);
    EXPECT_EQ(r.Steps, c.steps);
    // The block keeps the command until the writer writes another.
    EXPECT_EQ(memcmp(before.data(), block.get(), sizeof(TShareData)), 0);
  }
}

TEST(ShareCommand, PlayReadsTheSongListAgainAfterShowingThePlayer) {
  auto block = AlbumBlock(2);
  Recorder r;
  // The writer changes the song list while the cover is being added.
  r.OnAdd = [&] { Fill(block->SongList, u"changed"); };
  HandleShareCommand(*block, 1, r);
  ASSERT_EQ(r.Steps.size(), 4u);
  EXPECT_EQ(r.Steps[0], "AddAlbumPic -7 Title /p.jpg s1,s2");
  EXPECT_EQ(r.Steps[2], "ParseSongList changed");
}

TEST(ShareCommand, AFailedStepEndsTheCommand) {
  const struct {
    const char* failAt;
    size_t steps;
  } cases[] = {{"AddAlbumPic", 1}, {"btnListClick", 2}, {"ParseSongList", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failAt);
    auto block = AlbumBlock(2);
    Recorder r;
    r.FailAt = c.failAt;
    EXPECT_THROW(HandleShareCommand(*block, 1, r), std::runtime_error);
    EXPECT_EQ(r.Steps.size(), c.steps);
  }
}

TEST(ShareCommand, EmptyAndFullSongListsArePassedAsTheyAre) {
  // The lengths are an empty list and one that fills the field with no zero.
  for (size_t len : {size_t{0}, size_t{10001}}) {
    SCOPED_TRACE(len);
    auto block = AlbumBlock(2);
    Fill(block->SongList, std::u16string(len, u'x'));
    Recorder r;
    HandleShareCommand(*block, 1, r);
    ASSERT_EQ(r.Steps.size(), 4u);
    EXPECT_EQ(r.Steps[2], "ParseSongList " + std::string(len, 'x'));
  }
}

}  // namespace
