// MPEG audio streams (MPEG 1, 2 and 2.5, layers 1 to 3): finding frames so that whole frames can
// be handed to a decoder, and the stream's length from its first frames.
//
// A frame header is 32 bits, big-endian:
//   sync 11 bits (all set) | version 2 (00 = 2.5, 10 = 2, 11 = 1) | layer 2 (01 = III, 10 = II,
//   11 = I) | no-CRC 1 | bit-rate index 4 | sample-rate index 2 | padding 1 | private 1 |
//   channel mode 2 (11 = mono) | mode extension 2 | copyright 1 | original 1 | emphasis 2.
// Reserved values (version 01, layer 00, bit-rate 1111, sample rate 11, emphasis 10) and the
// free-format bit-rate 0000 are refused. Frame length in bytes: layer I (12 * rate / fs + pad) * 4;
// layer II and MPEG-1 layer III 144 * rate / fs + pad; MPEG-2/2.5 layer III 72 * rate / fs + pad.
// The first frame may be a Xing/Info (at the end of the side information) or VBRI (at byte 36)
// frame that holds the frame count of the whole stream instead of audio.
//
// Xing/Info: "Xing" or "Info", flags BE32 (1 frames, 2 bytes, 4 TOC, 8 quality), then the fields
// the flags name: frames BE32, bytes BE32, TOC 100 bytes, quality BE32. A LAME extension may
// follow them: encoder 9 bytes ("LAME3.100", or "Lavf"/"Lavc" and a version), revision and VBR
// method 1, low-pass 1, peak 4, track and album gain 2 + 2, flags 1, bit rate 1, then the
// encoder delay and the padding at the end, 12 bits each (3 bytes), and 12 bytes more. The delay
// and padding are per-channel samples that the encoder added to the sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bass/dsp/Pcm.h"

namespace bassdsp {

enum class MpegChannelMode : uint8_t { Stereo, JointStereo, DualChannel, Mono };

struct MpegHeader {
  uint8_t version = 0;  // 10 = MPEG-1, 20 = MPEG-2, 25 = MPEG-2.5
  uint8_t layer = 0;    // 1..3
  bool crc = false;     // a 16-bit CRC follows the header
  bool padding = false;
  MpegChannelMode mode = MpegChannelMode::Stereo;
  uint16_t bitrateKbps = 0;
  uint32_t sampleRate = 0;
  uint32_t frameBytes = 0;       // whole frame, header included
  uint32_t samplesPerFrame = 0;  // per channel: 384, 1152 or 576
  uint16_t Channels() const { return mode == MpegChannelMode::Mono ? 1 : 2; }
  // The fields that stay the same from frame to frame in one stream (version, layer, rate, and
  // mono or not: the decoder is opened for one channel count).
  bool SameStream(const MpegHeader& o) const {
    return version == o.version && layer == o.layer && sampleRate == o.sampleRate &&
           Channels() == o.Channels();
  }
};

// Parses the 4 bytes at p. False for anything that is not a valid header.
bool ParseMpegHeader(const uint8_t* p, MpegHeader& out);
// Byte length of the frame whose header is at p (0: not a valid header).
uint32_t MpegFrameLength(const uint8_t* p);

constexpr size_t kNoFrame = static_cast<size_t>(-1);

// The offset of the first frame at or after `from` in data whose header is valid and, when the
// bytes are there, is followed right after it by a header of the same stream (so a stray sync
// word in garbage or in a picture is skipped). A candidate at the very end of data, with no room
// to check the next header, is accepted only if lastFrameOk. kNoFrame when there is none.
size_t FindMpegFrame(Bytes data, size_t from, MpegHeader* header = nullptr,
                     bool lastFrameOk = false);

struct MpegStreamInfo {
  uint64_t firstFrame = 0;  // file offset of the first frame (after any ID3v2 tag)
  uint64_t audioStart = 0;  // first frame of audio: after the Xing/Info/VBRI frame when present
  uint64_t audioEnd = 0;    // end of the audio bytes: file size less any ID3v1 tag
  MpegHeader header;        // of the first frame
  uint64_t frames = 0;      // audio frames, from Xing/VBRI; else estimated from the byte length
  bool frameCountKnown = false;  // frames came from a Xing/Info/VBRI header
  bool vbr = false;              // a Xing (not Info) or VBRI header was found
  // From the LAME extension when it is there and fits the frame count: the per-channel samples
  // the encoder put before the sound and after it.
  bool gapless = false;
  uint32_t encoderDelay = 0;
  uint32_t encoderPadding = 0;
  // Per-channel samples of the whole stream at header.sampleRate, and seconds.
  uint64_t Samples() const { return frames * header.samplesPerFrame; }
  double Seconds() const;
};

// Probes the start of an MPEG audio file. data begins at file offset 0 (the whole file or its
// first bytes); fileSize is the real size (UINT64_MAX when unknown, as for an internet stream);
// hasId3v1 says the last 128 bytes are an ID3v1 tag (see HasId3v1). Skips an ID3v2 tag, then
// finds the first frame, which must be followed by a second one unless the file ends there.
// NeedMore: the bytes given do not settle it and the file has more (give at least up to the end
// of the ID3v2 tag plus some 16 KB). NotRecognised: no frame in what was given.
ParseError ProbeMpeg(Bytes data, uint64_t fileSize, bool hasId3v1, MpegStreamInfo& out);

// Samples that a layer III decoder's filter banks put before the sound on top of the encoder's
// delay: a gapless stream drops encoderDelay + this at its start and gives back as many of the
// padding at its end.
constexpr uint32_t kMpegDecoderDelay = 529;

// Cuts a byte stream into whole frames, resynchronising after garbage: for files read in blocks
// and for internet streams. Memory stays bounded (about two maximal frames plus one block).
class MpegFrameSplitter {
 public:
  // Only frames of the same stream as `format` are given out (after Reset(format)); with the
  // default constructor the first confirmed frame decides.
  MpegFrameSplitter() = default;
  void Reset();
  void Reset(const MpegHeader& format);

  // Appends bytes read from the stream.
  void Push(Bytes bytes);
  // The stream has ended: the last frame is given out without a following header to confirm it.
  void EndOfStream() { ended_ = true; }

  // The next whole frame (header included), valid until the next call of any member; empty when
  // more bytes are needed. header receives its parsed header when not null.
  Bytes Next(MpegHeader* header = nullptr);

  // Bytes dropped as garbage so far (between frames, before the first frame).
  uint64_t SkippedBytes() const { return skipped_; }

 private:
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  bool ended_ = false;
  bool haveFormat_ = false;
  MpegHeader format_;
  uint64_t skipped_ = 0;
};

}  // namespace bassdsp
