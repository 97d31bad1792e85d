// The frame index of a local MPEG audio file: where each audio frame starts, so that the length
// is exact and a seek lands on the right frame, VBR or not.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bass/dsp/Mpeg.h"

namespace bassdsp {

// Every frame of the stream from info.audioStart: the same version, layer, rate and channel count
// as the first, whole inside the audio bytes (before info.audioEnd). Garbage between frames is
// skipped. Offsets fit 32 bits: files are mapped whole and stay below 2 GB.
std::vector<uint32_t> IndexMpegFrames(Bytes all, const MpegStreamInfo& info);

}  // namespace bassdsp
