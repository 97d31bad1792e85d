// The album page's rows made from a song-list text, and the selection rules.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sys/IntConv.h"
#include "tests/songlist/PlayerFixture.h"

using scene::TvxBitmapButton;
using scene::TvxLabel;
using scene::TvxListBoxItem;

namespace songlist {
namespace {

// One expected album row: the id the row keeps as its tag, the title bound to "ltitle", and the
// address kept as its tag string.
struct Row {
  int32_t id;
  std::u16string title;
  std::u16string address;
};

// A song-list text and the rows it must leave; `fails` means ParseSongList must throw. Rows parsed
// before the failing entry still stay, as "an empty entry stops the list" shows.
struct ParseCase {
  const char* what;
  std::u16string text;
  std::vector<Row> rows;
  bool fails;
};

const ParseCase kParseCases[] = {
    {"empty text", u"", {}, false},
    {"two entries",
     u"/a.mp3|One|1,/b.mp3|Two|2",
     {{1, u"One", u"http://m/a.mp3"}, {2, u"Two", u"http://m/b.mp3"}},
     false},
    {"a closing comma adds nothing", u"/a.mp3|One|1,", {{1, u"One", u"http://m/a.mp3"}}, false},
    {"an empty entry stops the list", u"/a|One|1,,/c|Three|3", {{1, u"One", u"http://m/a"}}, true},
    {"a bad first entry", u",/a|One|1", {}, true},
    // Ids.
    {"trailing blank", u"/a|T|1 ", {}, true},
    {"leading blank", u"/a|T| 7", {{7, u"T", u"http://m/a"}}, false},
    {"dollar hex", u"/a|T|$1F", {{31, u"T", u"http://m/a"}}, false},
    {"0x hex", u"/a|T|0x10", {{16, u"T", u"http://m/a"}}, false},
    {"all ones", u"/a|T|$FFFFFFFF", {{-1, u"T", u"http://m/a"}}, false},
    {"beyond 32 bits", u"/a|T|$100000000", {}, true},
    {"negative", u"/a|T|-5", {{-5, u"T", u"http://m/a"}}, false},
    {"largest", u"/a|T|2147483647", {{2147483647, u"T", u"http://m/a"}}, false},
    {"smallest", u"/a|T|-2147483648", {{INT32_MIN, u"T", u"http://m/a"}}, false},
    {"one too large", u"/a|T|2147483648", {}, true},
    {"empty id", u"/a|T||", {}, true},
    {"escaped digits", u"/a|T|%31%32", {{12, u"T", u"http://m/a"}}, false},
    // Fields.
    {"a fourth field is ignored", u"/a|T|1|more", {{1, u"T", u"http://m/a"}}, false},
    {"ends in | after the title", u"/a|T|", {}, true},
    {"empty title", u"/a||1", {{1, u"", u"http://m/a"}}, false},
    {"empty path", u"|T|1", {{1, u"T", u"http://m/"}}, false},
    {"a letter is dropped like a slash", u"Ma.mp3|T|1", {{1, u"T", u"http://m/a.mp3"}}, false},
    {"only the first character goes", u"x/a|T|1", {{1, u"T", u"http://m//a"}}, false},
    {"the title is not trimmed", u"/a| T |1", {{1, u" T ", u"http://m/a"}}, false},
    // Decoding.
    {"escaped &", u"/a|A%26B|1", {{1, u"A&B", u"http://m/a"}}, false},
    {"plain & ends the entry", u"/a|A&B|1", {}, true},
    {"plus is a blank", u"/a|A+B|1", {{1, u"A B", u"http://m/a"}}, false},
    {"escaped plus", u"/a|A%2BB|1", {{1, u"A+B", u"http://m/a"}}, false},
    {"escaped comma", u"/a|A%2CB|1", {{1, u"A,B", u"http://m/a"}}, false},
    {"UTF-8 escapes", u"/a|%C3%A9|1", {{1, u"\u00E9", u"http://m/a"}}, false},
    {"ANSI escape", u"/a|%E9|1", {{1, u"\u00E9", u"http://m/a"}}, false},
    {"UTF-8 Chinese", u"/a|%E4%B8%AD|1", {{1, u"\u4E2D", u"http://m/a"}}, false},
    {"a wide character counts by its low byte", u"/a|\u4E41|1", {{1, u"A", u"http://m/a"}}, false},
    {"escaped | shifts the fields", u"/a|X%7C5|9", {{5, u"X", u"http://m/a"}}, false},
    {"escaped | makes the id bad", u"/a|A%7CB|1", {}, true},
};

class SongList : public PlayerTest {
 protected:
  // The list must hold exactly these rows in order. The "lno" binding counts from 1 in list order,
  // whatever the ids are.
  void ExpectRows(const std::vector<Row>& rows) {
    ASSERT_EQ(form->ListBoxAlbum->Count(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      const TvxListBoxItem* row = form->ListBoxAlbum->ItemByIndex(static_cast<int>(i));
      EXPECT_EQ(row->Tag(), rows[i].id);
      EXPECT_EQ(fakes::Narrow(row->Binding(u"ltitle")), fakes::Narrow(rows[i].title));
      EXPECT_EQ(row->Binding(u"ltitle"), rows[i].title);
      EXPECT_EQ(fakes::Narrow(row->TagString()), fakes::Narrow(rows[i].address));
      EXPECT_EQ(fakes::Narrow(row->Binding(u"lno")), std::to_string(i + 1));
    }
  }
};

// Each case first fills two old rows, so matching the expected rows also proves the old ones are
// gone, on failure too.
TEST_F(SongList, RowsOfEachText) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.what);
    // Rows of an earlier album never stay.
    form->ParseSongList(u"/old|Old|99,/old2|Old|98");
    // The count is taken after the old fill, so each case's parse, failing or not, must add
    // exactly one layout and must not leave the list updating.
    const int layouts = form->ListBoxAlbum->LayoutCount();
    if (c.fails) {
      EXPECT_ANY_THROW(form->ParseSongList(c.text));
    } else {
      EXPECT_NO_THROW(form->ParseSongList(c.text));
    }
    ExpectRows(c.rows);
    // Laid out once, whether the fill failed or not.
    EXPECT_FALSE(form->ListBoxAlbum->Updating());
    EXPECT_EQ(form->ListBoxAlbum->LayoutCount(), layouts + 1);
  }
}

// A non-numeric id fails as a conversion error. An entry with too few fields fails as an
// out-of-range index.
TEST_F(SongList, FailuresAreConversionOrIndexErrors) {
  EXPECT_THROW(form->ParseSongList(u"/a|T|x"), sys::EConvertError);
  EXPECT_THROW(form->ParseSongList(u"/a|T"), std::out_of_range);
}

// The second row is checked so its number label reads "2" and its position can be compared with
// the first row's.
TEST_F(SongList, RowIsMadeAsTheLayoutWants) {
  form->ParseSongList(u"/a|One|1,/b|Two|2");
  const TvxListBoxItem* row = form->ListBoxAlbum->ItemByIndex(1);
  EXPECT_EQ(row->Height(), 35);
  EXPECT_EQ(row->Padding(), (scene::TvxBounds{0, 5, 0, 0}));
  EXPECT_FALSE(row->HitTest());
  EXPECT_TRUE(row->Text().empty());
  EXPECT_TRUE(row->OnMouseEnter && row->OnMouseLeave);
  ASSERT_EQ(row->Children().size(), 3u);

  auto* no = dynamic_cast<TvxLabel*>(row->Children()[0]);
  ASSERT_NE(no, nullptr);
  EXPECT_EQ(fakes::Narrow(no->BindingName()), "lno");
  EXPECT_FALSE(no->HitTest());
  EXPECT_EQ(no->Align(), scene::vaLeft);
  EXPECT_EQ(no->Width(), 23);
  EXPECT_EQ(no->TextAlign(), scene::vgTextAlignCenter);
  EXPECT_TRUE(no->WordWrap());
  EXPECT_EQ(fakes::Narrow(no->Text()), "2");
  EXPECT_TRUE(no->OnMouseEnter && no->OnMouseLeave);

  auto* title = dynamic_cast<TvxLabel*>(row->Children()[1]);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(fakes::Narrow(title->BindingName()), "ltitle");
  EXPECT_FALSE(title->HitTest());
  EXPECT_EQ(title->Align(), scene::vaClient);
  EXPECT_EQ(title->TextAlign(), scene::vgTextAlignNear);
  EXPECT_FALSE(title->WordWrap());
  EXPECT_EQ(fakes::Narrow(title->Text()), "Two");
  EXPECT_TRUE(title->OnMouseEnter && title->OnMouseLeave);

  auto* play = dynamic_cast<TvxBitmapButton*>(row->Children()[2]);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(fakes::Narrow(play->BindingName()), "lPlay");
  EXPECT_TRUE(play->HitTest());
  EXPECT_EQ(play->Align(), scene::vaRight);
  EXPECT_EQ(play->Width(), 50);
  EXPECT_EQ(play->BitmapSize(), 20);
  EXPECT_EQ(fakes::Narrow(play->Resource()), "playaction");
  EXPECT_TRUE(play->Text().empty());
  EXPECT_NE(play->StyleObject(), nullptr) << "the player buttons' style, found in any letter case";
  EXPECT_FALSE(play->Bitmap().IsEmpty());
  EXPECT_TRUE(play->OnClick);

  // Rows stand one under the other, each 5 pixels below the one before.
  EXPECT_EQ(row->Position().Y - form->ListBoxAlbum->ItemByIndex(0)->Position().Y, 40);
}

// The second fill replaces the first, and numbering starts again at 1 rather than going on from 4.
TEST_F(SongList, SuccessiveCallsNumberFromOne) {
  form->ParseSongList(u"/a|A|1,/b|B|2,/c|C|3");
  form->ParseSongList(u"/d|D|4,/e|E|5");
  ExpectRows({{4, u"D", u"http://m/d"}, {5, u"E", u"http://m/e"}});
}

// SongUrl is read at parse time. With it empty, "/a" becomes plain "a". Changing it later changes
// only rows made by later parses.
TEST_F(SongList, AddressTakesTheSongBaseOfTheMomentOfTheParse) {
  form->SongUrl.clear();
  form->ParseSongList(u"/a|A|1");
  ExpectRows({{1, u"A", u"a"}});
  form->SongUrl = u"http://later/";
  form->ParseSongList(u"/a|A|1");
  ExpectRows({{1, u"A", u"http://later/a"}});
}

// The failing fill must leave nothing behind that disturbs the next one.
TEST_F(SongList, AfterAFailureTheNextCallFillsNormally) {
  EXPECT_ANY_THROW(form->ParseSongList(u"/a|A|1,/b|B"));
  form->ParseSongList(u"/c|C|3,/d|D|4");
  ExpectRows({{3, u"C", u"http://m/c"}, {4, u"D", u"http://m/d"}});
}

TEST_F(SongList, AFullBlocksListNumbersEveryEntry) {
  // About 250 entries in 10001 units, as the album block holds them.
  std::u16string text;
  int entries = 0;
  // Entries are added until the next one and its comma would pass 10001 units. Each has an escaped
  // title, and its id starts at 1000 so that ids differ from row numbers.
  while (true) {
    const std::string e = "/music/album/" + std::to_string(entries) + ".mp3|%E6%AD%8C " +
                          std::to_string(entries) + "|" + std::to_string(1000 + entries);
    if (text.size() + e.size() + 1 > 10001) break;
    if (entries) text += u',';
    text += std::u16string(e.begin(), e.end());
    ++entries;
  }
  form->ParseSongList(text);
  ASSERT_EQ(form->ListBoxAlbum->Count(), entries);
  // The floor of 150 makes sure the loop really built a long list before every row number is
  // checked.
  EXPECT_GT(entries, 150);
  for (int i = 0; i < entries; ++i)
    ASSERT_EQ(fakes::Narrow(form->ListBoxAlbum->ItemByIndex(i)->Binding(u"lno")),
              std::to_string(i + 1));
}

// Selection through the pointer: the album page shown, rows pressed where the user presses.
class Selection : public SongList {
 protected:
  void SetUp() override {
    SongList::SetUp();
    form->btnListClick(form.get());
    // The album page in front of the cover flow, as a flip leaves it.
    form->albumlist->SetVisible(true);
    form->medialist->SetVisible(false);
  }
  // A press is a move, a down and an up at one point in the middle layer's coordinates, so hover
  // and click handlers run as for a real pointer.
  void Press(scene::PointF p) {
    form->objLayerMiddle->MouseMove(p);
    form->objLayerMiddle->MouseDown(p);
    form->objLayerMiddle->MouseUp(p);
  }
  // 60 in from the row's left edge lies past the 23-wide number label and well clear of the
  // 50-wide play button on the right.
  scene::PointF RowCentre(int i) {
    const scene::RectF r = form->ListBoxAlbum->ItemByIndex(i)->AbsoluteRect();
    return {r.Left + 60, (r.Top + r.Bottom) / 2};
  }
  scene::PointF PlayButtonCentre(int i) {
    const scene::RectF r =
        form->ListBoxAlbum->ItemByIndex(i)->FindBinding(u"lPlay")->AbsoluteRect();
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }
};

// Before any album, and after the first one, the list counts row 0 as selected.
TEST_F(Selection, FirstAlbumCountsItsFirstRowSelectedUntilRowsAreReplaced) {
  EXPECT_EQ(form->ListBoxAlbum->ItemIndex(), 0);
  Album({"a", "b", "c"});
  EXPECT_EQ(form->ListBoxAlbum->ItemIndex(), 0);
  // The play button of row 3 plays the first row: the button does not select.
  Press(PlayButtonCentre(2));
  EXPECT_EQ(form->ListBoxAlbum->ItemIndex(), 0);
  EXPECT_TRUE(OpenDone());
  EXPECT_EQ(Playing(), "http://m/a");
  EXPECT_EQ(Index(), 0);

  // A later album replaces the rows: nothing is selected, and the play button does nothing.
  Album({"d", "e"});
  EXPECT_EQ(form->ListBoxAlbum->ItemIndex(), -1);
  // Counting stream opens before and after the press shows that the play button opened nothing
  // while no row was selected.
  const size_t opens = fakebass::Calls("BASS_StreamCreateURL").size();
  Press(PlayButtonCentre(1));
  EXPECT_TRUE(OpenDone());
  EXPECT_EQ(fakebass::Calls("BASS_StreamCreateURL").size(), opens);
  EXPECT_EQ(Playing(), "http://m/a");
  EXPECT_EQ(Engine().EngineState(), stPlaying);
}

// The album is filled twice so that the rows are those of a later album, with nothing selected,
// when the press selects row 2.
TEST_F(Selection, PressOnARowSelectsItAndItsPlayButtonPlaysTheSelectedRow) {
  Album({"a", "b", "c"});
  Album({"a", "b", "c"});
  Press(RowCentre(1));
  EXPECT_EQ(form->ListBoxAlbum->ItemIndex(), 1);
  Press(PlayButtonCentre(2));
  EXPECT_EQ(form->ListBoxAlbum->ItemIndex(), 1);
  EXPECT_TRUE(OpenDone());
  EXPECT_EQ(Playing(), "http://m/b");
  EXPECT_EQ(Index(), 1);
  // The play list holds all three rows, not only the played one and those after it.
  ASSERT_EQ(PlayList().size(), 3u);
  EXPECT_EQ(fakes::Narrow(PlayList()[2]->aTitle), "Song c");
  EXPECT_EQ(PlayList()[2]->id, 3);
}

}  // namespace
}  // namespace songlist
