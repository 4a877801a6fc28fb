/*
 * Checks the stages of a cepstral pitch estimator one by one, then the estimator as a whole and
 * the voicing detector. In the stages tested here, a log spectrum becomes a cepstrum, peaks are
 * narrowed to candidates, candidates get three features each, and a classifier picks one from
 * class distances. The records hold pointers to the caller's arrays and counts, so a test binds
 * them first and then calls process. Output variables often start at -1 to show whether a call
 * wrote them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "harmony/cepstrum_parts.h"
#include "harmony/component_base.h"
#include "harmony/raw_pitch.h"
#include "harmony/voicing_detector.h"

namespace vx {
namespace {

TEST(HarmonyRawPitchTables, WindowsAndPeriodWeight) {
  double kaiser[160];
  rpl_RawPitchKaiserWindow(kaiser);
  EXPECT_NEAR(kaiser[0], 0.0572, 5e-5);
  EXPECT_NEAR(kaiser[159], 0.0572, 5e-5);
  // The centre of 160 points lies between indices 79 and 80, so the sample at 80 is half a step
  // off the top and falls slightly short of 1.
  EXPECT_NEAR(kaiser[80], 0.99992, 5e-5);
  double smooth[129];
  rpl_RawPitchSmoothingWindow(smooth);
  const double rows[17] = {1, 0.993745, 0.972955, 0.932617, 0.86746, 0.775157, 0.658612, 0.52637, 0.390954,
                           0.265797, 0.161899, 0.0853694, 0.0365615, 0.0108897, 0.000883867, 0.00124553,
                           0.00125284};
  // Every eighth of the 129 entries is compared, from 0 to 128, which takes in both ends.
  for (int i = 0; i < 17; ++i) EXPECT_DOUBLE_EQ(smooth[8 * i], rows[i]);
  // The check stops at 104 because the table turns up again near its end: entry 112 is 0.000883867
  // but entry 120 is 0.00124553.
  for (int k = 0; k < 104; ++k) EXPECT_GE(smooth[k], smooth[k + 1]);  // falls smoothly over the main part
  EXPECT_NEAR(rpl_RawPitchPeriodWeight(0), 0.7857, 1e-4);
  EXPECT_NEAR(rpl_RawPitchPeriodWeight(662), 4.0024, 1e-4);
}

TEST(HarmonyRealCepstrum, ZeroInputGivesLogOfBiasAtQuefrencyZero) {
  rpl_RealCepstrum* c = rpl_RealCepstrumNew();
  // The input is shorter than the output, 160 samples against 256; the two lengths are set
  // separately.
  std::vector<double> in(160, 0.0), out(256);
  rpl_RealCepstrumSetInputPointer(c, in.data());
  rpl_RealCepstrumSetInputLength(c, 160);
  ASSERT_EQ(rpl_RealCepstrumSetOutputLength(c, 256), 0);
  rpl_RealCepstrumSetOutputPointer(c, out.data());
  // This bias is 2 to the power -24. It keeps the logarithm finite for empty bins, and half its
  // base-2 logarithm is the -12 expected below.
  rpl_RealCepstrumSetLogBias(c, 5.960464477539063e-08);
  ASSERT_EQ(rpl_RealCepstrumProcess(c), 0);
  // Every power bin is 0, so the log spectrum is -12 throughout: a constant spectrum.
  EXPECT_NEAR(out[0], -12.0, 1e-9);
  // A constant spectrum transforms to a single value at index 0, so everything else must vanish.
  for (int q = 1; q < 256; ++q) ASSERT_NEAR(out[q], 0.0, 1e-9) << q;
  EXPECT_NE(rpl_RealCepstrumSetOutputLength(c, 1), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_RealCepstrumSetOutputLength: Output vector length must be >= 2.");
  // 96 passes the minimum of 2 and so reaches the separate power-of-two check.
  EXPECT_NE(rpl_RealCepstrumSetOutputLength(c, 96), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_RealCepstrumSetOutputLength: Length of output vector must be a power of 2");
  rpl_RealCepstrumFree(c);
}

// Positions and magnitudes run in parallel, one entry per peak; the expected candidates are in
// output order.
struct SelectorCase {
  std::vector<double> positions, magnitudes, expected;
};

TEST(HarmonyPitchCandSelector, BiggestPeaksThenFirstPeaks) {
  // With the range 44 to 662, three biggest and two first peaks, the first row drops 30 despite
  // its magnitude of 9, takes 200, 400 and 300 by falling magnitude, then adds 100 as an early
  // peak not yet taken. In the last row 90, 80 and 70 win by size, and 50 and 60 follow in order
  // of position. A row with no peak in range gives no candidates, not an error.
  const SelectorCase cases[] = {
      {{30, 100, 200, 300, 400, 662}, {9, 1, 5, 3, 4, 10}, {200, 400, 300, 100}},
      {{662, 100}, {1, 2}, {100, 662}},  // 662 may be the first candidate only
      {{20, 700}, {1, 1}, {}},
      {{50, 60, 70, 80, 90}, {1, 2, 3, 4, 5}, {90, 80, 70, 50, 60}},
  };
  rpl_PitchCandSelector* s = rpl_PitchCandSelectorNew();
  rpl_PitchCandSelectorSetMinMaxIndices(s, 44, 662);
  rpl_PitchCandSelectorSetNumPeaks(s, 3, 2);
  for (const SelectorCase& c : cases) {
    // The count starts at -1 so that the empty case proves that 0 was written.
    int32_t peaks = static_cast<int32_t>(c.positions.size()), count = -1;
    double cands[5];
    rpl_PitchCandSelectorSetPeakPointers(s, c.positions.data(), c.magnitudes.data(), &peaks);
    rpl_PitchCandSelectorSetOutputPointers(s, cands, &count);
    ASSERT_EQ(rpl_PitchCandSelectorProcess(s), 0);
    ASSERT_EQ(count, static_cast<int32_t>(c.expected.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(cands[i], c.expected[i]) << i;
    // The output has 3 + 2 = 5 slots, and those past the count must be cleared so that no
    // candidate from an earlier row remains.
    for (int i = count; i < 5; ++i) EXPECT_EQ(cands[i], 0.0);
  }
  EXPECT_NE(rpl_PitchCandSelectorSetNumPeaks(s, 0, 2), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_PitchCandSelectorSetNumPeaks: Invalid NumBiggestPeaks or NumFirstPeaks (<= 0)");
  rpl_PitchCandSelectorFree(s);
}

TEST(HarmonyExtractFeatures, NormalisedOwnPeakAndHarmonicPeaks) {
  const double pos[4] = {100, 200, 210, 300};
  const double mag[4] = {2, 1, 3, 0.5};
  // Candidates 100 and 210 have weighted magnitudes 4 and 6. Their sum of 10 divides the harmonic
  // peaks as well as the candidates' own values.
  const double weighted[4] = {4, 2, 6, 1};
  const double cands[2] = {100, 210};
  int32_t peaks = 4, count = 2;
  // Three features per candidate, stored together: own peak, then the peaks near two and three
  // times its position.
  double f[6];
  rpl_ExtractFeatures* e = rpl_ExtractFeaturesNew();
  rpl_ExtractFeaturesSetPeakPointers(e, pos, mag, weighted, &peaks);
  rpl_ExtractFeaturesSetCandidatePointers(e, cands, &count);
  rpl_ExtractFeaturesSetOutputPointer(e, f);
  ASSERT_EQ(rpl_ExtractFeaturesProcess(e), 0);
  EXPECT_DOUBLE_EQ(f[0], 0.4);  // 4 / (4 + 6)
  EXPECT_DOUBLE_EQ(f[3], 0.6);
  // The search width is 20 % of the multiple, so 160 to 240 takes in the peaks at 200 and 210, and
  // the larger one gives 3 / 10.
  EXPECT_DOUBLE_EQ(f[1], 0.3);  // largest magnitude within 200 +- 40: 3 at 210
  EXPECT_DOUBLE_EQ(f[2], 0.05); // 300 +- 60: 0.5
  EXPECT_DOUBLE_EQ(f[4], 0.0);  // 420 +- 84: none
  // Three times 210 is 630, with 126 either side; the highest peak is at 300, so a missing
  // harmonic counts as 0.
  EXPECT_DOUBLE_EQ(f[5], 0.0);
  rpl_ExtractFeaturesFree(e);
}

TEST(HarmonyPitchClassifier, PicksCandidateClosestToPitchClassRelativeToOthers) {
  const double cands[2] = {120, 240};
  // Each candidate has four distances in a row, one per class, and index 1 is the pitch class. The
  // score is the smallest distance to another class minus the distance to the pitch class, and the
  // highest score wins.
  const double dist[8] = {5, 1, 3, 4, 2, -1, 9, 9};  // scores 3 - 1 = 2 and 2 - (-1) = 3
  const int32_t classes = 4, pitchClass = 1;
  int32_t count = 2;
  double out = 0;
  rpl_PitchClassifier* p = rpl_PitchClassifierNew();
  rpl_PitchClassifierSetCandidatePointers(p, cands, &count);
  rpl_PitchClassifierSetDistancePointers(p, dist, &classes, &pitchClass);
  rpl_PitchClassifierSetOutputPointer(p, &out);
  ASSERT_EQ(rpl_PitchClassifierProcess(p), 0);
  EXPECT_EQ(out, 240);
  rpl_PitchClassifierFree(p);
}

// The raw estimator fed directly with quarter-rate frames of a harmonic tone.
TEST(HarmonyRawPitch, HarmonicToneGivesItsPeriodOncePerInterval) {
  // These frequencies give periods from 490 samples at 90 Hz down to about 46 at 950 Hz, expressed
  // at 44.1 kHz although the frames arrive at an eighth of that rate.
  for (double freq : {90.0, 150.0, 300.0, 600.0, 950.0}) {
    rpl_SPACE_RawPitch* r = rpl_SPACE_RawPitchNew();
    ASSERT_NE(r, nullptr);
    // Equal weights favour no period, so the result rests on the tone alone. The length must cover
    // the longest period.
    std::vector<double> weights(1024, 1.0);
    double frame[4], out = -1;
    rpl_SPACE_RawPitchSetInputPortPointer(r, frame, 4);
    rpl_SPACE_RawPitchSetTrackerWeightPointer(r, weights.data(), 1024);
    rpl_SPACE_RawPitchSetOutputPointer(r, &out);
    // With frames of 4 samples, an interval of 32 means one estimate in every 8 calls.
    rpl_SPACE_RawPitchSetPitchInterval(r, 32);
    const double rate = 44100.0 / 8;
    int updates = 0;
    double last = -1;
    for (int call = 0; call < 400; ++call) {
      for (int i = 0; i < 4; ++i) {
        const double t = (call * 4 + i) / rate;
        frame[i] = 0;
        // Harmonics stop below half the rate, 2756.25 Hz, to avoid aliasing. At 950 Hz that leaves
        // two, as the third would be at 2850 Hz.
        for (int h = 1; h * freq < rate / 2; ++h) frame[i] += std::sin(2 * std::numbers::pi * h * freq * t) / h;
      }
      // Resetting to -1 before each call tells a fresh estimate from one left over.
      out = -1;
      ASSERT_EQ(rpl_SPACE_RawPitchProcess(r), 0);
      if (out != -1) {
        ++updates;
        last = out;
        // The first estimate comes on call 0, not after a full interval, and then on calls 8, 16
        // and so on.
        EXPECT_EQ(call % 8, 0);
      }
    }
    // 400 calls at one estimate per 8 calls.
    EXPECT_EQ(updates, 50);
    // Whole samples at 44.1 kHz: within one sample or 1 %.
    EXPECT_NEAR(last, 44100.0 / freq, 1.0 + 0.01 * 44100.0 / freq) << freq;
    rpl_SPACE_RawPitchFree(r);
  }
}

TEST(HarmonyRawPitch, ShortWeightingFunctionRefusedOnFirstCall) {
  rpl_SPACE_RawPitch* r = rpl_SPACE_RawPitchNew();
  // 600 weights are fewer than the longest period a new record allows.
  std::vector<double> weights(600, 1.0);
  double frame[4] = {}, out = 0;
  rpl_SPACE_RawPitchSetInputPortPointer(r, frame, 4);
  rpl_SPACE_RawPitchSetTrackerWeightPointer(r, weights.data(), 600);
  rpl_SPACE_RawPitchSetOutputPointer(r, &out);
  EXPECT_NE(rpl_SPACE_RawPitchProcess(r), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_SPACE_RawPitchProcess: Input tracker weighting fcn must be as long as the maximum period.");
  // 30 is not a multiple of the frame size 4. This error is the one reported even though the
  // weights are still too short.
  rpl_SPACE_RawPitchSetPitchInterval(r, 30);
  EXPECT_NE(rpl_SPACE_RawPitchProcess(r), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_SPACE_RawPitchProcess: Pitch interval must be an integer multiple of the input frame size.");
  // Equal limits are refused too, so the range must have a minimum strictly below its maximum.
  EXPECT_NE(rpl_SPACE_RawPitchSetPitchRange(r, 100, 100, 8), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_SPACE_RawPitchSetPitchRange: Minimum pitch period must less than maximum pitch period.");
  rpl_SPACE_RawPitchFree(r);
}

// The voicing detector alone, fed with zero frames and a pitch cell.
class VoicingDetectorTest : public ::testing::Test {
 protected:
  // Everything is bound to members of the fixture, so a test changes the pitch or the samples by
  // plain assignment between calls.
  void SetUp() override {
    v = rpl_SPACE_VoicingDetectorNew();
    ASSERT_NE(v, nullptr);
    rpl_SPACE_VoicingDetectorSetInputHiRatePtr(v, hi, 16);
    rpl_SPACE_VoicingDetectorSetInputLoRatePtr(v, lo, 4);
    rpl_SPACE_VoicingDetectorSetPitchPtr(v, &pitch);
    rpl_SPACE_VoicingDetectorSetOutputPtr(v, &out);
    rpl_SPACE_VoicingDetectorSetPitchDelay(v, 320);
    // At 16 high-rate samples a call, 128 samples make one classification in every 8 calls.
    rpl_SPACE_VoicingDetectorSetClassInterval(v, 128);
  }
  void TearDown() override { rpl_SPACE_VoicingDetectorFree(v); }
  rpl_SPACE_VoicingDetector* v = nullptr;
  double hi[16] = {}, lo[4] = {};
  double pitch = 100;
  // A start value that is not a class shows whether a call has written a result.
  int32_t out = -1;
};

TEST_F(VoicingDetectorTest, DigitalSilenceIsClassZero) {
  for (int i = 0; i < 64; ++i) ASSERT_EQ(rpl_SPACE_VoicingDetectorProcess(v), 0);
  // Zero samples would have no finite logarithm, so the energy must stop at this floor.
  EXPECT_EQ(v->FrameEnergy, -140.0);
  EXPECT_EQ(out, 0);
}

TEST_F(VoicingDetectorTest, PeriodTooLongForLowRateWindowFailsAndRetries) {
  // With the 33 extra samples this needs 96 + 33 = 129 places, one more than the 128 available.
  pitch = 384;  // 96 low-rate samples
  EXPECT_NE(rpl_SPACE_VoicingDetectorProcess(v), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_SPACE_VoicingDetector (VUVFeatures): Pitch + Subframe size is too large for 22k buffer!");
  // A failed call must leave the caller's last class untouched.
  EXPECT_EQ(out, -1);
  pitch = 383;  // floor(95.75) + 33 = 128 still fits
  // The very next call classifies, so the failure did not use up the turn and the caller need not
  // wait another 8 calls.
  EXPECT_EQ(rpl_SPACE_VoicingDetectorProcess(v), 0);
  EXPECT_EQ(out, 0);
}

TEST_F(VoicingDetectorTest, TransitionFlagPromotesUnvoicedFrames) {
  // The window read on call 56 holds samples 276..787: the older part alternates
  // in sign (crossing at every sample) and the newer part from sample 500 on does not.
  rpl_SPACE_VoicingDetectorSetUVtoVparams(v, 1, 2.65);
  // Call 56 is a multiple of 8, so the loop ends on a call that classifies.
  for (int call = 0; call <= 56; ++call) {
    for (int i = 0; i < 16; ++i) {
      const int n = call * 16 + i;
      // Both parts have the same magnitude of 0.3, so the halves differ in zero crossings and not
      // in level.
      hi[i] = n < 500 ? (n % 2 ? 0.3 : -0.3) : 0.3;
    }
    ASSERT_EQ(rpl_SPACE_VoicingDetectorProcess(v), 0);
  }
  EXPECT_EQ(v->TransitionFlag, 1);
  EXPECT_GE(out, 2);
  // The first argument is a switch, and values other than 0 and 1 are refused.
  EXPECT_NE(rpl_SPACE_VoicingDetectorSetUVtoVparams(v, 2, 1.0), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_SPACE_VoicingDetectorSetUVtoVparams: Force UV/V transition frames to Voiced must be 0 or 1.");
}

}  // namespace
}  // namespace vx
