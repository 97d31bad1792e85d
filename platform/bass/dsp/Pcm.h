// WAV (RIFF/WAVE) and AIFF (FORM/AIFF, FORM/AIFC uncompressed) files: their sample format, where
// the samples lie, their tags; and the conversion of any of those sample formats to the
// interleaved stereo float that the mixer works in.
//
// RIFF: "RIFF" size "WAVE", then chunks {id[4], size LE32, body, pad to even}. "fmt " gives the
//   format (1 PCM, 3 float of 32 or 64 bits, 0xFFFE extensible with a PCM or float sub-format
//   GUID); "data" the samples; "LIST"/"INFO" and "id3 " the tags. Chunks may come in any order;
//   tags may follow the samples.
// RF64 (and BW64): the same with "RF64" in place of "RIFF" and a first chunk "ds64" {RIFF size
//   LE64, data size LE64, sample count LE64, ...} whose data size stands for a "data" chunk
//   size of 0xFFFFFFFF, for files past 4 GB.
// AIFF: "FORM" size BE32 "AIFF"|"AIFC", chunks {id[4], size BE32, body, pad to even}. "COMM":
//   channels BE16, frames BE32, bits BE16, rate as 80-bit extended (+ compression id for AIFC:
//   "NONE" big-endian, "sowt" little-endian, "fl32"/"FL32" float); "SSND": offset BE32, block size
//   BE32, samples from offset; "NAME"/"AUTH" (ISO-8859-1, or UTF-8 as some converters write
//   them) and "ID3 " tags.
//
// Sizes in headers are not trusted: the data range is clamped to the bytes the file really has,
// to a whole number of frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bass/dsp/Tags.h"

namespace bassdsp {

enum class ParseError {
  None,
  NotRecognised,  // not this format at all (try another parser)
  Truncated,      // the format's header is cut short / a required chunk is missing
  Unsupported,    // a valid file of a kind we do not play (compressed, 3+ channels, 12-bit...)
  Damaged,        // contradictory or impossible header values
  NeedMore,       // (MPEG probe) no decision in the bytes given; give more of the file
};

// UInt8: WAV's unsigned 8-bit; Int8: AIFF's signed 8-bit.
enum class SampleKind : uint8_t { UInt8, Int8, Int16, Int24, Int32, Float32, Float64 };

struct PcmFormat {
  uint32_t sampleRate = 0;  // 1..768000
  uint16_t channels = 0;    // 1 or 2
  SampleKind kind = SampleKind::Int16;
  bool bigEndian = false;
  // Bytes of one sample of one channel, and of one frame (all channels).
  uint32_t BytesPerSample() const;
  uint32_t BytesPerFrame() const { return BytesPerSample() * channels; }
};

struct PcmFileInfo {
  PcmFormat format;
  uint64_t dataOffset = 0;  // file offset of the first frame
  uint64_t dataLength = 0;  // bytes of whole frames, within the file
  uint64_t Frames() const {
    const uint32_t frame = format.BytesPerFrame();
    return frame ? dataLength / frame : 0;
  }
  TagSet tags;  // from the chunks that lie inside the bytes given
};

// data: the whole file, or its first bytes (then fileSize is the real size; the data range is
// still known as long as the "data"/"SSND" chunk header is inside, but tags after the samples are
// only seen when data holds them). Never reads outside data.
ParseError ParseWav(Bytes data, uint64_t fileSize, PcmFileInfo& out);
ParseError ParseAiff(Bytes data, uint64_t fileSize, PcmFileInfo& out);
// Tries WAV, then AIFF; NotRecognised when it is neither.
ParseError ParsePcmFile(Bytes data, uint64_t fileSize, PcmFileInfo& out);

// Converts whole frames of src (in format fmt) to interleaved stereo float, nominally -1..1 (a
// mono channel goes to both sides). Float input that is not finite becomes 0 and is clamped to
// -4..4 so one bad sample cannot poison the filters. dst holds 2 * maxFrames floats. Returns the
// frames converted: min(src.size() / fmt.BytesPerFrame(), maxFrames).
size_t ToStereoFloat(Bytes src, const PcmFormat& fmt, float* dst, size_t maxFrames);

// Float to 16-bit with rounding (to nearest, ties to even) and clamping to -32768..32767; NaN
// gives 0. n samples.
void FloatToInt16(const float* src, size_t n, int16_t* dst);

}  // namespace bassdsp
