// Local files and memory blocks: WAV and AIFF read straight from the mapped bytes, MPEG audio
// decoded by the system codec from a frame index built when the file opens (so the length is
// exact and seeking lands on the right frame, VBR or not).
#include <algorithm>

#include "platform/bass/dsp/FrameIndex.h"
#include "platform/bass/dsp/Pcm.h"
#include "platform/bass/win32/Internal.h"

namespace vlbass {
namespace {

using bassdsp::Bytes;

class PcmSource : public Source {
 public:
  PcmSource(std::shared_ptr<FileData> data, const bassdsp::PcmFileInfo& info)
      : data_(std::move(data)), info_(info) {}
  uint32_t Rate() const override { return info_.format.sampleRate; }
  uint64_t Frames() const override { return info_.Frames(); }
  bool ExactLength() const override { return true; }
  size_t Read(float* out, size_t frames) override {
    const uint64_t left = Frames() - pos_;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, left));
    if (n == 0) return 0;
    const uint32_t bpf = info_.format.BytesPerFrame();
    const Bytes src =
        data_->bytes.subspan(static_cast<size_t>(info_.dataOffset + pos_ * bpf), n * bpf);
    const size_t got = bassdsp::ToStereoFloat(src, info_.format, out, n);
    pos_ += got;
    return got;
  }
  bool Ended() const override { return pos_ >= Frames(); }
  bool Seek(uint64_t frame) override {
    pos_ = std::min(frame, Frames());
    return true;
  }
  uint64_t FilePosition(uint32_t mode) const override {
    switch (mode) {
      case BASS_FILEPOS_CURRENT:
        return info_.dataOffset + pos_ * info_.format.BytesPerFrame();
      case BASS_FILEPOS_DOWNLOAD:
      case BASS_FILEPOS_END:
        return data_->bytes.size();
    }
    return kUnknown;
  }

 private:
  std::shared_ptr<FileData> data_;
  bassdsp::PcmFileInfo info_;
  uint64_t pos_ = 0;
};

// Where the encoder said how much it added before and after the sound (the LAME extension), the
// stream is that sound alone: its frame 0 is the decoder's first sample of it, and its length
// leaves out the padding. The padding is trimmed only when every frame the header counts is
// there; a file cut short keeps what it has.
class MpegFileSource : public Source {
 public:
  MpegFileSource(std::shared_ptr<FileData> data, const bassdsp::MpegStreamInfo& info,
                 std::vector<uint32_t> offsets)
      : data_(std::move(data)), format_(info.header), offsets_(std::move(offsets)) {
    const uint64_t decoded = uint64_t(offsets_.size()) * format_.samplesPerFrame;
    frames_ = decoded;
    if (info.gapless) {
      lead_ = std::min<uint64_t>(info.encoderDelay + bassdsp::kMpegDecoderDelay, decoded);
      frames_ = offsets_.size() == info.frames ? decoded - info.encoderDelay - info.encoderPadding
                                               : decoded - lead_;
    }
  }

  // Opens the codec and makes sure it really decodes this stream: a codec that takes the format
  // but gives nothing would otherwise play silence for the whole length.
  int Open() {
    if (int e = decoder_.Open(format_)) return e;
    bool produced = false;
    for (int i = 0; i < 4 && !produced && next_ < offsets_.size(); ++i) produced = DecodeMore();
    Seek(0);
    return produced ? 0 : BASS_ERROR_CODEC;
  }

  uint32_t Rate() const override { return format_.sampleRate; }
  uint64_t Frames() const override { return frames_; }
  bool ExactLength() const override { return true; }

  size_t Read(float* out, size_t frames) override {
    frames = static_cast<size_t>(std::min<uint64_t>(frames, frames_ - std::min(pos_, frames_)));
    size_t done = 0;
    while (done < frames) {
      done += decoder_.TakeStereo(pcm_, pcmPos_, out + 2 * done, frames - done);
      if (done < frames && !DecodeMore()) break;
    }
    pos_ += done;
    return done;
  }

  bool Ended() const override {
    return pos_ >= frames_ || (next_ >= offsets_.size() && pcmPos_ >= pcm_.size());
  }

  bool Seek(uint64_t frame) override {
    pos_ = std::min(frame, frames_);
    frame = pos_ + lead_;  // in the decoder's samples
    const size_t spf = format_.samplesPerFrame;
    const size_t target = static_cast<size_t>(std::min<uint64_t>(frame / spf, offsets_.size()));
    const size_t preroll = target < offsets_.size() ? MpegPrerollFrames(offsets_, target) : 0;
    decoder_.Reset();
    pcm_.clear();
    pcmPos_ = 0;
    next_ = target - preroll;
    discard_ = (preroll * spf + (target < offsets_.size() ? frame % spf : 0)) * decoder_.Channels();
    return true;
  }

  uint64_t FilePosition(uint32_t mode) const override {
    switch (mode) {
      case BASS_FILEPOS_CURRENT:
        return next_ < offsets_.size() ? offsets_[next_] : data_->bytes.size();
      case BASS_FILEPOS_DOWNLOAD:
      case BASS_FILEPOS_END:
        return data_->bytes.size();
    }
    return kUnknown;
  }

 private:
  // Feeds the next run of adjacent frames to the codec. False at the end of the stream.
  bool DecodeMore() {
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<ptrdiff_t>(pcmPos_));
    pcmPos_ = 0;
    while (next_ < offsets_.size()) {
      const Bytes all = data_->bytes;
      const size_t first = next_;
      size_t end = offsets_[next_] + bassdsp::MpegFrameLength(all.data() + offsets_[next_]);
      ++next_;
      // Up to kRun frames in one call, as long as they follow each other in the file.
      constexpr size_t kRun = 8;
      while (next_ < offsets_.size() && next_ - first < kRun && offsets_[next_] == end) {
        const size_t e = end + bassdsp::MpegFrameLength(all.data() + end);
        if (e - offsets_[first] > AcmDecoder::kMaxInput) break;
        end = e;
        ++next_;
      }
      decoder_.Decode(all.subspan(offsets_[first], end - offsets_[first]), pcm_);
      if (discard_ > 0) {
        const size_t n = std::min(discard_, pcm_.size());
        pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<ptrdiff_t>(n));
        discard_ -= n;
      }
      if (!pcm_.empty()) return true;
    }
    return false;
  }

  std::shared_ptr<FileData> data_;
  bassdsp::MpegHeader format_;
  std::vector<uint32_t> offsets_;  // file offset of each audio frame
  AcmDecoder decoder_;
  std::vector<int16_t> pcm_;
  size_t pcmPos_ = 0;
  size_t next_ = 0;      // next frame to decode
  size_t discard_ = 0;   // samples to drop after a seek (the pre-roll and the part before it)
  uint64_t lead_ = 0;    // decoder samples before the stream's frame 0
  uint64_t frames_ = 0;  // of the stream
  uint64_t pos_ = 0;     // the stream's next frame
};

}  // namespace

std::shared_ptr<FileData> FileData::MapFile(HANDLE file, uint64_t offset, uint64_t length,
                                            int& err) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    err = BASS_ERROR_FILEOPEN;
    return nullptr;
  }
  const uint64_t total = static_cast<uint64_t>(size.QuadPart);
  if (offset > total) {
    err = BASS_ERROR_ILLPARAM;
    return nullptr;
  }
  const uint64_t avail = total - offset;
  const uint64_t want = length == 0 ? avail : std::min(length, avail);
  auto data = std::shared_ptr<FileData>(new FileData());
  if (want == 0) return data;  // an empty file: nothing to map, the format check refuses it
  // Files are mapped whole; 2 GB is far beyond any song and keeps 32-bit offsets valid.
  if (total > 0x7fffffffu) {
    err = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    err = BASS_ERROR_FILEOPEN;
    return nullptr;
  }
  data->view_ = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);
  if (!data->view_) {
    err = BASS_ERROR_MEM;
    return nullptr;
  }
  data->bytes = Bytes(static_cast<const uint8_t*>(data->view_) + offset, static_cast<size_t>(want));
  return data;
}

std::shared_ptr<FileData> FileData::Borrow(const void* p, uint64_t length) {
  auto data = std::shared_ptr<FileData>(new FileData());
  data->bytes = Bytes(static_cast<const uint8_t*>(p), static_cast<size_t>(length));
  return data;
}

FileData::~FileData() {
  if (view_) UnmapViewOfFile(view_);
}

std::unique_ptr<Source> OpenFileSource(std::shared_ptr<FileData> data, bassdsp::TagSet& tags,
                                       int& err) {
  const Bytes all = data->bytes;
  if (all.empty()) {
    err = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  bassdsp::PcmFileInfo pcm;
  const bassdsp::ParseError pe = bassdsp::ParsePcmFile(all, all.size(), pcm);
  if (pe == bassdsp::ParseError::None) {
    if (pcm.Frames() == 0) {
      err = BASS_ERROR_FILEFORM;
      return nullptr;
    }
    tags = pcm.tags;
    return std::make_unique<PcmSource>(std::move(data), pcm);
  }
  if (pe != bassdsp::ParseError::NotRecognised) {
    err = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  bassdsp::MpegStreamInfo info;
  if (bassdsp::ProbeMpeg(all, all.size(), bassdsp::HasId3v1(all), info) !=
      bassdsp::ParseError::None) {
    err = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  std::vector<uint32_t> offsets = bassdsp::IndexMpegFrames(all, info);
  if (offsets.empty()) {
    err = BASS_ERROR_FILEFORM;
    return nullptr;
  }
  tags = bassdsp::ReadFileTags(all, all.size());
  auto src = std::make_unique<MpegFileSource>(std::move(data), info, std::move(offsets));
  if (int e = src->Open()) {
    err = e;
    return nullptr;
  }
  return src;
}

}  // namespace vlbass
