/*
 * Checks the bassdsp signal stages by measuring their output: the sample-rate Resampler, the
 * peaking-band EqChain and its PeakingBand, the 1024-point spectrum, the peak meter and the
 * SampleHistory ring. Tones come from the fixture generators as interleaved stereo. The local
 * helpers ToneAmplitude, Frequency and Db measure the left channel, so results are compared in
 * amplitude, hertz and decibels within tolerances. The EQ chain is also compared sample by sample
 * with its bands run one after another, once with wide vectors allowed and once without.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/bass/dsp/ParamEq.h"
#include "platform/bass/dsp/Resampler.h"
#include "platform/bass/dsp/Spectrum.h"
#include "tests/bassdsp/Fixtures.h"

using namespace bassdsp;
using namespace fixtures;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Amplitude of the left channel at hz, by correlation over whole periods (skipping `skip` frames
// of settling).
double ToneAmplitude(const std::vector<float>& stereo, double hz, double rate, size_t skip) {
  const size_t frames = stereo.size() / 2;
  // The tone's period rounded to whole frames, e.g. 44 for 1000 Hz at 44100 Hz; n is cut to a
  // multiple of it so the correlation spans nearly whole periods.
  const size_t period = size_t(std::lround(rate / hz));
  size_t n = frames - skip;
  n -= n % period;
  double c = 0, s = 0;
  for (size_t i = 0; i < n; ++i) {
    const double ph = 2 * kPi * hz * double(skip + i) / rate;
    c += stereo[2 * (skip + i)] * std::cos(ph);
    s += stereo[2 * (skip + i)] * std::sin(ph);
  }
  // Over whole periods, the cosine and sine sums of a tone of amplitude A combine to A·n/2, so
  // 2·√(c²+s²)/n gives back A whatever the tone's phase.
  return 2 * std::sqrt(c * c + s * s) / double(n);
}

// E.g. a ratio of 4 is about 12.04 dB.
double Db(double ratio) {
  return 20 * std::log10(ratio);
}

// Frequency of the left channel from its rising zero crossings.
double Frequency(const std::vector<float>& stereo, double rate, size_t skip) {
  std::vector<double> crossings;
  for (size_t i = skip + 1; i < stereo.size() / 2; ++i) {
    const float a = stereo[2 * (i - 1)], b = stereo[2 * i];
    // a/(a-b) places the crossing by linear interpolation between frames i-1 and i: a=-0.1, b=0.3
    // puts it 0.25 of a frame after i-1.
    if (a < 0 && b >= 0) crossings.push_back(double(i - 1) + a / (a - b));
  }
  if (crossings.size() < 2) return 0;
  // Counts the whole periods between the first and last crossing: crossings 44.1 frames apart at
  // 44100 Hz give 1000 Hz. Fewer than two crossings give 0.
  return rate * double(crossings.size() - 1) / (crossings.back() - crossings.front());
}

TEST(Resampler, KeepsTheToneAndTheLength) {
  // 44056 and 7999 have no short ratio to 44100: they take the interpolated kernels.
  for (uint32_t in : {8000u, 7999u, 11025u, 22050u, 32000u, 44056u, 44100u, 48000u, 96000u}) {
    SCOPED_TRACE(in);
    const size_t frames = in / 2;  // half a second
    const std::vector<float> tone = SineF(1000, in, frames, 0.5);
    Resampler r(in, 44100);
    std::vector<float> out;
    // Process appends to out, and Flush appends what remains; the length check counts both.
    r.Process(tone.data(), frames, out);
    r.Flush(out);
    // The output length is the input length times 44100/in, rounded up: 3999 frames at 7999 Hz
    // give 22048.
    EXPECT_EQ(out.size() / 2, (frames * 44100 + in - 1) / in);
    // The first 100 frames are skipped for the crossings, and the first 10 ms for the amplitude,
    // so the filter's start-up is not measured.
    EXPECT_NEAR(Frequency(out, 44100, 100), 1000.0, 0.5);
    EXPECT_NEAR(ToneAmplitude(out, 1000, 44100, 441), 0.5, 0.01);
    EXPECT_EQ(out.size() % 2, 0u);
  }
}

// The same input, fed whole and fed in blocks of 1, 4, 13, 40, 121, 364, 84, … frames, must give
// the same output, so nothing may depend on where a block ends.
TEST(Resampler, OutputDoesNotDependOnTheBlocks) {
  for (uint32_t in : {48000u, 44056u}) {
    SCOPED_TRACE(in);
    const std::vector<float> tone = SineF(3000, in, 20000, 0.7);
    Resampler whole(in, 44100);
    std::vector<float> a;
    whole.Process(tone.data(), 20000, a);
    whole.Flush(a);

    Resampler pieces(in, 44100);
    std::vector<float> b;
    size_t done = 0;
    for (size_t n = 1; done < 20000; n = n * 3 % 1009 + 1) {
      const size_t take = std::min(n, 20000 - done);
      pieces.Process(tone.data() + 2 * done, take, b);
      done += take;
    }
    pieces.Flush(b);
    ASSERT_EQ(a.size(), b.size());
    // ASSERT_FLOAT_EQ allows only a few units in the last place, so splitting the input into
    // blocks must not change the arithmetic.
    for (size_t i = 0; i < a.size(); ++i) ASSERT_FLOAT_EQ(a[i], b[i]) << i;
  }
}

TEST(Resampler, AResetAtAnOutputFrameGoesOnFromItExactly) {
  // 11025 has four output frames to an input frame; 44056 takes the interpolated kernels.
  for (uint32_t in : {11025u, 44056u, 48000u}) {
    SCOPED_TRACE(in);
    const std::vector<float> tone = SineF(1234, in, 20000, 0.7);
    Resampler whole(in, 44100);
    std::vector<float> a;
    whole.Process(tone.data(), 20000, a);
    for (uint64_t at : {9001u, 9002u, 9003u, 12345u}) {
      SCOPED_TRACE(at);
      Resampler r(in, 44100);
      r.Reset(at);
      // Reset(at) places the resampler at output frame at, and the input given to it starts at
      // input frame at·in/44100 rounded down, e.g. 9001·11025/44100 gives 2250. At 11025 Hz, 9001,
      // 9002 and 9003 all fall in input frame 2250, each at a different phase within it.
      const size_t from = static_cast<size_t>(at * in / 44100);
      std::vector<float> b;
      r.Process(tone.data() + 2 * from, 20000 - from, b);
      // Past the first filter length, where the whole run saw input before `from`.
      for (size_t i = 400; i < 2000; ++i) ASSERT_NEAR(b[2 * i], a[2 * (at + i)], 1e-4) << i;
    }
  }
}

TEST(Resampler, DownsamplingDoesNotFoldHighTonesBack) {
  // 30 kHz at 96 kHz would land at 14.1 kHz if it aliased.
  const std::vector<float> tone = SineF(30000, 96000, 48000, 1.0);
  Resampler r(96000, 44100);
  std::vector<float> out;
  r.Process(tone.data(), 48000, out);
  // Less than 0.01 of the full-scale tone may appear at the alias frequency, a drop of more than
  // 40 dB.
  EXPECT_LT(ToneAmplitude(out, 14100, 44100, 441), 0.01);
}

// With equal rates, or a zero rate on either side, the resampler copies its input unchanged and
// Flush adds nothing.
TEST(Resampler, EqualRatesAndBadRatesCopy) {
  const std::vector<float> tone = SineF(500, 44100, 100);
  for (auto rates : {std::pair{44100u, 44100u}, std::pair{0u, 44100u}, std::pair{44100u, 0u}}) {
    Resampler r(rates.first, rates.second);
    std::vector<float> out;
    r.Process(tone.data(), 100, out);
    r.Flush(out);
    EXPECT_EQ(out, tone);
  }
}

// Runs one second of a 0.1-amplitude stereo tone through the chain in place. Callers skip the
// first 4410 frames (100 ms) before measuring and give the result in decibels relative to 0.1.
std::vector<float> Filtered(EqChain& eq, double hz, size_t frames = 44100) {
  std::vector<float> tone = SineF(hz, 44100, frames, 0.1);
  eq.Process(tone.data(), frames);
  return tone;
}

// A +12 dB band boosts the centre by 12 dB and stays within 0.5 dB of flat a decade below and
// above; the same band set to -12 dB cuts by the same amount.
TEST(ParamEq, TwelveDecibelsAtOneKilohertz) {
  EqChain eq;
  const int band = eq.AddBand();
  ASSERT_TRUE(eq.SetBand(band, 1000, 5, 12, 44100));
  EXPECT_NEAR(Db(ToneAmplitude(Filtered(eq, 1000), 1000, 44100, 4410) / 0.1), 12.0, 0.3);
  eq.Reset();
  EXPECT_NEAR(Db(ToneAmplitude(Filtered(eq, 100), 100, 44100, 4410) / 0.1), 0.0, 0.5);
  eq.Reset();
  EXPECT_NEAR(Db(ToneAmplitude(Filtered(eq, 10000), 10000, 44100, 4410) / 0.1), 0.0, 0.5);

  ASSERT_TRUE(eq.SetBand(band, 1000, 5, -12, 44100));
  eq.Reset();
  EXPECT_NEAR(Db(ToneAmplitude(Filtered(eq, 1000), 1000, 44100, 4410) / 0.1), -12.0, 0.3);
}

// Ten bands at 0 dB are all inactive and leave the samples bit for bit unchanged. The chain is
// then full, so an eleventh AddBand gives -1.
TEST(ParamEq, TenBandsOfThePlayerAtZeroLeaveTheSignalAlone) {
  EqChain eq;
  for (float hz : {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000}) {
    const int b = eq.AddBand();
    ASSERT_GE(b, 0);
    ASSERT_TRUE(eq.SetBand(b, hz, 5, 0, 44100));
    EXPECT_FALSE(eq.Band(b)->Active());
  }
  EXPECT_EQ(eq.AddBand(), -1);
  EXPECT_EQ(eq.BandCount(), 10);
  const std::vector<float> tone = SineF(440, 44100, 1000, 0.3);
  std::vector<float> out = tone;
  eq.Process(out.data(), 1000);
  EXPECT_EQ(out, tone);
  eq.RemoveBand(3);
  EXPECT_EQ(eq.BandCount(), 9);
  EXPECT_EQ(eq.Band(3), nullptr);
  EXPECT_FALSE(eq.SetBand(3, 1000, 5, 3, 44100));
  // Removing band 3 frees its slot: Band(3) becomes null, SetBand on it fails, and the next
  // AddBand reuses slot 3.
  EXPECT_EQ(eq.AddBand(), 3);
}

// The centre must be above 0 and below half the rate (22049 passes and 22050 fails at 44100 Hz;
// 14000 fails at 22050 Hz). A zero bandwidth and a bandwidth of 37 are refused, as are NaN in any
// parameter and a zero rate, while a 40 dB gain is accepted.
TEST(ParamEq, RefusedParameters) {
  const float nan = std::nanf("");
  struct Case {
    float centre, bandwidth, gain;
    uint32_t rate;
    bool ok;
  } cases[] = {
      {1000, 5, 3, 44100, true},   {22049, 5, 3, 44100, true},   {22050, 5, 3, 44100, false},
      {30000, 5, 3, 44100, false}, {14000, 5, 3, 22050, false},  {0, 5, 3, 44100, false},
      {-100, 5, 3, 44100, false},  {1000, 0, 3, 44100, false},   {1000, 37, 3, 44100, false},
      {nan, 5, 3, 44100, false},   {1000, nan, 3, 44100, false}, {1000, 5, nan, 44100, false},
      {1000, 5, 40, 44100, true},  {1000, 5, 3, 0, false},
  };
  for (const Case& c : cases) {
    PeakingBand band;
    EXPECT_EQ(band.Set(c.centre, c.bandwidth, c.gain, c.rate), c.ok)
        << c.centre << " " << c.bandwidth << " " << c.gain << " " << c.rate;
  }
  // A refused change keeps the band as it was.
  EqChain eq;
  const int b = eq.AddBand();
  ASSERT_TRUE(eq.SetBand(b, 1000, 5, 12, 44100));
  // The refused call leaves the band at +12 dB, which the next line measures.
  EXPECT_FALSE(eq.SetBand(b, 30000, 5, -12, 44100));
  EXPECT_NEAR(Db(ToneAmplitude(Filtered(eq, 1000), 1000, 44100, 4410) / 0.1), 12.0, 0.3);
}

TEST(ParamEq, GainBeyondTheRangeIsClamped) {
  EqChain eq;
  const int b = eq.AddBand();
  ASSERT_TRUE(eq.SetBand(b, 1000, 5, 40, 44100));
  // 40 dB is accepted, but the measured boost is 15 dB.
  EXPECT_NEAR(Db(ToneAmplitude(Filtered(eq, 1000), 1000, 44100, 4410) / 0.1), 15.0, 0.3);
}

// Three boosted bands are excited by 0.1 s of full-scale 80 Hz and then given two seconds of
// silence. Their state must reach exactly zero, and the output must be exact zeros from frame
// 80000 (about 1.8 s) onward.
TEST(ParamEq, SilentTailsFlushToZero) {
  EqChain eq;
  for (float hz : {80, 1000, 14000}) {
    const int b = eq.AddBand();
    ASSERT_TRUE(eq.SetBand(b, hz, 5, 12, 44100));
  }
  std::vector<float> buf = SineF(80, 44100, 4410, 1.0);
  eq.Process(buf.data(), 4410);
  // The 80 Hz band rings longest: it falls about 300 dB a second.
  std::vector<float> silence(2 * 88200, 0.0f);
  eq.Process(silence.data(), 88200);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(eq.Band(i)->StateMagnitude(), 0.0) << i;
  for (size_t i = 2 * 80000; i < silence.size(); ++i) ASSERT_EQ(silence[i], 0.0f) << i;
}

// The chain runs its bands interleaved; it must give what the bands give one after the other,
// across blocks of awkward sizes (shorter than the chain included) and with bands changed, muted,
// brought back, removed and added between blocks.
void ExpectChainEqualsTheBands() {
  // One change made before a block: set a slot's parameters, remove it, or add a band that must
  // land in the given slot.
  struct Op {
    enum { kSet, kRemove, kAdd } what;
    int slot;
    float hz, gainDb;
  };
  // before[b] lists the changes made before block b. Blocks 7 and 8 set eight bands to 0 dB,
  // leaving only bands 0 and 5 active; block 9 brings band 4 back, and block 11 brings bands 7 and
  // 8 back.
  const std::vector<Op> before[] = {
      {},
      {{Op::kSet, 3, 600, 12}},
      {{Op::kSet, 0, 80, 0}, {Op::kSet, 9, 14000, -15}},  // band 0 muted
      {},
      {{Op::kRemove, 5, 0, 0}},
      {{Op::kSet, 0, 100, 9}},  // back from mute: starts from rest
      {{Op::kAdd, 5, 2500, -7}},
      {{Op::kSet, 1, 1000, 0},
       {Op::kSet, 2, 1000, 0},
       {Op::kSet, 4, 1000, 0},
       {Op::kSet, 6, 1000, 0}},
      {{Op::kSet, 7, 1000, 0},
       {Op::kSet, 8, 1000, 0},
       {Op::kSet, 9, 1000, 0},
       {Op::kSet, 3, 1000, 0}},
      {{Op::kSet, 4, 1000, 4}},
      {},
      {{Op::kSet, 7, 9000, 6}, {Op::kSet, 8, 11000, -6}},
  };
  // Block lengths in frames; the static_assert keeps one change list per block.
  const size_t sizes[] = {2205, 1, 3, 9, 7, 257, 1001, 10, 2, 300, 4099, 11};
  static_assert(std::size(sizes) == std::size(before));

  const float centres[10] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 14000};
  EqChain eq;
  // Reference bands, one per chain slot. used marks the slots the chain currently holds, and the
  // references run in slot order, which is the order the chain's result must match.
  PeakingBand ref[EqChain::kMaxBands];
  bool used[EqChain::kMaxBands] = {};
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(eq.AddBand(), i);
    const float gain = i % 2 ? 6.0f : -6.0f;
    ASSERT_TRUE(eq.SetBand(i, centres[i], 5, gain, 44100));
    ASSERT_TRUE(ref[i].Set(centres[i], 5, gain, 44100));
    used[i] = true;
  }

  // A linear congruential generator; its top 24 bits give a uniform value in [0, 1), which is
  // shifted to ±0.5 and scaled to ±0.025.
  uint32_t noise = 1;
  size_t at = 0;
  for (size_t b = 0; b < std::size(sizes); ++b) {
    for (const Op& op : before[b]) {
      if (op.what == Op::kRemove) {
        eq.RemoveBand(op.slot);
        // A removed slot's reference is replaced by a default band and no longer run.
        ref[op.slot] = PeakingBand();
        used[op.slot] = false;
        continue;
      }
      if (op.what == Op::kAdd) {
        ASSERT_EQ(eq.AddBand(), op.slot);
        // An added band gets a fresh reference band, to match a chain band that starts from rest.
        ref[op.slot] = PeakingBand();
        used[op.slot] = true;
      }
      ASSERT_TRUE(eq.SetBand(op.slot, op.hz, 5, op.gainDb, 44100));
      ASSERT_TRUE(ref[op.slot].Set(op.hz, 5, op.gainDb, 44100));
    }
    std::vector<float> in(2 * sizes[b]);
    for (size_t i = 0; i < sizes[b]; ++i, ++at) {
      noise = noise * 1664525u + 1013904223u;
      // at counts frames across all blocks, so the tones continue without a phase jump at block
      // boundaries.
      const double t = double(at) / 44100;
      // The left channel carries 90 Hz, 3100 Hz and the noise, while the right carries 610 Hz and
      // 12000 Hz, so a mix-up between the two channels' filter state would show.
      in[2 * i] = float(0.3 * std::sin(2 * kPi * 90 * t) + 0.1 * std::sin(2 * kPi * 3100 * t) +
                        0.05 * (double(noise >> 8) / double(1 << 24) - 0.5));
      in[2 * i + 1] =
          float(0.25 * std::sin(2 * kPi * 610 * t + 1) + 0.1 * std::sin(2 * kPi * 12000 * t));
    }
    std::vector<float> got = in, want = in;
    eq.Process(got.data(), sizes[b]);
    for (int k = 0; k < EqChain::kMaxBands; ++k)
      if (used[k]) ref[k].Process(want.data(), sizes[b]);
    // The tolerance is 1e-5 absolute, becoming relative for samples larger than 1 in magnitude.
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_NEAR(got[i], want[i], 1e-5 * std::max(1.0f, std::abs(want[i])))
          << "block " << b << " frame " << i / 2 << " channel " << i % 2;
  }
}

TEST(ParamEq, ChainEqualsTheBandsOneAfterTheOther) {
  struct WideAgain {
    // The destructor turns wide vectors back on when the test ends, even after a fatal failure in
    // the loop, so later tests do not run with them off.
    ~WideAgain() { EqAllowWideVectors(true); }
  } wideAgain;
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide vectors where available" : "two lanes");
    EqAllowWideVectors(wide);
    // An ASSERT inside the helper only returns from the helper; ASSERT_NO_FATAL_FAILURE stops the
    // loop here as well.
    ASSERT_NO_FATAL_FAILURE(ExpectChainEqualsTheBands());
  }
}

TEST(Fft, OneKilohertzPeaksInItsBin) {
  Fft1024 fft;
  float mags[512];
  const std::vector<int16_t> tone = Sine16(1000, 44100, 1024);
  fft.Magnitudes(tone.data(), mags);
  const size_t peak = size_t(std::max_element(mags, mags + 512) - mags);
  EXPECT_EQ(peak, 23u);  // 1000 / (44100 / 1024) = 23.2
  EXPECT_GT(mags[peak], 0.8f);
  EXPECT_LT(mags[peak], 1.05f);
  // Bin 100, about 4.3 kHz, lies far from the tone, so its leakage must stay below 0.001.
  EXPECT_LT(mags[100], 0.001f);
}

TEST(Fft, FullScaleSineOnABinReadsOne) {
  Fft1024 fft;
  float mags[512];
  for (int bin : {5, 100, 300, 500}) {
    const std::vector<int16_t> tone = Sine16(bin * 44100.0 / 1024, 44100, 1024);
    fft.Magnitudes(tone.data(), mags);
    // A full-scale tone exactly on a bin reads 1.0 in that bin, so the magnitudes are scaled to
    // make full scale 1 after windowing.
    EXPECT_NEAR(mags[bin], 1.0f, 0.01f) << bin;
    EXPECT_NEAR(mags[bin + 1], 0.5f, 0.01f) << bin;  // the Hann window's neighbour
    EXPECT_LT(mags[bin + 3], 0.001f) << bin;
  }
}

// All-zero input gives exact zeros. With the right channel set to the negation of the left, the
// channels cancel exactly, so the spectrum is zero too.
TEST(Fft, SilenceAndOppositeChannelsGiveZero) {
  Fft1024 fft;
  float mags[512];
  std::vector<int16_t> s(2048, 0);
  fft.Magnitudes(s.data(), mags);
  EXPECT_EQ(*std::max_element(mags, mags + 512), 0.0f);
  s = Sine16(2000, 44100, 1024);
  for (size_t i = 0; i < 1024; ++i) s[2 * i + 1] = int16_t(-s[2 * i]);
  fft.Magnitudes(s.data(), mags);
  EXPECT_EQ(*std::max_element(mags, mags + 512), 0.0f);
}

TEST(Fft, MonoFloatMatchesStereoInput) {
  Fft1024 fft;
  float a[512], b[512];
  const std::vector<int16_t> st = Sine16(5000, 44100, 1024, 0.5);
  std::vector<float> mono(1024);
  // Dividing the left samples by 32768 gives the float input MagnitudesMono expects, and both
  // paths must agree within 1e-6.
  for (size_t i = 0; i < 1024; ++i) mono[i] = st[2 * i] / 32768.0f;
  fft.Magnitudes(st.data(), a);
  fft.MagnitudesMono(mono.data(), b);
  for (int k = 0; k < 512; ++k) ASSERT_NEAR(a[k], b[k], 1e-6f) << k;
}

TEST(Level, PeaksPerChannel) {
  struct Case {
    std::vector<int16_t> samples;
    uint32_t left, right;
  } cases[] = {
      {{}, 0, 0},
      {{0, 0, 0, 0}, 0, 0},
      {{-32768, 32767}, 32768, 32767},
      {{100, -5, -200, 3, 50, 7}, 200, 7},
      {{8192, 16384}, 8192, 16384},
  };
  for (const Case& c : cases) {
    // PeakLevel gives the largest absolute sample of each channel as an unsigned value, so -32768
    // reads 32768; zero frames give 0 and 0.
    const StereoLevel l = PeakLevel(c.samples.data(), c.samples.size() / 2);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.right, c.right);
    // Word packs left into the low 16 bits and right into the high 16 bits.
    EXPECT_EQ(l.Word(), c.left | c.right << 16);
  }
}

TEST(SampleHistory, KeepsTheLatestFramesAcrossTheWrap) {
  // A ring of 8 stereo frames. Latest writes the newest n frames, oldest first, and any frame it
  // does not hold reads as zeros.
  SampleHistory h(8);
  std::vector<int16_t> out(2 * 6, -1);
  h.Latest(out.data(), 6);
  // Before any Push, all six requested frames are silence.
  EXPECT_EQ(out, std::vector<int16_t>(12, 0));

  std::vector<int16_t> in;
  for (int16_t i = 1; i <= 10; ++i) in.push_back(i), in.push_back(int16_t(-i));
  h.Push(in.data(), 3);
  h.Latest(out.data(), 4);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 8),
            (std::vector<int16_t>{0, 0, 1, -1, 2, -2, 3, -3}));
  // in.data()+6 starts at frame 4, past three frames of two samples. Ten frames have now been
  // pushed, so the ring holds frames 3 to 10, and a request for 10 gets two zero frames first.
  h.Push(in.data() + 6, 7);  // frames 4..10; the ring wraps
  std::vector<int16_t> all(2 * 10, -1);
  h.Latest(all.data(), 10);
  EXPECT_EQ(all, (std::vector<int16_t>{0, 0,  0, 0,  3, -3, 4, -4, 5,  -5,
                                       6, -6, 7, -7, 8, -8, 9, -9, 10, -10}));
  // Skipping the newest frames (still in the device) reads the ones before them, across the
  // wrap; what lies before anything pushed is silence.
  std::vector<int16_t> skipped(2 * 4, -1);
  // The third argument skips the newest frames. Skipping 3 (frames 10, 9 and 8) gives frames 4 to
  // 7. Skipping 6 ends at frame 4, and frames 1 and 2 have left the ring, so they read as zeros.
  h.Latest(skipped.data(), 4, 3);
  EXPECT_EQ(skipped, (std::vector<int16_t>{4, -4, 5, -5, 6, -6, 7, -7}));
  h.Latest(skipped.data(), 4, 6);
  EXPECT_EQ(skipped, (std::vector<int16_t>{0, 0, 0, 0, 3, -3, 4, -4}));
  // More than the ring at once keeps the newest.
  std::vector<int16_t> big(2 * 20);
  std::iota(big.begin(), big.end(), int16_t(0));
  h.Push(big.data(), 20);
  h.Latest(out.data(), 1);
  // iota numbers the 40 samples 0 to 39, so the newest frame is 38, 39.
  EXPECT_EQ(out[0], 38);
  EXPECT_EQ(out[1], 39);
  // After Clear the ring reads as silence again. Null buffers with a zero count are accepted.
  h.Clear();
  h.Latest(out.data(), 1);
  EXPECT_EQ(out[0], 0);
  h.Push(nullptr, 0);
  h.Latest(nullptr, 0);
}

}  // namespace
