// One stream's way from its source to the mixer: decode, resample to the output rate, run the
// equaliser bands, keep the recent output for the data and level reads, stop at the end.
#include <algorithm>
#include <cstring>

#include "platform/bass/dsp/Pcm.h"
#include "platform/bass/win32/Internal.h"

namespace vlbass {

Channel::Channel(uint32_t h, std::unique_ptr<Source> source, bassdsp::TagSet t)
    : handle(h), tags(std::move(t)), source_(std::move(source)) {
  resampler_.SetRates(source_->Rate(), kOutRate);
  const uint64_t frames = source_->Frames();
  if (frames != kUnknown) length = (frames * kOutRate + source_->Rate() - 1) / source_->Rate();
}

Channel::~Channel() {
  if (source_) source_->Cancel();
}

bool Channel::FreeLocked() {
  const bool heard = state != State::Stopped;
  {
    std::lock_guard<std::mutex> lock(heardMu);
    freed = true;
    state = State::Stopped;
  }
  source_->Cancel();
  return heard;
}

size_t Channel::Pull(float* out, size_t frames) {
  size_t done = 0;
  if (resampler_.PassThrough()) {
    while (done < frames) {
      const size_t n = source_->Read(out + 2 * done, frames - done);
      if (n == 0) break;
      done += n;
    }
    if (done < frames && source_->Ended()) sourceDone_ = true;
    return done;
  }
  while (done < frames) {
    const size_t have = (pending_.size() - pendingPos_) / 2;
    if (have > 0) {
      const size_t n = std::min(have, frames - done);
      std::memcpy(out + 2 * done, pending_.data() + pendingPos_, n * 2 * sizeof(float));
      pendingPos_ += 2 * n;
      done += n;
      continue;
    }
    pending_.clear();
    pendingPos_ = 0;
    if (sourceDone_) break;
    // Enough input for what is still wanted, plus the filter's lag.
    const size_t want = (frames - done) * source_->Rate() / kOutRate + 32;
    scratch_.resize(want * 2);
    const size_t n = source_->Read(scratch_.data(), want);
    if (n > 0) {
      resampler_.Process(scratch_.data(), n, pending_);
    } else if (source_->Ended()) {
      resampler_.Flush(pending_);
      sourceDone_ = true;
    } else {
      break;  // an internet stream waiting for data
    }
  }
  return done;
}

bool Channel::Render(float* out, size_t frames, uint64_t at, size_t* written) {
  std::fill(out, out + 2 * frames, 0.0f);
  if (written) *written = 0;
  std::lock_guard<std::mutex> lock(mu);
  if (freed || state != State::Playing || draining) return false;
  size_t want = frames;
  if (length != kUnknown) want = static_cast<size_t>(std::min<uint64_t>(want, length - position));
  size_t done = Pull(out, want);
  // A decoder that gives a little less than the exact length is padded with silence.
  if (done < want && sourceDone_ && source_->ExactLength()) done = want;
  if (written) *written = done;
  if (done > 0) {
    eq.Process(out, done);
    pcm16_.resize(done * 2);
    bassdsp::FloatToInt16(out, done * 2, pcm16_.data());
  }
  {
    std::lock_guard<std::mutex> heard(heardMu);
    position += done;
    if (done > 0) {
      deviceEnd = at + done;
      history.Push(pcm16_.data(), done);
    }
  }
  const bool atEnd = (length != kUnknown && position >= length) || (done < want && sourceDone_);
  // It still plays until the device has played what it was given (FinishWhenHeardLocked).
  if (atEnd) draining = true;
  return !atEnd;
}

uint64_t Channel::FinishWhenHeardLocked(uint64_t played, std::vector<FiredSync>& fired) {
  if (!draining || freed || state != State::Playing) return kUnknown;
  if (played < deviceEnd) return deviceEnd - played;
  draining = false;
  ended = true;
  {
    std::lock_guard<std::mutex> lock(heardMu);
    state = State::Stopped;
  }
  for (const Sync& s : syncs) fired.push_back({s.proc, s.handle, handle, s.user});
  return kUnknown;
}

uint64_t Channel::HeardLocked(uint64_t played) const {
  if (state == State::Paused) return pausedAt;
  const uint64_t unheard = UnheardLocked(played);
  return std::max(seekFloor, position > unheard ? position - unheard : 0);
}

bool Channel::SeekLocked(uint64_t frame) {
  if (length != kUnknown && frame > length) return Fail(BASS_ERROR_POSITION);
  const uint64_t srcFrame = frame * source_->Rate() / kOutRate;
  if (!source_->Seek(srcFrame)) return Fail(BASS_ERROR_NOTAVAIL);
  // From the part of a source frame where `frame` lies, so a seek lands on it exactly.
  resampler_.Reset(frame);
  pending_.clear();
  pendingPos_ = 0;
  sourceDone_ = false;
  eq.Reset();
  {
    std::lock_guard<std::mutex> lock(heardMu);
    history.Clear();
    position = frame;
    seekFloor = frame;
    deviceEnd = 0;
  }
  ended = false;
  draining = false;
  return true;
}

}  // namespace vlbass
