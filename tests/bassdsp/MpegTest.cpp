/*
 * Tests the MPEG audio code of bassdsp against byte images built with the fixtures, comparing each
 * result with values worked out by hand. Single headers are decoded through a table of
 * parameterised cases. Frame search is checked to accept a sync word only when another header
 * follows it. Stream probing is checked for ID3v2 skipping, frame counts from Xing, Info and VBRI,
 * LAME gapless fields, ID3v1 exclusion, short prefixes and garbage. The frame splitter is fed the
 * same stream in blocks of different sizes and must give the same frames, keep to a given format
 * and discard garbage rather than store it.
 */
#include <gtest/gtest.h>

#include "platform/bass/dsp/Mpeg.h"
#include "tests/bassdsp/Fixtures.h"

using namespace bassdsp;
using namespace fixtures;

namespace {

// For invalid cases only the name, the bytes and `valid` are given, so the other fields are zero.
// The expected version is written as 10, 20 or 25 for MPEG-1, 2 and 2.5.
struct HeaderCase {
  const char* name;
  Buf bytes;
  bool valid;
  uint8_t version, layer;
  uint32_t rate, bitrate, frameBytes, samples;
};

class MpegHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(MpegHeaders, Parse) {
  const HeaderCase& c = GetParam();
  MpegHeader h;
  // ASSERT stops the case when the verdict differs, so the fields are only read after a matching
  // parse. MpegFrameLength must return 0 for every invalid header.
  ASSERT_EQ(ParseMpegHeader(c.bytes.data(), h), c.valid);
  EXPECT_EQ(MpegFrameLength(c.bytes.data()), c.valid ? c.frameBytes : 0u);
  if (!c.valid) return;
  EXPECT_EQ(h.version, c.version);
  EXPECT_EQ(h.layer, c.layer);
  EXPECT_EQ(h.sampleRate, c.rate);
  EXPECT_EQ(h.bitrateKbps, c.bitrate);
  EXPECT_EQ(h.frameBytes, c.frameBytes);
  EXPECT_EQ(h.samplesPerFrame, c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Mpeg, MpegHeaders,
    testing::Values(HeaderCase{"m1_l3_128k_44k", MpegHeaderBytes(3, 1, 9, 0, false), true, 10, 3,
                               44100, 128, 417, 1152},
                    HeaderCase{"m1_l3_padded", MpegHeaderBytes(3, 1, 9, 0, true), true, 10, 3,
                               44100, 128, 418, 1152},
                    HeaderCase{"m1_l3_320k_32k", MpegHeaderBytes(3, 1, 14, 2, false), true, 10, 3,
                               32000, 320, 1440, 1152},
                    HeaderCase{"m1_l2_192k_48k", MpegHeaderBytes(3, 2, 10, 1, false), true, 10, 2,
                               48000, 192, 576, 1152},
                    HeaderCase{"m1_l1_32k_44k", MpegHeaderBytes(3, 3, 1, 0, true), true, 10, 1,
                               44100, 32, 36, 384},
                    HeaderCase{"m2_l3_64k_22k", MpegHeaderBytes(2, 1, 8, 0, false), true, 20, 3,
                               22050, 64, 208, 576},
                    HeaderCase{"m2_l2_160k_16k", MpegHeaderBytes(2, 2, 14, 2, false), true, 20, 2,
                               16000, 160, 1440, 1152},
                    HeaderCase{"m25_l3_8k_8k", MpegHeaderBytes(0, 1, 1, 2, false), true, 25, 3,
                               8000, 8, 72, 576},
                    HeaderCase{"m25_l2_160k_8k", MpegHeaderBytes(0, 2, 14, 2, true), true, 25, 2,
                               8000, 160, 2881, 1152},
                    HeaderCase{"reserved_version", MpegHeaderBytes(1, 1, 9, 0, false), false},
                    HeaderCase{"reserved_layer", MpegHeaderBytes(3, 0, 9, 0, false), false},
                    HeaderCase{"free_format", MpegHeaderBytes(3, 1, 0, 0, false), false},
                    HeaderCase{"bad_bitrate", MpegHeaderBytes(3, 1, 15, 0, false), false},
                    HeaderCase{"bad_rate", MpegHeaderBytes(3, 1, 9, 3, false), false},
                    HeaderCase{"reserved_emphasis", MpegHeaderBytes(3, 1, 9, 0, false, 0, 2),
                               false},
                    HeaderCase{"no_sync", Buf{0xFF, 0x1B, 0x90, 0x00}, false},
                    HeaderCase{"zeros", Buf{0, 0, 0, 0}, false}),
    [](const testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST(MpegFind, SkipsGarbageAndLoneSyncWords) {
  Buf b(100, 0x11);
  // Offset 100 + 417 = 517 falls inside the 0x22 filler below, so this header is never confirmed.
  Put(b, MpegHeaderBytes(3, 1, 9, 0, false));  // a lone header: nothing follows it at 417
  b.resize(300, 0x22);
  const size_t first = b.size();
  Put(b, Mp3Frames(3));
  MpegHeader h;
  EXPECT_EQ(FindMpegFrame(b, 0, &h), first);
  EXPECT_EQ(h.frameBytes, 417u);
  // Starting one byte into the first frame finds the second frame, which the third one confirms.
  EXPECT_EQ(FindMpegFrame(b, first + 1), first + 417);
  // The last frame has nothing after it to confirm it.
  EXPECT_EQ(FindMpegFrame(b, first + 418), kNoFrame);
  // The last argument accepts a header that nothing follows, which finds the third frame at 300 +
  // 2 * 417.
  EXPECT_EQ(FindMpegFrame(b, first + 418, nullptr, true), first + 834);
  EXPECT_EQ(FindMpegFrame(Buf{}, 0), kNoFrame);
  // Empty input and a start offset past the end both yield kNoFrame rather than an error.
  EXPECT_EQ(FindMpegFrame(b, b.size() + 10), kNoFrame);
}

// Puts the tag at offset 36, after the 4-byte header and 32 zero bytes, followed by flags 0x0F,
// the frame count and a byte count of 123456. The frame is then zero-filled to its full 417 bytes.
Buf XingFrame(const char* tag, uint32_t frames) {
  Buf f = MpegHeaderBytes(3, 1, 9, 0, false);
  f.resize(4 + 32, 0);
  Put(f, tag);
  Be32(f, 0x0F);
  Be32(f, frames);
  Be32(f, 123456);
  f.resize(417, 0);
  return f;
}

TEST(MpegProbe, Id3v2WithFooterIsSkipped) {
  // Flags 0x10 announce a footer. The tag's size covers only body and padding, so the probe has to
  // add the 10-byte footer appended below to find the audio.
  Buf tag = Id3Tag(4, 0x10, Id3Frame("TIT2", Buf{0, 'X'}, 4), 20);
  Put(tag, "3DI");
  tag.resize(tag.size() + 7, 0);  // footer
  Buf file = tag;
  Put(file, Mp3Frames(10));
  MpegStreamInfo info;
  ASSERT_EQ(ProbeMpeg(file, file.size(), false, info), ParseError::None);
  EXPECT_EQ(info.firstFrame, tag.size());
  EXPECT_EQ(info.audioStart, tag.size());
  // Without a Xing-type frame the count comes from the 10 frames in the data, and it is marked as
  // not known exactly.
  EXPECT_FALSE(info.frameCountKnown);
  EXPECT_EQ(info.frames, 10u);
  EXPECT_NEAR(info.Seconds(), 10 * 1152 / 44100.0, 1e-9);
}

TEST(MpegProbe, XingInfoAndVbriGiveTheFrameCount) {
  for (const char* tag : {"Xing", "Info"}) {
    Buf file = XingFrame(tag, 1000);
    Put(file, Mp3Frames(4));
    MpegStreamInfo info;
    ASSERT_EQ(ProbeMpeg(file, file.size(), false, info), ParseError::None) << tag;
    EXPECT_EQ(info.firstFrame, 0u);
    // The tag frame itself is not audio, so audio starts one frame in while firstFrame stays at 0.
    // Only the "Xing" tag marks the stream as variable bitrate.
    EXPECT_EQ(info.audioStart, 417u);
    EXPECT_TRUE(info.frameCountKnown);
    EXPECT_EQ(info.vbr, std::string(tag) == "Xing");
    EXPECT_EQ(info.frames, 1000u);
    EXPECT_NEAR(info.Seconds(), 1000 * 1152 / 44100.0, 1e-9);
  }
  Buf vbri = MpegHeaderBytes(3, 1, 9, 0, false);
  vbri.resize(36, 0);
  Put(vbri, "VBRI");
  // After "VBRI" at offset 36 come a version of 1, a delay of 0, a quality of 75, a byte count of
  // 99999 and a frame count of 777; the probe is expected to take the frame count.
  Be16(vbri, 1), Be16(vbri, 0), Be16(vbri, 75), Be32(vbri, 99999), Be32(vbri, 777);
  vbri.resize(417, 0);
  Put(vbri, Mp3Frames(4));
  MpegStreamInfo info;
  ASSERT_EQ(ProbeMpeg(vbri, vbri.size(), false, info), ParseError::None);
  EXPECT_EQ(info.frames, 777u);
  EXPECT_TRUE(info.vbr);
  EXPECT_EQ(info.audioStart, 417u);
}

// An Info frame with lame's extension after the four Xing fields, and frames after it.
Buf LameFile(const std::string& encoder, uint32_t frames, uint32_t delay, uint32_t padding,
             int layerBits = 1) {
  // Index 9 in layer III and index 8 in layer II both mean 128 kbit/s, so frames of either layer
  // are 417 bytes.
  const int rate = layerBits == 1 ? 9 : 8;  // 128 kbit/s: 417 bytes a frame
  Buf f = MpegHeaderBytes(3, layerBits, rate, 0, false);
  f.resize(4 + 32, 0);
  Put(f, "Info");
  Be32(f, 0x0F);
  Be32(f, frames);
  Be32(f, 123456);
  // Skips 100 bytes of table and 4 of quality, which puts the encoder string at offset 160.
  f.resize(f.size() + 100 + 4, 0);
  Put(f, encoder);
  f.resize(f.size() + 12, 0);
  // Delay and padding are 12 bits each, packed into three bytes: 576 and 1080 give 24 04 38.
  f.push_back(static_cast<uint8_t>(delay >> 4));
  f.push_back(static_cast<uint8_t>((delay & 15) << 4 | padding >> 8));
  f.push_back(static_cast<uint8_t>(padding & 0xff));
  f.resize(417, 0);
  for (int i = 0; i < 4; ++i) Put(f, MpegFrame(MpegHeaderBytes(3, layerBits, rate, 0, false), 417));
  return f;
}

TEST(MpegProbe, LameExtensionGivesDelayAndPaddingWhenTheyFit) {
  const struct {
    const char* name;
    Buf file;
    bool gapless;
    uint32_t delay, padding;
  } cases[] = {
      {"lame", LameFile("LAME3.100", 78, 576, 1080), true, 576, 1080},
      {"ffmpeg", LameFile("Lavf58.76", 78, 1105, 100), true, 1105, 100},
      {"nothing left", LameFile("LAME3.100", 2, 1152, 1152), false},
      {"more than the frames hold", LameFile("LAME3.100", 1, 4095, 4095), false},
      {"another encoder", LameFile("XING3.100", 78, 576, 1080), false},
      {"layer II", LameFile("LAME3.100", 78, 576, 1080, 2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MpegStreamInfo info;
    ASSERT_EQ(ProbeMpeg(c.file, c.file.size(), false, info), ParseError::None);
    EXPECT_EQ(info.gapless, c.gapless);
    EXPECT_EQ(info.encoderDelay, c.delay);
    EXPECT_EQ(info.encoderPadding, c.padding);
  }
}

TEST(MpegProbe, ConstantRateLengthExcludesId3v1) {
  Buf file = Mp3Frames(100);
  Put(file, Id3v1("t", "a", "b"));
  MpegStreamInfo info;
  // HasId3v1 tells the probe that the last 128 bytes are the tag and not frames.
  ASSERT_EQ(ProbeMpeg(file, file.size(), HasId3v1(file), info), ParseError::None);
  EXPECT_EQ(info.audioEnd, file.size() - 128);
  // 417-byte frames are 0.1 % shorter than the mean length of a padded stream.
  EXPECT_NEAR(double(info.frames), 100.0, 1.0);
}

TEST(MpegProbe, PrefixesAskForMoreAndGarbageIsRefused) {
  // The tag spans 10 + 5000 bytes before the first frame.
  Buf tag = Id3Tag(3, 0, Buf(5000, 0));
  Buf file = tag;
  Put(file, Mp3Frames(20));
  MpegStreamInfo info;
  // Inside the tag, and inside the first frames: more is needed.
  EXPECT_EQ(ProbeMpeg(Bytes(file).first(100), file.size(), false, info), ParseError::NeedMore);
  // The first 100 bytes hold the tag header, which is enough to learn where the first frame will
  // start even though the answer is NeedMore.
  EXPECT_EQ(info.firstFrame, tag.size());
  // 500 bytes past the tag cover only one complete 417-byte frame, which is too little to confirm
  // the stream.
  EXPECT_EQ(ProbeMpeg(Bytes(file).first(tag.size() + 500), file.size(), false, info),
            ParseError::NeedMore);
  EXPECT_EQ(ProbeMpeg(Bytes(file).first(tag.size() + 2000), file.size(), false, info),
            ParseError::None);
  // An internet stream: the size is not known.
  EXPECT_EQ(ProbeMpeg(Bytes(file).first(tag.size() + 2000), UINT64_MAX, false, info),
            ParseError::None);
  // With the size unknown, no frame count can be derived from the length, so frames stays 0.
  EXPECT_EQ(info.frames, 0u);

  Buf noise(200000);
  uint32_t x = 1;
  // A linear congruential generator fills 200000 bytes that must not pass as MPEG.
  for (auto& b : noise) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
  EXPECT_EQ(ProbeMpeg(noise, noise.size(), false, info), ParseError::NotRecognised);
  EXPECT_EQ(ProbeMpeg(Buf{}, 0, false, info), ParseError::NotRecognised);
  const Buf wav = Wav(1, 2, 44100, 16, Buf(4000, 0));
  EXPECT_EQ(ProbeMpeg(wav, wav.size(), false, info), ParseError::NotRecognised);
}

// Pushes consecutive slices of at most `block` bytes and collects every ready frame after each
// push. An iteration with i equal to the stream size sends end of stream instead of data.
std::vector<Buf> Split(const Buf& stream, size_t block, uint64_t* skipped = nullptr) {
  MpegFrameSplitter s;
  std::vector<Buf> frames;
  for (size_t i = 0; i <= stream.size(); i += block) {
    if (i < stream.size())
      s.Push(Bytes(stream).subspan(i, std::min(block, stream.size() - i)));
    else
      s.EndOfStream();
    for (Bytes f = s.Next(); !f.empty(); f = s.Next()) frames.emplace_back(f.begin(), f.end());
  }
  if (skipped) *skipped = s.SkippedBytes();
  return frames;
}

TEST(MpegSplitter, SameFramesWhateverTheBlockSize) {
  Buf stream(50, 0xAA);
  Put(stream, Mp3Frames(3));
  Put(stream, Buf{0xFF, 0xFB, 0x00});  // a broken header between frames
  Put(stream, MpegFrame(MpegHeaderBytes(3, 1, 9, 0, true), 418, 0x66));
  Put(stream, Mp3Frames(2));
  Put(stream, Id3v1("t", "a", "b"));
  uint64_t skipped = 0;
  // One block holding the whole stream gives the reference result for the smaller block sizes.
  const std::vector<Buf> whole = Split(stream, stream.size(), &skipped);
  // The frame before the broken header cannot be confirmed and goes with the garbage; the one
  // before the ID3v1 tag is kept.
  ASSERT_EQ(whole.size(), 5u);
  EXPECT_EQ(whole[2].size(), 418u);
  // The skipped bytes are the 50 leading bytes, the unconfirmed third frame, the 3 broken bytes
  // and the 128-byte ID3v1 tag.
  EXPECT_EQ(skipped, 50u + 417u + 3u + 128u);
  for (size_t block : {1, 7, 417, 1000}) EXPECT_EQ(Split(stream, block), whole) << block;
}

TEST(MpegSplitter, KeepsToTheFormatItWasGiven) {
  MpegHeader format;
  const Buf h = MpegHeaderBytes(3, 1, 9, 0, false);
  ASSERT_TRUE(ParseMpegHeader(h.data(), format));
  // Frames of another stream before two of the given one: MPEG-2 at 22.05 kHz, and mono frames
  // of the same version, layer and rate (the codec is opened for the stream's channel count).
  const Buf others[] = {MpegFrame(MpegHeaderBytes(2, 1, 8, 0, false), 208),
                        MpegFrame(MpegHeaderBytes(3, 1, 9, 0, false, 3), 417)};
  for (const Buf& other : others) {
    Buf stream;
    for (int i = 0; i < 3; ++i) Put(stream, other);
    Put(stream, Mp3Frames(2));
    MpegFrameSplitter s;
    // Reset fixes the expected format, so chained frames of the wrong version and rate, or in mode
    // 3 (mono), are skipped even though their headers are valid.
    s.Reset(format);
    s.Push(stream);
    s.EndOfStream();
    int n = 0;
    MpegHeader got;
    for (Bytes f = s.Next(&got); !f.empty(); f = s.Next(&got)) {
      EXPECT_EQ(f.size(), 417u);
      EXPECT_EQ(got.Channels(), 2);
      ++n;
    }
    // Only the two stereo MPEG-1 frames at the end may come out, whichever set of other frames
    // precedes them.
    EXPECT_EQ(n, 2) << other.size();
  }
}

TEST(MpegSplitter, GarbageDoesNotPileUp) {
  MpegFrameSplitter s;
  // 0x12 bytes never form a sync word, so no frame can ever come out.
  Buf junk(4096, 0x12);
  for (int i = 0; i < 1000; ++i) {
    s.Push(junk);
    EXPECT_TRUE(s.Next().empty());
  }
  // At least 999 of the 1000 pushed blocks are counted as skipped, so no more than one block's
  // worth of garbage is held.
  EXPECT_GE(s.SkippedBytes(), 4096u * 999);
}

}  // namespace
