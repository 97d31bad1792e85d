/*
 * Checks the bassdsp WAV, RF64 and AIFF/AIFC header parser and its sample converters against files
 * built in memory by the fixture helpers. Each parse case builds a byte buffer, runs ParsePcmFile
 * (or ParseWav with a separate file size) and compares the PcmFileInfo it fills: the format, the
 * byte range of the samples and the text tags. Conversion cases pass that byte range and format to
 * ToStereoFloat, or floats to FloatToInt16, and check the values produced. Refusal cases fix which
 * ParseError each malformed or unsupported header gives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/bass/dsp/Pcm.h"
#include "tests/bassdsp/Fixtures.h"

using namespace bassdsp;
using namespace fixtures;

namespace {

// Passes the buffer's own size as the file size, so every case using this helper treats the buffer
// as the whole file; only PrefixWithRealSize calls ParseWav with a larger size.
ParseError Parse(const Buf& b, PcmFileInfo& info) {
  return ParsePcmFile(b, b.size(), info);
}

// One parameterised WAV case: the fmt fields to write, the SampleKind the parser must report, and
// the first frame's expected floats; for mono both are the same value, because ToStereoFloat puts
// the single sample on both sides.
struct WavCase {
  const char* name;
  uint16_t tag, channels, bits;
  uint32_t rate;
  SampleKind kind;
  Buf firstFrame;     // bytes of the first frame
  float left, right;  // what it converts to
};

class WavFormats : public testing::TestWithParam<WavCase> {};

TEST_P(WavFormats, ParsesAndConverts) {
  const WavCase& c = GetParam();
  Buf data = c.firstFrame;
  data.resize(c.firstFrame.size() * 5, 0);  // four frames of zero (of the format's own zero)
  const Buf file = Wav(c.tag, c.channels, c.rate, c.bits, data);
  PcmFileInfo info;
  ASSERT_EQ(Parse(file, info), ParseError::None);
  EXPECT_EQ(info.format.sampleRate, c.rate);
  EXPECT_EQ(info.format.channels, c.channels);
  EXPECT_EQ(info.format.kind, c.kind);
  // The expected offset of 44 is the 12-byte RIFF header, the 8-byte fmt header with a 16-byte
  // body, and the 8-byte data header.
  EXPECT_EQ(info.dataOffset, 44u);
  EXPECT_EQ(info.dataLength, data.size());
  // data holds five frames of firstFrame's size, so Frames() must come out as 5.
  EXPECT_EQ(info.Frames(), 5u);

  // Seeded with 9 so any element the converter never writes shows up as a mismatch.
  float out[4] = {9, 9, 9, 9};
  const Bytes samples(file.data() + info.dataOffset, info.dataLength);
  // The last argument is a capacity in frames (out holds two stereo frames); the result is the
  // number converted, 2 of the 5 available.
  EXPECT_EQ(ToStereoFloat(samples, info.format, out, 2), 2u);
  EXPECT_FLOAT_EQ(out[0], c.left);
  EXPECT_FLOAT_EQ(out[1], c.right);
}

// Samples are little-endian: 8-bit is unsigned with 0x80 as zero (0xFF gives 127/128, 0x00 gives
// -1), while 16, 24 and 32-bit are signed with full scale at 2^(bits-1) (0x8000 gives -1, 0x4000
// gives 0.5); tag 3 marks IEEE floats. The f64 case's 4.f shows floats clip to ±4 rather than ±1.
INSTANTIATE_TEST_SUITE_P(
    Pcm, WavFormats,
    testing::Values(
        WavCase{"u8_mono", 1, 1, 8, 8000, SampleKind::UInt8, {0xFF}, 127 / 128.f, 127 / 128.f},
        WavCase{"u8_stereo", 1, 2, 8, 11025, SampleKind::UInt8, {0x00, 0x80}, -1.f, 0.f},
        WavCase{"s16_mono", 1, 1, 16, 22050, SampleKind::Int16, {0x00, 0x80}, -1.f, -1.f},
        WavCase{"s16_stereo",
                1,
                2,
                16,
                44100,
                SampleKind::Int16,
                {0x00, 0x40, 0x00, 0xC0},
                0.5f,
                -0.5f},
        WavCase{"s24_stereo",
                1,
                2,
                24,
                48000,
                SampleKind::Int24,
                {0x00, 0x00, 0x80, 0x00, 0x00, 0x40},
                -1.f,
                0.5f},
        WavCase{"s32_mono", 1, 1, 32, 96000, SampleKind::Int32, {0, 0, 0, 0xC0}, -0.5f, -0.5f},
        WavCase{"f32_stereo",
                3,
                2,
                32,
                44100,
                SampleKind::Float32,
                {0, 0, 0x80, 0x3E, 0, 0, 0x80, 0xBF},
                0.25f,
                -1.f},
        // -0.75, and 1e300, which is held to the float range's clip.
        WavCase{"f64_stereo",
                3,
                2,
                64,
                48000,
                SampleKind::Float64,
                {0, 0, 0, 0, 0, 0, 0xE8, 0xBF, 0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E},
                -0.75f,
                4.f}),
    [](const testing::TestParamInfo<WavCase>& i) { return std::string(i.param.name); });

// WAVE_FORMAT_EXTENSIBLE (tag 0xFFFE) takes its sample type from the sub-format in the extension
// rather than from the tag; 60 bytes of 24-bit stereo are 10 frames of 6 bytes.
TEST(Wav, ExtensibleFormatWithPcmSubFormat) {
  Buf fmt = FmtBody(0xFFFE, 2, 44100, 24);
  // Extension fields: cbSize 22, valid bits 24, channel mask 3 (front left and right), then the
  // first two bytes of the sub-format, 1 for integer PCM.
  Le16(fmt, 22), Le16(fmt, 24), Le32(fmt, 3), Le16(fmt, 1);
  // The remaining fourteen sub-format bytes, the same in every extensible case here.
  Put(fmt, Buf{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  const Buf file = Riff({Chunk("fmt ", fmt), Chunk("data", Buf(60, 0))});
  PcmFileInfo info;
  ASSERT_EQ(Parse(file, info), ParseError::None);
  EXPECT_EQ(info.format.kind, SampleKind::Int24);
  EXPECT_EQ(info.Frames(), 10u);

  // Only the sub-format code changes; with everything else valid, the parse gives Unsupported
  // rather than Damaged.
  fmt[24] = 2;  // ADPCM sub-format
  PcmFileInfo adpcm;
  EXPECT_EQ(Parse(Riff({Chunk("fmt ", fmt), Chunk("data", Buf(60, 0))}), adpcm),
            ParseError::Unsupported);
}

// WAVE_FORMAT_EXTENSIBLE with the float sub-format, 32 and 64 bits; and an RF64 file, whose
// "data" size stands in its "ds64" chunk.
TEST(Wav, ExtensibleFloatAndRf64) {
  // Sub-format code 3 marks IEEE float, and the kind then follows the bit count; bits/8 × 2 × 10
  // bytes (80 or 160) is 10 frames either way.
  for (uint16_t bits : {32, 64}) {
    Buf fmt = FmtBody(0xFFFE, 2, 44100, bits);
    Le16(fmt, 22), Le16(fmt, bits), Le32(fmt, 3), Le16(fmt, 3);
    Put(fmt,
        Buf{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    const Buf file = Riff({Chunk("fmt ", fmt), Chunk("data", Buf(bits / 8 * 2 * 10, 0))});
    PcmFileInfo info;
    ASSERT_EQ(Parse(file, info), ParseError::None) << bits;
    EXPECT_EQ(info.format.kind, bits == 32 ? SampleKind::Float32 : SampleKind::Float64);
    EXPECT_EQ(info.Frames(), 10u);
  }

  // The ds64 body holds the RIFF size, the data size and the sample count as 64-bit little-endian
  // values (low word, then high word), followed by a 32-bit table length.
  Buf ds64;
  Le32(ds64, 0), Le32(ds64, 0);   // RIFF size
  Le32(ds64, 40), Le32(ds64, 0);  // data size: 10 frames
  Le32(ds64, 10), Le32(ds64, 0);  // sample count
  Le32(ds64, 0);                  // no table
  Buf tail = Chunk("LIST", Buf{'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'T', 0});
  // The data header declares 0xFFFFFFFF, the RF64 value meaning the real size is in ds64; the
  // resize keeps the header and exactly the 40 sample bytes, so the LIST chunk follows directly.
  Buf data = Chunk("data", Buf(40, 1), 0xFFFFFFFFu);
  data.resize(8 + 40);
  // 40 bytes of 16-bit stereo are 10 frames, matching the ds64 sample count.
  Buf file = Riff({Chunk("ds64", ds64), Chunk("fmt ", FmtBody(1, 2, 44100, 16)), data, tail});
  // Only the first four bytes change, turning the RIFF id into RF64.
  std::copy_n("RF64", 4, file.begin());
  PcmFileInfo info;
  ASSERT_EQ(Parse(file, info), ParseError::None);
  // The length comes from the ds64 data size, 40, not from 0xFFFFFFFF cut down to the file, which
  // would also take in the LIST chunk.
  EXPECT_EQ(info.dataLength, 40u);
  EXPECT_EQ(info.tags.title, u"T");  // the chunk after the samples is found

  // In a RIFF file a ds64 chunk means nothing.
  std::copy_n("RIFF", 4, file.begin());
  // The same info is reused, so the empty title also shows that a parse does not keep a tag from
  // an earlier one; without ds64 the data size hides the LIST chunk from the walk.
  ASSERT_EQ(Parse(file, info), ParseError::None);
  EXPECT_EQ(info.tags.title, u"");
}

// One malformed file and the error the parser must give for it.
struct BadWav {
  const char* name;
  Buf file;
  ParseError want;
};

class WavRefused : public testing::TestWithParam<BadWav> {};

TEST_P(WavRefused, GivesItsError) {
  PcmFileInfo info;
  EXPECT_EQ(Parse(GetParam().file, info), GetParam().want);
}

// Wraps a given fmt body with a 16-byte data chunk, so only the fmt contents decide the outcome.
Buf WithFmt(const Buf& fmt) {
  return Riff({Chunk("fmt ", fmt), Chunk("data", Buf(16, 0))});
}

// The errors split as follows: NotRecognised when the RIFF/WAVE header itself is missing,
// Truncated when a required chunk is absent or too short, Unsupported for well-formed formats
// outside what the converter handles (other codecs, six channels, 12-bit or 64-bit integers,
// 16-bit floats, a 5 MHz rate), and Damaged for values that are zero or contradict each other.
INSTANTIATE_TEST_SUITE_P(
    Pcm, WavRefused,
    testing::Values(
        BadWav{"empty", {}, ParseError::NotRecognised},
        BadWav{"riff_only", Buf{'R', 'I', 'F', 'F'}, ParseError::NotRecognised},
        BadWav{"not_wave", Riff({}, "AVI "), ParseError::NotRecognised},
        BadWav{"no_chunks", Riff({}), ParseError::Truncated},
        BadWav{"no_data", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16))}), ParseError::Truncated},
        BadWav{"no_fmt", Riff({Chunk("data", Buf(8, 0))}), ParseError::Truncated},
        BadWav{"short_fmt", Riff({Chunk("fmt ", Buf(10, 1)), Chunk("data", Buf(8, 0))}),
               ParseError::Truncated},
        BadWav{"mp3_in_wav", WithFmt(FmtBody(0x55, 2, 44100, 0)), ParseError::Unsupported},
        BadWav{"six_channels", WithFmt(FmtBody(1, 6, 44100, 16)), ParseError::Unsupported},
        BadWav{"twelve_bits", WithFmt(FmtBody(1, 1, 44100, 12)), ParseError::Unsupported},
        BadWav{"float16", WithFmt(FmtBody(3, 1, 44100, 16)), ParseError::Unsupported},
        BadWav{"int64", WithFmt(FmtBody(1, 1, 44100, 64)), ParseError::Unsupported},
        BadWav{"zero_channels", WithFmt(FmtBody(1, 0, 44100, 16)), ParseError::Damaged},
        BadWav{"zero_rate", WithFmt(FmtBody(1, 2, 0, 16)), ParseError::Damaged},
        BadWav{"huge_rate", WithFmt(FmtBody(1, 2, 5000000, 16)), ParseError::Unsupported},
        BadWav{"block_align_lies",
               [] {
                 Buf f = FmtBody(1, 2, 44100, 16);
                 // Bytes 12–13 of a fmt body are the block align, which for 16-bit stereo must be
                 // 4; 7 contradicts channels × bits / 8.
                 f[12] = 7;
                 return WithFmt(f);
               }(),
               ParseError::Damaged}),
    [](const testing::TestParamInfo<BadWav>& i) { return std::string(i.param.name); });

// Each declared size is larger than what follows, so the parse must cut the length to the bytes
// really present and then round down to 4-byte frames.
TEST(Wav, DataSizeThatLiesIsClampedToTheFileInWholeFrames) {
  for (uint32_t lie : {0xFFFFFFFFu, 1000000u, 0x7FFFFFFFu}) {
    Buf file =
        Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", Buf(4 * 10 + 3, 0), lie)});
    PcmFileInfo info;
    ASSERT_EQ(Parse(file, info), ParseError::None) << lie;
    EXPECT_EQ(info.dataOffset, 44u);
    // 43 bytes of samples plus the pad byte are in the file: 11 whole frames.
    EXPECT_EQ(info.dataLength, 44u) << lie;
  }
}

// Cuts the file at every length from 0 to full size. Any error is accepted, but a successful parse
// must report a sample range that lies inside the cut and holds a whole number of 4-byte frames.
TEST(Wav, EveryTruncationIsSafeAndNeverReachesPastTheEnd) {
  Buf info;
  Put(info, "INFO");
  Put(info, Chunk("INAM", Buf{'S', 'o', 'n', 'g', 0}));
  const Buf file = Riff(
      {Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("LIST", info), Chunk("data", Buf(400, 1))});
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    const Buf part(file.begin(), file.begin() + cut);
    PcmFileInfo out;
    const ParseError e = Parse(part, out);
    if (e == ParseError::None) {
      EXPECT_LE(out.dataOffset + out.dataLength, cut);
      EXPECT_EQ(out.dataLength % 4, 0u);
    }
  }
}

// ParseWav gets only the first 100 bytes but the real file size, so the declared 4000-byte length
// is kept: the file, not the buffer, is long enough to hold it.
TEST(Wav, PrefixWithRealSizeKeepsTheDeclaredLength) {
  const Buf file = Wav(1, 2, 44100, 16, Buf(4000, 0));
  PcmFileInfo info;
  const Buf head(file.begin(), file.begin() + 100);
  ASSERT_EQ(ParseWav(head, file.size(), info), ParseError::None);
  EXPECT_EQ(info.dataLength, 4000u);
}

// junk and data both have odd sizes (3 and 5), so the walker must skip a pad byte after each to
// land on fmt and on LIST.
TEST(Wav, ChunksAfterTheSamplesAndOddSizesAreWalked) {
  Buf list;
  Put(list, "INFO");
  Put(list, Chunk("INAM", Buf{'T', 'i', 't', 'l', 'e', 0}));
  Put(list, Chunk("IART", Buf{'A', 'r', 't', 0xE9, 0}));        // Latin-1 é
  Put(list, Chunk("IPRD", Buf{'A', 'l', 'b', 0xC3, 0xA9, 0}));  // UTF-8 é
  const Buf file = Riff({Chunk("junk", Buf(3, 0)), Chunk("fmt ", FmtBody(1, 1, 8000, 8)),
                         Chunk("data", Buf(5, 0x80)), Chunk("LIST", list)});
  PcmFileInfo info;
  ASSERT_EQ(Parse(file, info), ParseError::None);
  // 12 for the RIFF header, 12 for junk (8 + 3 + pad), 8 + 16 for fmt and 8 for the data header:
  // 56.
  EXPECT_EQ(info.dataOffset, 12u + 12u + 8u + 16u + 8u);
  // The length leaves out the pad byte that follows the odd-sized data.
  EXPECT_EQ(info.dataLength, 5u);
  EXPECT_EQ(info.tags.title, u"Title");
  // INAM, IART and IPRD fill title, artist and album; each field is decoded as UTF-8 where its
  // bytes are valid UTF-8 and as Latin-1 otherwise.
  EXPECT_EQ(info.tags.artist, u"Art\u00e9");
  EXPECT_EQ(info.tags.album, u"Alb\u00e9");
}

// The LIST chunk declares 15 bytes and holds exactly 15, so the data chunk after it starts at an
// odd offset instead of the padded even one, and the parse must still find it there.
TEST(Wav, OddChunkWithoutItsPadByte) {
  Buf list;
  Put(list, "INFO");
  Put(list, "INAM");
  Le32(list, 3);
  Put(list, "Abc");  // 15 bytes: the list is odd-sized
  Buf listChunk = Chunk("LIST", list);
  listChunk.pop_back();  // the writer left out the pad byte
  const Buf file =
      Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16)), listChunk, Chunk("data", Buf(40, 0))});
  PcmFileInfo info;
  ASSERT_EQ(Parse(file, info), ParseError::None);
  EXPECT_EQ(info.tags.title, u"Abc");
  EXPECT_EQ(info.dataOffset, file.size() - 40);
  EXPECT_EQ(info.dataLength, 40u);
}

// AIFF samples are big-endian and signed, so 8-bit 0x80 gives -1, unlike WAV's unsigned bytes;
// 12-bit samples sit in 16-bit containers and report Int16. "sowt" stores 16-bit samples
// little-endian, and "fl32" is a big-endian float.
TEST(Aiff, FormatsAndRates) {
  struct Case {
    const char* form;
    const char* compression;
    uint16_t channels, bits;
    uint32_t rate;
    Buf frame;
    SampleKind kind;
    float left, right;
  } cases[] = {
      {"AIFF", "", 2, 16, 44100, {0x40, 0x00, 0xC0, 0x00}, SampleKind::Int16, 0.5f, -0.5f},
      {"AIFF", "", 1, 8, 22050, {0x80}, SampleKind::Int8, -1.f, -1.f},
      {"AIFF", "", 1, 12, 8000, {0x40, 0x00}, SampleKind::Int16, 0.5f, 0.5f},
      {"AIFF", "", 2, 24, 48000, {0x80, 0, 0, 0x40, 0, 0}, SampleKind::Int24, -1.f, 0.5f},
      {"AIFC", "NONE", 1, 32, 96000, {0xC0, 0, 0, 0}, SampleKind::Int32, -0.5f, -0.5f},
      {"AIFC", "sowt", 2, 16, 32000, {0x00, 0x40, 0x00, 0xC0}, SampleKind::Int16, 0.5f, -0.5f},
      {"AIFC", "fl32", 1, 32, 44100, {0x3E, 0x80, 0, 0}, SampleKind::Float32, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + c.compression + std::to_string(c.bits));
    Buf samples = c.frame;
    // Three frames, the given one followed by two of zero bytes, matching the frame count 3
    // written into COMM.
    samples.resize(c.frame.size() * 3, 0);
    const Buf file = Form(
        c.form, {Chunk("COMM", CommBody(c.channels, 3, c.bits, c.rate, c.compression), 0, true),
                 Chunk("SSND", SsndBody(samples, 4), 0, true)});
    PcmFileInfo info;
    ASSERT_EQ(Parse(file, info), ParseError::None);
    EXPECT_EQ(info.format.sampleRate, c.rate);
    EXPECT_EQ(info.format.kind, c.kind);
    EXPECT_EQ(info.Frames(), 3u);
    float out[2];
    // Capacity of one frame, so only the first frame is converted.
    ASSERT_EQ(
        ToStereoFloat(Bytes(file.data() + info.dataOffset, info.dataLength), info.format, out, 1),
        1u);
    EXPECT_FLOAT_EQ(out[0], c.left);
    EXPECT_FLOAT_EQ(out[1], c.right);
  }
}

// NAME and AUTH fill title and artist; AUTH's odd size of 3 also means a pad byte must be skipped
// to reach COMM. The 40 sample bytes of 16-bit stereo give the 10 frames checked at the end.
TEST(Aiff, TagsAndLyingSizes) {
  const Buf file = Form("AIFF", {Chunk("NAME", Buf{'N', 'a', 'm', 'e'}, 0, true),
                                 Chunk("AUTH", Buf{'W', 'h', 'o'}, 0, true),
                                 Chunk("COMM", CommBody(2, 1000, 16, 44100), 0, true),
                                 Chunk("SSND", SsndBody(Buf(40, 0)), 0xFFFFFF00u, true)});
  PcmFileInfo info;
  ASSERT_EQ(Parse(file, info), ParseError::None);
  EXPECT_EQ(info.tags.title, u"Name");
  EXPECT_EQ(info.tags.artist, u"Who");
  EXPECT_EQ(info.Frames(), 10u);  // neither the frame count nor the chunk size is believed
}

// The first pair is valid UTF-8 and decodes as such; in the second, the lone 0xE9 and the trailing
// 0xC3 are not valid UTF-8, so each of those fields is read byte for byte as Latin-1.
TEST(Aiff, NameAndAuthorInUtf8OrLatin1) {
  const struct {
    Buf name, author;
    std::u16string title, artist;
  } cases[] = {
      {{'C', 'a', 'f', 0xC3, 0xA9},
       {0xE4, 0xB9, 0x90, 0xE6, 0x9B, 0xB2},
       u"Caf\u00e9",
       u"\u4e50\u66f2"},
      {{'C', 'a', 'f', 0xE9}, {'A', 0xC3}, u"Caf\u00e9", u"A\u00c3"},
  };
  for (const auto& c : cases) {
    const Buf file = Form("AIFF", {Chunk("NAME", c.name, 0, true), Chunk("AUTH", c.author, 0, true),
                                   Chunk("COMM", CommBody(2, 10, 16, 44100), 0, true),
                                   Chunk("SSND", SsndBody(Buf(40, 0)), 0, true)});
    PcmFileInfo info;
    ASSERT_EQ(Parse(file, info), ParseError::None);
    EXPECT_EQ(info.tags.title, c.title);
    EXPECT_EQ(info.tags.artist, c.artist);
  }
}

// The SSND body holds only its two header words. Its offset of 36, plus those 8 bytes, reaches the
// declared chunk size of 44, which lies beyond the file. Since that offset is still inside the
// chunk, the parse succeeds with an empty range at the file's end, unlike the offset past the
// chunk that Refusals rejects.
TEST(Aiff, SampleOffsetPastTheEndGivesAnEmptyRangeInsideTheFile) {
  Buf ssnd;
  Be32(ssnd, 36), Be32(ssnd, 0);
  const Buf file = Form(
      "AIFF", {Chunk("COMM", CommBody(1, 4, 16, 44100), 0, true), Chunk("SSND", ssnd, 44, true)});
  PcmFileInfo info;
  ASSERT_EQ(Parse(file, info), ParseError::None);
  EXPECT_EQ(info.dataOffset, file.size());
  EXPECT_EQ(info.dataLength, 0u);
}

// A missing COMM or SSND gives Truncated, four channels and the ima4 codec give Unsupported, and a
// zero rate, 40-bit samples or a sample offset past the chunk give Damaged. Unlike WAV, an
// out-of-range bit count here is Damaged rather than Unsupported.
TEST(Aiff, Refusals) {
  auto comm = [](uint16_t ch, uint16_t bits, uint32_t rate, const std::string& comp = "") {
    return Chunk("COMM", CommBody(ch, 1, bits, rate, comp), 0, true);
  };
  const Buf ssnd = Chunk("SSND", SsndBody(Buf(8, 0)), 0, true);
  PcmFileInfo info;
  EXPECT_EQ(Parse(Form("AIFF", {ssnd}), info), ParseError::Truncated);
  EXPECT_EQ(Parse(Form("AIFF", {comm(2, 16, 44100)}), info), ParseError::Truncated);
  EXPECT_EQ(Parse(Form("AIFF", {comm(4, 16, 44100), ssnd}), info), ParseError::Unsupported);
  EXPECT_EQ(Parse(Form("AIFF", {comm(2, 16, 0), ssnd}), info), ParseError::Damaged);
  EXPECT_EQ(Parse(Form("AIFF", {comm(2, 40, 44100), ssnd}), info), ParseError::Damaged);
  EXPECT_EQ(Parse(Form("AIFC", {comm(2, 16, 44100, "ima4"), ssnd}), info), ParseError::Unsupported);
  // The big-endian offset 0x00000100 is 256, far past the chunk's 8 bytes.
  EXPECT_EQ(
      Parse(Form("AIFF", {comm(2, 16, 44100), Chunk("SSND", Buf{0, 0, 1, 0, 0, 0, 0, 0}, 0, true)}),
            info),
      ParseError::Damaged);  // sample offset beyond the chunk
  // A FORM whose type is neither AIFF nor AIFC is not recognised at all.
  EXPECT_EQ(Parse(Form("8SVX", {}), info), ParseError::NotRecognised);
}

// 16 bytes of Float32 stereo are two frames, so a capacity of 10 still gives 2; NaN becomes 0, and
// infinities and huge values clip to ±4.
TEST(Convert, NonFiniteFloatsAndClamping) {
  const float in[4] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(), -1e30f, 0.5f};
  Buf bytes(sizeof in);
  std::memcpy(bytes.data(), in, sizeof in);
  PcmFormat fmt{44100, 2, SampleKind::Float32, false};
  float out[4];
  ASSERT_EQ(ToStereoFloat(bytes, fmt, out, 10), 2u);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 4.0f);
  EXPECT_EQ(out[2], -4.0f);
  EXPECT_EQ(out[3], 0.5f);

  const float f[6] = {1.5f, -1.5f, 0.5f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 0.99999f};
  int16_t s[6];
  // Values are scaled by 32768, rounded and saturated: 0.5 gives 16384 and -0.25 gives -8192,
  // while 0.99999 gives 32767.67, which rounds to 32768 and saturates to 32767.
  FloatToInt16(f, 6, s);
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32768);
  EXPECT_EQ(s[2], 16384);
  EXPECT_EQ(s[3], -8192);
  EXPECT_EQ(s[4], 0);
  EXPECT_EQ(s[5], 32767);
}

// Halfway values round to even (0.5→0, 1.5→2, -2.5→-2, 32766.5→32766), results saturate to the
// int16 range, and NaN gives 0.
TEST(Convert, ToInt16GivesTheSameSampleWhereverItStands) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in;
    int16_t want;
  } cases[] = {
      {0.0f, 0},
      {0.5f / 32768, 0},  // ties round to even
      {1.5f / 32768, 2},
      {-2.5f / 32768, -2},
      {32766.5f / 32768, 32766},
      {32766.75f / 32768, 32767},
      {1.0f, 32767},
      {-1.0f, -32768},
      {-1.5f, -32768},
      {inf, 32767},
      {-inf, -32768},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-0.25f, -8192},
  };
  for (const auto& c : cases) {
    // Nine in a row: a block of eight for the vector path where there is one, then the tail.
    const std::vector<float> in(9, c.in);
    // Seeded with 1, which matches no expected value, so an element left unwritten always fails.
    std::vector<int16_t> out(9, 1);
    FloatToInt16(in.data(), in.size(), out.data());
    EXPECT_EQ(out, std::vector<int16_t>(9, c.want)) << c.in;
  }
}

// Int24 stereo frames are 6 bytes, so 23 bytes hold 3 whole frames plus 5 leftover bytes that are
// never read. The result is the smaller of that count and the capacity, and a zero channel count
// gives 0.
TEST(Convert, PartialFramesAreLeftAlone) {
  PcmFormat fmt{44100, 2, SampleKind::Int24, false};
  const Buf bytes(6 * 3 + 5, 0);
  float out[8];
  EXPECT_EQ(ToStereoFloat(bytes, fmt, out, 4), 3u);
  EXPECT_EQ(ToStereoFloat(bytes, fmt, out, 1), 1u);
  PcmFormat bad{44100, 0, SampleKind::Int16, false};
  EXPECT_EQ(ToStereoFloat(bytes, bad, out, 4), 0u);
}

}  // namespace
