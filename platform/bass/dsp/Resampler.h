// Rate conversion of interleaved stereo float to the output rate, block by block: a windowed-sinc
// filter (48 taps at the lower of the two rates) whose cut-off follows the lower rate, so
// downsampling does not alias. Common rate pairs (every pair whose ratio reduces to at most 1024
// output phases, such as 48000 or 22050 to 44100) use one exact kernel per phase; others
// interpolate between 256 phases. Its state carries over between blocks, so the result does not
// depend on how the input is cut.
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
  // Forgets the input seen so far (after a seek). The input that follows starts at the input
  // frame in which output frame `outFrame` of the stream lies (outFrame * in / out, rounded down),
  // and the first output is that output frame exactly.
  void Reset(uint64_t outFrame = 0);

  uint32_t InRate() const { return inRate_; }
  uint32_t OutRate() const { return outRate_; }
  bool PassThrough() const { return inRate_ == outRate_; }

  // Takes `frames` stereo frames and appends the output frames they complete to out (2 floats a
  // frame). Output lags the input by half the filter (24 frames at the lower rate); Flush gives
  // out the rest.
  void Process(const float* in, size_t frames, std::vector<float>& out);
  // At the end of the stream: appends the output still held back, then resets.
  void Flush(std::vector<float>& out);

 private:
  // Appends up to `limit` output frames that the input held so far completes.
  void Produce(std::vector<float>& out, uint64_t limit = UINT64_MAX);

  uint32_t inRate_ = 44100;
  uint32_t outRate_ = 44100;
  // Positions are a whole input frame plus a fraction num / den_. Exact tables: den_ is the
  // number of phases; otherwise den_ is 2^32 and the top 8 bits of num pick the phase.
  bool exact_ = false;
  uint64_t den_ = 1;
  uint64_t stepWhole_ = 1;  // input frames per output frame: stepWhole_ + stepNum_ / den_
  uint64_t stepNum_ = 0;
  uint64_t base_ = 0;  // next output's window start in hist_, in frames
  uint64_t num_ = 0;
  std::vector<float> hist_;   // stereo input frames not yet consumed, with history
  int taps_ = 48;             // filter length in input frames
  int lead_ = 23;             // zero frames put before the first input frame
  std::vector<float> table_;  // per phase, each coefficient twice (left, right)
  uint64_t inFrames_ = 0;     // input frames seen since the reset
  uint64_t outFrames_ = 0;    // output frames given since the reset
};

}  // namespace bassdsp
