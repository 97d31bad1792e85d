/*
 * Checks the tag readers against tags built in memory with the fixture helpers. A parameterised
 * suite covers ID3v2 versions 2.2 to 2.4, followed by tests for cut-short and damaged headers,
 * ID3v1 at a file's end, a RIFF INFO list, and ReadFileTags merging them. Each ID3v2 case gives
 * the built tag and the three strings the reader must produce. Read checks both the size the
 * header declares and the parsed fields. Text frames come from Text, which puts the encoding byte
 * before the raw string, and Frames3, which lays out title, artist and album frames in that order.
 */
#include <gtest/gtest.h>

#include "platform/bass/dsp/Tags.h"
#include "tests/bassdsp/Fixtures.h"

using namespace bassdsp;
using namespace fixtures;

namespace {

// Builds a text frame body: the encoding byte first, then the bytes as given. No terminator is
// added, so each case chooses whether its string ends in a zero.
Buf Text(uint8_t encoding, const Buf& bytes) {
  Buf b{encoding};
  Put(b, bytes);
  return b;
}

// "Café ♪" in each encoding.
const Buf kLatin1{'C', 'a', 'f', 0xE9, 0};
// This one is little-endian with a byte-order mark and a two-byte terminator. The big-endian forms
// below have no terminator, and the last of them has no mark either, as encoding 2 expects.
const Buf kUtf16Le{0xFF, 0xFE, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0, ' ', 0, 0x6A, 0x26, 0, 0};
const Buf kUtf16Be{0xFE, 0xFF, 0, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0, ' ', 0x26, 0x6A};
const Buf kUtf16BeNoBom{0, 'C', 0, 'a', 0, 'f', 0, 0xE9, 0, ' ', 0x26, 0x6A};
// UTF-8 with no terminator: the string ends where the frame ends.
const Buf kUtf8{'C', 'a', 'f', 0xC3, 0xA9, ' ', 0xE2, 0x99, 0xAA};

// name becomes the test's suffix through the name generator at the end of the instantiation.
struct Id3Case {
  const char* name;
  Buf tag;
  std::u16string title, artist, album;
};

class Id3v2Tags : public testing::TestWithParam<Id3Case> {};

// Id3v2TagSize must count every byte Id3Tag produced, header included.
TEST_P(Id3v2Tags, Read) {
  const Id3Case& c = GetParam();
  EXPECT_EQ(Id3v2TagSize(c.tag), c.tag.size());
  TagSet t;
  ASSERT_TRUE(ReadId3v2(c.tag, t));
  EXPECT_EQ(t.title, c.title);
  EXPECT_EQ(t.artist, c.artist);
  EXPECT_EQ(t.album, c.album);
}

// major goes to each Id3Frame so the frame headers match the tag's version. An empty Buf gives a
// frame with no body, which reads as an empty string.
Buf Frames3(const Buf& title, const Buf& artist, const Buf& album, int major) {
  Buf b;
  Put(b, Id3Frame("TIT2", title, major));
  Put(b, Id3Frame("TPE1", artist, major));
  Put(b, Id3Frame("TALB", album, major));
  return b;
}

// Inserts a zero after each 0xFF when the next byte is zero, has its top three bits set, or is
// missing because the 0xFF ends the buffer. The reader can then drop the zero of each 0xFF 00
// pair. Example: FF E9 FF becomes FF 00 E9 FF 00.
Buf Unsync(const Buf& in) {
  Buf out;
  for (size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    if (in[i] == 0xFF && (i + 1 == in.size() || in[i + 1] == 0 || (in[i + 1] & 0xE0) == 0xE0))
      out.push_back(0);
  }
  return out;
}

// kLatin1 stops after é and its terminator, since the note has no Latin-1 byte, so Latin-1 cases
// expect kCafe.
const std::u16string kCafe = u"Caf\u00e9";
const std::u16string kCafeNote = u"Caf\u00e9 \u266a";

INSTANTIATE_TEST_SUITE_P(
    Tags, Id3v2Tags,
    testing::Values(
        Id3Case{"v23_latin1",
                Id3Tag(3, 0, Frames3(Text(0, kLatin1), Text(0, {'A'}), Text(0, {'B', 0}), 3), 64),
                kCafe, u"A", u"B"},
        Id3Case{"v23_utf16_bom_le",
                Id3Tag(3, 0, Frames3(Text(1, kUtf16Le), Text(1, {0xFF, 0xFE, 'A', 0}),
                                     Text(1, {0xFE, 0xFF, 0, 'B'}), 3)),
                kCafeNote, u"A", u"B"},
        Id3Case{"v24_utf16be", Id3Tag(4, 0, Frames3(Text(2, kUtf16BeNoBom), {}, {}, 4)),
                kCafeNote, u"", u""},
        Id3Case{"v24_utf8",
                Id3Tag(4, 0, Frames3(Text(3, kUtf8), Text(3, {'A', 0, 'X'}), Text(1, kUtf16Be), 4)),
                kCafeNote, u"A", kCafeNote},
        Id3Case{"v22", [] {
                  // Version 2.2 uses three-letter frame ids and its own frame header. TP1 is
                  // UTF-16 with a mark, so the artist carries the note.
                  Buf b;
                  Put(b, Id3Frame("TT2", Text(0, kLatin1), 2));
                  Put(b, Id3Frame("TP1", Text(1, kUtf16Le), 2));
                  Put(b, Id3Frame("TAL", Text(0, {'B'}), 2));
                  return Id3Tag(2, 0, b, 10);
                }(),
                kCafe, kCafeNote, u"B"},
        Id3Case{"v23_unsync_whole_tag",
                // 'ÿ' is 0xFF in Latin-1; followed by 0xE0-ish bytes it gets a 0x00 put in.
                Id3Tag(3, 0x80, Unsync(Frames3(Text(0, {0xFF, 0xE9, 0xFF}),
                                               Text(1, {0xFF, 0xFE, 0xFF, 0x00}), Text(0, {'B'}), 3))),
                u"\u00ff\u00e9\u00ff", u"\u00ff", u"B"},
        Id3Case{"v24_unsync_frame", [] {
                  Buf b;
                  // Frame flag 0x02 marks only this frame as unsynchronised, so only its body goes
                  // through Unsync. The reader must remove the inserted zeros to get ÿÿx back.
                  Put(b, Id3Frame("TIT2", Unsync(Text(0, {0xFF, 0xFF, 'x'})), 4, 0x02));
                  Put(b, Id3Frame("TPE1", Text(0, {'A'}), 4));
                  return Id3Tag(4, 0, b);
                }(),
                u"\u00ff\u00ffx", u"A", u""},
        Id3Case{"v23_extended_header", [] {
                  Buf b;
                  // A v2.3 extended header: a size of 6 that counts the bytes after it, then six
                  // zero bytes. Tag flag 0x40 tells the reader to skip it before the frames.
                  Be32(b, 6), Put(b, Buf(6, 0));
                  Put(b, Frames3(Text(0, {'T'}), Text(0, {'A'}), Text(0, {'L'}), 3));
                  return Id3Tag(3, 0x40, b);
                }(),
                u"T", u"A", u"L"},
        Id3Case{"v24_extended_header_and_data_length", [] {
                  Buf b;
                  // In v2.4 the extended header size is sync-safe and counts the whole header: 4
                  // size bytes, a flag-byte count of 1 and one flag byte, 6 in all.
                  SyncSafe(b, 6), b.push_back(1), b.push_back(0);
                  // Frame flag 0x01 says a four-byte data length comes first; here it is 2, the
                  // size of the text body that follows.
                  Buf t{0, 0, 0, 2};
                  Put(t, Text(0, {'T'}));
                  Put(b, Id3Frame("TIT2", t, 4, 0x01));
                  Put(b, Id3Frame("TPE1", Text(0, {'A'}), 4));
                  return Id3Tag(4, 0x40, b);
                }(),
                u"T", u"A", u""},
        Id3Case{"v24_plain_frame_size", [] {
                  Buf big(200, 'x');
                  Buf b;
                  Put(b, "TIT2");
                  // The frame size 201 is written as a plain big-endian number. Its low byte has
                  // the high bit set, so it cannot be sync-safe, and the reader must take it as
                  // plain to get all 200 characters.
                  Be32(b, uint32_t(big.size() + 1));  // 0xC9: not a sync-safe byte
                  // Two zero flag bytes end the frame header. The zero after them is the Latin-1
                  // encoding byte, counted in the 201.
                  b.push_back(0), b.push_back(0);
                  b.push_back(0);
                  Put(b, big);
                  Put(b, Id3Frame("TPE1", Text(0, {'A'}), 4));
                  return Id3Tag(4, 0, b);
                }(),
                std::u16string(200, u'x'), u"A", u""},
        Id3Case{"unknown_and_compressed_frames_skipped", [] {
                  Buf b;
                  // The APIC frame is passed over. Flag 0x80 marks the next TIT2 as compressed, so
                  // it is skipped and the plain TIT2 after it gives the title.
                  Put(b, Id3Frame("APIC", Buf(300, 0xFF), 3));
                  Put(b, Id3Frame("TIT2", Text(0, {'Z'}), 3, 0x80));
                  Put(b, Id3Frame("TIT2", Text(0, {'T'}), 3));
                  Put(b, Id3Frame("TIT2", Text(0, {'U'}), 3));  // the first one counts
                  return Id3Tag(3, 0, b);
                }(),
                u"T", u"", u""},
        Id3Case{"bad_encoding_and_empty_frames",
                Id3Tag(3, 0, Frames3(Text(7, {'x'}), {}, Text(0, {}), 3)), u"", u"", u""},
        Id3Case{"lone_surrogates_and_bad_utf8",
                Id3Tag(4, 0, Frames3(Text(1, {0xFF, 0xFE, 0x00, 0xD8, 'a', 0}),
                                     Text(3, {'a', 0xC3, 'b', 0xF0, 0x9F, 0x8E, 0xB5}), {}, 4)),
                u"\ufffda", u"a\ufffdb\U0001F3B5", u""}),
    [](const testing::TestParamInfo<Id3Case>& i) { return std::string(i.param.name); });

// Reads every prefix of one v2.3 tag. From ten bytes the header is present and the read succeeds,
// though the declared size runs past the data. The title frame is 10 header bytes plus 2 of body,
// so it is whole from 22 bytes. The artist frame ends at 10 + 12 + 10 + 4 = 36; before that the
// artist must stay empty, never partly read.
TEST(Id3v2, CutShortKeepsTheCompleteFrames) {
  const Buf tag =
      Id3Tag(3, 0, Frames3(Text(0, {'T'}), Text(0, {'A', 'r', 't'}), Text(0, {'L'}), 3));
  for (size_t cut = 0; cut < tag.size(); ++cut) {
    TagSet t;
    const bool ok = ReadId3v2(Bytes(tag).first(cut), t);
    EXPECT_EQ(ok, cut >= 10) << cut;
    if (cut >= 10 + 10 + 2) {
      EXPECT_EQ(t.title, u"T") << cut;
    }
    if (cut < 10 + 12 + 10 + 4) {
      EXPECT_EQ(t.artist, u"") << cut;
    }
  }
}

TEST(Id3v2, HeaderChecks) {
  TagSet t;
  // Sync-safe size: 0x7F 0x7F in the last two bytes is 127·128 + 127 = 0x3FFF, plus the 10-byte
  // header.
  EXPECT_EQ(Id3v2TagSize(Buf{'I', 'D', '3', 3, 0, 0, 0, 0, 0x7F, 0x7F}), 10u + 0x3FFFu);
  // Flag 0x10 in v2.4 adds a 10-byte footer: 10 + 5 + 10 = 25.
  EXPECT_EQ(Id3v2TagSize(Buf{'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5}), 25u);
  EXPECT_EQ(Id3v2TagSize(Buf{'I', 'D', '3', 3, 0, 0, 0, 0, 0x80, 0}), 0u);  // not sync-safe
  // A size of 0 means the header was refused. These cases cover an unknown major version 5, all
  // flag bits set, and a header shorter than ten bytes.
  EXPECT_EQ(Id3v2TagSize(Buf{'I', 'D', '3', 5, 0, 0, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(Id3v2TagSize(Buf{'I', 'D', '3', 3, 0xFF, 0, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(Id3v2TagSize(Buf{'I', 'D', '3', 3, 0, 0, 0, 0}), 0u);
  EXPECT_FALSE(ReadId3v2(Buf{'T', 'A', 'G'}, t));
  // A huge declared size on a small tag reads only what is there.
  Buf lie = Id3Tag(3, 0, Frames3(Text(0, {'T'}), {}, {}, 3));
  // Byte 6 is the first of the four size bytes. 0x7F there declares far more than the buffer
  // holds.
  lie[6] = 0x7F;
  EXPECT_TRUE(ReadId3v2(lie, t));
  EXPECT_EQ(t.title, u"T");
}

// The 128-byte tag at the end of the file. Trailing blanks are trimmed, a full 30-character field
// is kept whole, and a zero ends a field along with the junk after it. The byte 0xE9 reads as
// Latin-1 é.
TEST(Id3v1, ReadAndTrim) {
  Buf file = Mp3Frames(1);
  Put(file, Id3v1("Title   ", std::string(30, 'A'), std::string("Al\xe9um\0junk", 10)));
  TagSet t;
  ASSERT_TRUE(HasId3v1(file));
  ASSERT_TRUE(ReadId3v1(file, t));
  EXPECT_EQ(t.title, u"Title");
  EXPECT_EQ(t.artist, std::u16string(30, u'A'));
  EXPECT_EQ(t.album, u"Al\u00e9um");
  // 127 bytes are one short of a tag.
  EXPECT_FALSE(HasId3v1(Buf(127, 'T')));
  EXPECT_FALSE(ReadId3v1(Mp3Frames(1), t));
}

// The body starts with the INFO form type. Unknown chunks such as ICMT are passed over, and a zero
// ends a value. A body too short for the form type, or of another type, is refused.
TEST(RiffInfo, ReadsTheThreeFieldsAndSurvivesLies) {
  Buf body;
  Put(body, "INFO");
  Put(body, Chunk("ICMT", Buf{'c'}));
  Put(body, Chunk("INAM", Buf{'N', 0}));
  Put(body, Chunk("IART", Buf{'A', 'r'}, 0x7FFFFFFF));  // runs past the list
  TagSet t;
  ASSERT_TRUE(ReadRiffInfo(body, t));
  EXPECT_EQ(t.title, u"N");
  EXPECT_EQ(t.artist, u"Ar");
  EXPECT_FALSE(ReadRiffInfo(Buf{'I', 'N'}, t));
  EXPECT_FALSE(ReadRiffInfo(Buf{'a', 'd', 't', 'l'}, t));
}

// ReadFileTags gets the bytes it has and the file's full size. A field comes from ID3v1 only where
// ID3v2 left it empty, so the old title is not used.
TEST(FileTags, Id3v2FirstThenId3v1) {
  Buf file = Id3Tag(3, 0, Id3Frame("TIT2", Text(0, {'N', 'e', 'w'}), 3));
  Put(file, Mp3Frames(2));
  Put(file, Id3v1("Old", "Artist", ""));
  const TagSet t = ReadFileTags(file, file.size());
  EXPECT_EQ(t.title, u"New");
  EXPECT_EQ(t.artist, u"Artist");
  EXPECT_EQ(t.album, u"");
  // Only the start of the file: the ID3v1 tag is not there to read.
  const TagSet head = ReadFileTags(Bytes(file).first(200), file.size());
  EXPECT_EQ(head.title, u"New");
  EXPECT_EQ(head.artist, u"");

  Buf list;
  Put(list, "INFO");
  Put(list, Chunk("IPRD", Buf{'P'}));
  // In a WAV file the title comes from the id3 chunk and the album from the INFO list's IPRD.
  const Buf wav =
      Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", Buf(8, 0)), Chunk("LIST", list),
            Chunk("id3 ", Id3Tag(3, 0, Id3Frame("TIT2", Text(0, {'W'}), 3)))});
  const TagSet w = ReadFileTags(wav, wav.size());
  EXPECT_EQ(w.title, u"W");
  EXPECT_EQ(w.album, u"P");
  // No bytes and a size of zero give an empty set.
  EXPECT_TRUE(ReadFileTags(Buf{}, 0).Empty());
}

}  // namespace
