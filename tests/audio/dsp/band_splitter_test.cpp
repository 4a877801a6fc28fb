/*
 * Checks the splitters that cut a block of float samples into frequency bands and merge them
 * again. SplitBuffer fills the band buffers from a block, and MergeBuffer sums them into the
 * caller's block and sets its byte count to what was split. Sizes are passed in bytes, while the
 * band buffers count floats. Levels are measured on the later half of each tone, after the filters
 * have settled, and Reset comes before a splitter is used for another signal.
 */
#include "audio/dsp/band_splitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/audio/dsp/dsp_test_signals.h"

namespace vx {
namespace {

using test::Bytes;

// Largest absolute sample from index from onwards, which leaves out the filters' start-up. It is 0
// when from lies past the end.
float PeakFrom(const std::vector<float>& v, size_t from) {
  float m = 0;
  for (size_t i = from; i < v.size(); ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

// Asking for 1 band gives 2 and asking for 6 gives 4. The outer two buffers are always filled; the
// third band adds LoMid_Buf and the fourth HiMid_Buf, and unused ones stay empty.
TEST(BandSplitter, BandCountIsClampedAndPicksTheBuffers) {
  struct Case {
    int32_t asked, bands;
    bool hiMid, loMid;
  } cases[] = {{1, 2, false, false}, {2, 2, false, false}, {3, 3, false, true}, {4, 4, true, true}, {6, 4, true, true}};
  for (const auto& c : cases) {
    TBandSplitter s(c.asked, 44100, 300, 1500, 5000);
    EXPECT_EQ(s.NumBands, c.bands) << c.asked;
    ASSERT_TRUE(s.SetupBuffers(Bytes(256)));
    EXPECT_EQ(s.Hi_Buf.size(), 256u);
    EXPECT_EQ(s.Lo_Buf.size(), 256u);
    EXPECT_EQ(s.HiMid_Buf.size(), c.hiMid ? 256u : 0u) << c.asked;
    EXPECT_EQ(s.LoMid_Buf.size(), c.loMid ? 256u : 0u) << c.asked;
  }
  TBandSplitter four(4, 44100, 300, 1500, 5000);
  // The constructor takes the crossovers from low to high, but the filters are numbered from the
  // top: 5000 belongs to a filter numbered 1, 1500 to one numbered 2 and 300 to those numbered 3.
  EXPECT_DOUBLE_EQ(four.HP_1_1.Fc, 5000.0);
  EXPECT_DOUBLE_EQ(four.LP_2_2.Fc, 1500.0);
  EXPECT_DOUBLE_EQ(four.HP_3_2.Fc, 300.0);
  EXPECT_EQ(four.HP_3_2.FilterMode, RBJHighPass);
  EXPECT_EQ(four.LP_3_1.FilterMode, RBJLowPass);
}

TEST(BandSplitter, EachBandHoldsItsRange) {
  TBandSplitter s(4, 48000, 200, 1000, 5000);
  struct Case {
    // Each tone lies well inside one band: 60 is below 200, 450 between 200 and 1000, 2200 between
    // 1000 and 5000, and 12000 above 5000.
    double freq;
    const std::vector<float>* band;
  } cases[] = {{60, &s.Lo_Buf}, {450, &s.LoMid_Buf}, {2200, &s.HiMid_Buf}, {12000, &s.Hi_Buf}};
  for (const auto& c : cases) {
    s.Reset(48000, 200, 1000, 5000, true);
    auto sig = test::Sine(9600, 0.5, c.freq, 48000);
    int32_t bytes = Bytes(sig.size());
    s.SplitBuffer(sig.data(), bytes);
    for (const auto* b : {&s.Lo_Buf, &s.LoMid_Buf, &s.HiMid_Buf, &s.Hi_Buf}) {
      // Compares addresses, not contents, to find the band that should hold the tone.
      if (b == c.band)
        EXPECT_GT(PeakFrom(*b, 4800), 0.4f) << c.freq;
      else
        EXPECT_LT(PeakFrom(*b, 4800), 0.2f) << c.freq;
    }
  }
}

TEST(BandSplitter, TwoBandMergeKeepsLengthAndLevel) {
  // With two bands only the last crossover counts, so the lower two can be 0.
  TBandSplitter s(2, 44100, 0, 0, 2000);
  auto sig = test::Sine(8820, 0.5, 1000, 44100);
  int32_t bytes = Bytes(sig.size());
  s.SplitBuffer(sig.data(), bytes);
  std::vector<float> merged(sig.size());
  int32_t mbytes = bytes;
  s.MergeBuffer(merged.data(), mbytes);
  EXPECT_EQ(mbytes, bytes);
  EXPECT_NEAR(PeakFrom(merged, 4410), 0.5f, 0.01f);  // the crossover sums to an all-pass

  // A silent block merges to silence; a longer block is shortened.
  std::vector<float> silent(8820, 0.0f), out(10000, 1.0f);
  s.Reset(44100, 0, 0, 2000, true);
  s.SplitBuffer(silent.data(), bytes);
  // The count goes in as 40000 bytes and comes back as 35280, the size of the split block. The
  // 1180 samples beyond it must be zeroed as well, since the check covers all 10000.
  int32_t longer = Bytes(out.size());
  s.MergeBuffer(out.data(), longer);
  EXPECT_EQ(longer, Bytes(8820));
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

// With nothing split, the byte count drops to 0, yet all 64 samples of the caller's block are
// still overwritten with silence. Both splitters keep this rule.
TEST(BandSplitter, MergeBeforeAnySplitIsSilent) {
  TBandSplitter s(3, 44100, 200, 800, 3000);
  std::vector<float> block(64, 0.7f);
  int32_t bytes = Bytes(64);
  s.MergeBuffer(block.data(), bytes);
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; }));
  TEightBandSplitter e(44100);
  bytes = Bytes(64);
  block.assign(64, 0.7f);
  e.MergeBuffer(block.data(), bytes);
  EXPECT_EQ(bytes, 0);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; }));
}

TEST(BandSplitter, BuffersOnlyGrow) {
  TBandSplitter s(2, 44100, 0, 0, 2000);
  ASSERT_TRUE(s.SetupBuffers(Bytes(1024)));
  ASSERT_TRUE(s.SetupBuffers(Bytes(100)));
  // The smaller request leaves the size at 4096 bytes, so a short block doesn't shrink the
  // buffers.
  EXPECT_EQ(s.BufSizeBytes, Bytes(1024));
  EXPECT_EQ(s.Hi_Buf.size(), 1024u);
}

TEST(EightBandSplitter, BandsFollowTheOctaveCrossovers) {
  TEightBandSplitter s(44100);
  EXPECT_DOUBLE_EQ(s.HP3200_2.GainMult, 1.296);
  EXPECT_DOUBLE_EQ(s.HP100_2.GainMult, 1.54);
  EXPECT_DOUBLE_EQ(s.HP6400_2.GainMult, 1.0);
  EXPECT_DOUBLE_EQ(s.LP800_1.Q, 0.7071);
  struct Case {
    // The inner tones sit near the geometric middle of their octave, for example 140 between 100
    // and 200.
    double freq;
    const std::vector<float>* band;
  } cases[] = {{40, &s.GT20_Buf},   {140, &s.GT100_Buf},   {280, &s.GT200_Buf},   {570, &s.GT400_Buf},
               {1130, &s.GT800_Buf}, {2260, &s.GT1600_Buf}, {4500, &s.GT3200_Buf}, {14000, &s.GT6400_Buf}};
  for (const auto& c : cases) {
    s.Reset(44100, true);
    auto sig = test::Sine(22050, 0.5, c.freq, 44100);
    int32_t bytes = Bytes(sig.size());
    s.SplitBuffer(sig.data(), bytes);
    float best = 0;
    // Stays null if every band is silent, which matches no expected band and fails the check.
    const std::vector<float>* loudest = nullptr;
    for (const auto* b : {&s.GT20_Buf, &s.GT100_Buf, &s.GT200_Buf, &s.GT400_Buf, &s.GT800_Buf, &s.GT1600_Buf,
                          &s.GT3200_Buf, &s.GT6400_Buf}) {
      const float p = PeakFrom(*b, 11025);
      if (p > best) best = p, loudest = b;
    }
    EXPECT_EQ(loudest, c.band) << c.freq;
  }
}

TEST(EightBandSplitter, MergeKeepsLengthAndRoughLevel) {
  TEightBandSplitter s(44100);
  for (double freq : {30.0, 150.0, 600.0, 3000.0, 12000.0}) {
    s.Reset(44100, true);
    auto sig = test::Sine(22050, 0.5, freq, 44100);
    int32_t bytes = Bytes(sig.size());
    s.SplitBuffer(sig.data(), bytes);
    std::vector<float> merged(sig.size());
    int32_t mbytes = bytes;
    s.MergeBuffer(merged.data(), mbytes);
    EXPECT_EQ(mbytes, bytes);
    const float peak = PeakFrom(merged, 11025);
    // Within about 4 dB: the lower high-passes carry make-up gains.
    EXPECT_GT(peak, 0.45f) << freq;
    // The input peak is 0.5, so 0.8 is a gain of 1.6, or about 4.1 dB, and the lower limit of 0.45
    // is a loss of about 0.9 dB.
    EXPECT_LT(peak, 0.8f) << freq;
  }
  std::vector<float> silent(4096, 0.0f), out(4096, 1.0f);
  s.Reset(44100, true);
  int32_t bytes = Bytes(silent.size());
  s.SplitBuffer(silent.data(), bytes);
  s.MergeBuffer(out.data(), bytes);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

}  // namespace
}  // namespace vx
