// MPEG audio through the system's ACM codec. Layer III goes in as MPEGLAYER3WAVEFORMAT, layers I
// and II as MPEG1WAVEFORMAT; out comes 16-bit PCM at the stream's own rate and channel count.
//
// The stream header is prepared once over fixed source and destination buffers (a prepared header
// must keep its buffers), and each call copies at most kMaxInput bytes of whole frames in.
#include <windows.h>
// clang-format off
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
// clang-format on

#include <algorithm>
#include <cstring>

#include "platform/bass/dsp/Pcm.h"
#include "platform/bass/win32/Internal.h"

namespace vlbass {
namespace {

// The codec keeps back up to a frame and may hand it out with the next call, so the destination
// holds the output of a full input buffer of the smallest frames plus slack.
size_t DestinationBytes(const bassdsp::MpegHeader& h) {
  const size_t minFrame = h.layer == 1 ? 32 : 48;
  const size_t frames = AcmDecoder::kMaxInput / minFrame + 4;
  return frames * h.samplesPerFrame * h.Channels() * sizeof(int16_t);
}

}  // namespace

AcmDecoder::~AcmDecoder() {
  Close();
}

void AcmDecoder::Close() {
  if (!stream_) return;
  auto* hdr = reinterpret_cast<ACMSTREAMHEADER*>(header_.data());
  hdr->cbSrcLength = static_cast<DWORD>(src_.size());
  hdr->cbDstLength = static_cast<DWORD>(dst_.size());
  acmStreamUnprepareHeader(static_cast<HACMSTREAM>(stream_), hdr, 0);
  acmStreamClose(static_cast<HACMSTREAM>(stream_), 0);
  stream_ = nullptr;
}

int AcmDecoder::Open(const bassdsp::MpegHeader& h) {
  Close();
  format_ = h;
  channels_ = h.Channels();
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = channels_;
  pcm.nSamplesPerSec = h.sampleRate;
  pcm.wBitsPerSample = 16;
  pcm.nBlockAlign = static_cast<WORD>(2 * channels_);
  pcm.nAvgBytesPerSec = pcm.nBlockAlign * h.sampleRate;

  MPEGLAYER3WAVEFORMAT l3{};
  MPEG1WAVEFORMAT l12{};
  WAVEFORMATEX* in;
  if (h.layer == 3) {
    l3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    l3.wfx.nChannels = channels_;
    l3.wfx.nSamplesPerSec = h.sampleRate;
    l3.wfx.nAvgBytesPerSec = h.bitrateKbps * 125u;
    l3.wfx.nBlockAlign = 1;
    l3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    l3.wID = MPEGLAYER3_ID_MPEG;
    l3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    l3.nBlockSize = static_cast<WORD>(h.frameBytes);
    l3.nFramesPerBlock = 1;
    in = &l3.wfx;
  } else {
    l12.wfx.wFormatTag = WAVE_FORMAT_MPEG;
    l12.wfx.nChannels = channels_;
    l12.wfx.nSamplesPerSec = h.sampleRate;
    l12.wfx.nAvgBytesPerSec = h.bitrateKbps * 125u;
    l12.wfx.nBlockAlign = 1;
    l12.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
    l12.fwHeadLayer = h.layer == 1 ? ACM_MPEG_LAYER1 : ACM_MPEG_LAYER2;
    l12.dwHeadBitrate = h.bitrateKbps * 1000u;
    l12.fwHeadMode = channels_ == 1 ? ACM_MPEG_SINGLECHANNEL : ACM_MPEG_STEREO;
    l12.wHeadEmphasis = 1;
    l12.fwHeadFlags = h.version == 10 ? ACM_MPEG_ID_MPEG1 : 0;
    in = &l12.wfx;
  }
  HACMSTREAM s = nullptr;
  if (acmStreamOpen(&s, nullptr, in, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
    return BASS_ERROR_CODEC;
  src_.assign(kMaxInput, 0);
  dst_.assign(DestinationBytes(h), 0);
  header_.assign(sizeof(ACMSTREAMHEADER), 0);
  auto* hdr = reinterpret_cast<ACMSTREAMHEADER*>(header_.data());
  hdr->cbStruct = sizeof(ACMSTREAMHEADER);
  hdr->pbSrc = src_.data();
  hdr->cbSrcLength = static_cast<DWORD>(src_.size());
  hdr->pbDst = dst_.data();
  hdr->cbDstLength = static_cast<DWORD>(dst_.size());
  if (acmStreamPrepareHeader(s, hdr, 0) != 0) {
    acmStreamClose(s, 0);
    return BASS_ERROR_CODEC;
  }
  stream_ = s;
  return 0;
}

bool AcmDecoder::Decode(bassdsp::Bytes frames, std::vector<int16_t>& out) {
  if (!stream_) return false;
  auto* hdr = reinterpret_cast<ACMSTREAMHEADER*>(header_.data());
  int idle = 0;
  while (!frames.empty()) {
    const size_t n = std::min(frames.size(), src_.size());
    std::memcpy(src_.data(), frames.data(), n);
    hdr->cbSrcLength = static_cast<DWORD>(n);
    hdr->cbDstLength = static_cast<DWORD>(dst_.size());
    hdr->cbSrcLengthUsed = 0;
    hdr->cbDstLengthUsed = 0;
    if (acmStreamConvert(static_cast<HACMSTREAM>(stream_), hdr, 0) != 0) return false;
    const size_t samples = hdr->cbDstLengthUsed / sizeof(int16_t);
    const auto* pcm = reinterpret_cast<const int16_t*>(dst_.data());
    out.insert(out.end(), pcm, pcm + samples);
    // A codec that takes nothing would loop for ever; one that only hands out what it held is
    // given a few more turns.
    if (hdr->cbSrcLengthUsed == 0) {
      if (samples == 0 || ++idle > 4) return false;
      continue;
    }
    frames = frames.subspan(std::min<size_t>(hdr->cbSrcLengthUsed, n));
  }
  return true;
}

size_t AcmDecoder::TakeStereo(const std::vector<int16_t>& pcm, size_t& pos, float* out,
                              size_t frames) const {
  const size_t n = std::min((pcm.size() - pos) / channels_, frames);
  if (n == 0) return 0;
  const bassdsp::PcmFormat fmt{format_.sampleRate, channels_, bassdsp::SampleKind::Int16, false};
  const bassdsp::Bytes src(reinterpret_cast<const uint8_t*>(pcm.data() + pos),
                           n * channels_ * sizeof(int16_t));
  bassdsp::ToStereoFloat(src, fmt, out, n);
  pos += n * channels_;
  return n;
}

// The codec keeps state across a stream reset (the overlap of the last frame), so a reset opens
// it anew; the frames fed before the wanted one then rebuild what layer III takes from the past.
void AcmDecoder::Reset() {
  if (stream_) Open(format_);
}

size_t MpegPrerollFrames(const std::vector<uint32_t>& offsets, size_t frame) {
  // Layer III frames may take up to 511 bytes of their data from the frames before them.
  constexpr uint32_t kReservoirBytes = 1024;
  constexpr size_t kMin = 2, kMax = 12;
  size_t n = 0;
  while (n < frame && n < kMax &&
         (n < kMin || offsets[frame] - offsets[frame - n] < kReservoirBytes))
    ++n;
  return n;
}

}  // namespace vlbass
