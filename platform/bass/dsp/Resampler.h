// Rate conversion of interleaved stereo float to the output rate, block by block: a windowed-sinc
// filter (32 taps at the lower of the two rates, 256 phases, linear interpolation between phases)
// whose cut-off follows the lower rate, so downsampling does not alias. Its state carries over
// between blocks, so the result does not depend on how the input is cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bassdsp {

class Resampler {
 public:
  // Rates 1..768000; an invalid rate behaves like equal rates (a plain copy).
  explicit Resampler(uint32_t inRate = 44100, uint32_t outRate = 44100);
  void SetRates(uint32_t inRate, uint32_t outRate);  // also resets
  // Forgets the input seen so far (after a seek).
  void Reset();

  uint32_t InRate() const { return inRate_; }
  uint32_t OutRate() const { return outRate_; }
  bool PassThrough() const { return inRate_ == outRate_; }

  // Takes `frames` stereo frames and appends the output frames they complete to out (2 floats a
  // frame). Output lags the input by half the filter (16 frames at the lower rate); Flush gives
  // out the rest.
  void Process(const float* in, size_t frames, std::vector<float>& out);
  // At the end of the stream: appends the output still held back, then resets.
  void Flush(std::vector<float>& out);

  // An upper bound of the output frames that Process may give for `frames` input frames.
  size_t MaxOutputFrames(size_t frames) const;

 private:
  void Produce(std::vector<float>& out);

  uint32_t inRate_ = 44100;
  uint32_t outRate_ = 44100;
  uint64_t step_ = 0;         // input frames per output frame, 32.32 fixed point
  uint64_t pos_ = 0;          // next output's position in hist_, 32.32 fixed point
  std::vector<float> hist_;   // stereo input frames not yet consumed, with history
  int taps_ = 32;             // filter length in input frames
  int lead_ = 15;             // zero frames put before the first input frame
  std::vector<float> table_;  // (phases + 1) * taps coefficients
  std::vector<float> coef_;   // the current output's interpolated kernel
  uint64_t inFrames_ = 0;     // input frames seen since the reset
  uint64_t outFrames_ = 0;    // output frames given since the reset
};

}  // namespace bassdsp
