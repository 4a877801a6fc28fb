/*
 * Checks a lookup table, a random generator and a stereo mixer through their C-style handles. Each
 * test creates a handle, gives it pointers to its own buffers, runs it one block at a time with
 * the Process call and frees it at the end. The handles keep those pointers, so later Process
 * calls fill the same buffers and pick up settings changed in between. Setters return 0 on
 * success, and where the text of a refusal is checked, it is read from rpl_ErrorText straight
 * after the refused call.
 */
#include "harmony/utility_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harmony/component_base.h"

namespace vx {
namespace {

TEST(HarmonyLookupTable, PiecewiseLinearWithExtendedOrHeldEnds) {
  const double x[6] = {-24, -2, -1, 1, 2, 24};
  const double y[6] = {0, 0.3, 0.3, 0.3, 0, 0};
  // 1.5 lies halfway between the points (1, 0.3) and (2, 0), which gives 0.15. 30 is past the last
  // point, where the flat last segment extends as 0. -30 is 6 below the first point, where the
  // slope is 0.3 / 22, so the extended line gives about -6 x 0.01364 = -0.0818.
  const double in[5] = {0, 1.5, 30, -30, -1};
  double out[5];
  rpl_LookupTable* t = rpl_LookupTableSetNew();
  ASSERT_EQ(rpl_LookupTableSetBreakpoints(t, x, y, 6), 0);
  rpl_LookupTableSetInputPortPointer(t, in, 5);
  rpl_LookupTableSetOutputPortPointer(t, out);
  ASSERT_EQ(rpl_LookupTableProcess(t), 0);
  EXPECT_DOUBLE_EQ(out[0], 0.3);
  EXPECT_DOUBLE_EQ(out[1], 0.15);
  EXPECT_DOUBLE_EQ(out[2], 0.0);
  EXPECT_NEAR(out[3], -0.0818, 1e-4);
  EXPECT_DOUBLE_EQ(out[4], 0.3);
  // Only out[3] can show the change of mode: the last segment is flat at 0, so out[2] is the same
  // whether it is extended or held.
  rpl_LookupTableSetEndMode(t, 1);
  rpl_LookupTableProcess(t);
  EXPECT_DOUBLE_EQ(out[3], 0.0);  // held at Y[0]
  rpl_LookupTableFree(t);
}

TEST(HarmonyLookupTable, RefusesBadBreakpoints) {
  rpl_LookupTable* t = rpl_LookupTableSetNew();
  // Equal X values would make a segment of zero width. With a count of 1 there is no pair to
  // compare, so the second refusal is about the count.
  const double same[2] = {0, 0}, y[2] = {1, 2};
  EXPECT_NE(rpl_LookupTableSetBreakpoints(t, same, y, 2), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_LookupTableSetBreakpoints: Breakpoint X values must be strictly increasing");
  EXPECT_NE(rpl_LookupTableSetBreakpoints(t, same, y, 1), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_LookupTableSetBreakpoints: iNumBreakpoints must be >= 2.");
  // Without breakpoints every output is 0.
  const double in[1] = {5};
  // Starts at 9 so that a Process call that wrote nothing could not pass for an output of 0.
  double out[1] = {9};
  rpl_LookupTableSetInputPortPointer(t, in, 1);
  rpl_LookupTableSetOutputPortPointer(t, out);
  rpl_LookupTableProcess(t);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_NE(rpl_LookupTableSetInputPortPointer(t, in, 0), 0);
  rpl_LookupTableFree(t);
}

TEST(HarmonyFilteredRandom, ShiftRegisterSequenceDecimationAndRange) {
  // The block length is 4, so out must hold four values for each Process call.
  rpl_FilteredRandom* r = rpl_FilteredRandomNew(4);
  double out[4];
  rpl_FilteredRandomSetOutputPointer(r, out);
  ASSERT_EQ(rpl_FilteredRandomProcess(r), 0);
  // Register 42 shifted 10 times without a carry is 42 << 10, whose low 10 bits are 0.
  EXPECT_EQ(out[0], 0.0);
  // Reference stepping of the 24-bit register with feedback 0x87.
  uint32_t reg = 42 << 10;
  // Each output takes ten shifts. From 42 << 10 the top bit is first set after eight of them, the
  // ninth carries and XORs in 0x87 (135), and the tenth doubles that to 270 in the low bits, so
  // out[1] is 270 / 1023.
  for (int i = 1; i < 4; ++i) {
    for (int s = 0; s < 10; ++s) {
      // Read before the shift, because the mask then drops this bit.
      const bool carry = reg & 0x800000u;
      reg = (reg << 1) & 0xFFFFFFu;
      if (carry) reg ^= 0x87u;
    }
    EXPECT_DOUBLE_EQ(out[i], (reg & 1023u) / 1023.0) << i;
  }
  // Decimation holds each value for d outputs.
  rpl_FilteredRandomSetDecimationFactor(r, 2);
  rpl_FilteredRandomProcess(r);
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[2], out[3]);
  EXPECT_NE(out[1], out[2]);
  // Unsigned values stay in 0..1 and average near 0.5; signed ones in -1..1.
  rpl_FilteredRandomSetDecimationFactor(r, 1);
  double sum = 0;
  // 2500 blocks of 4 values make the 10000 that the sum is divided by.
  for (int i = 0; i < 2500; ++i) {
    rpl_FilteredRandomProcess(r);
    for (double v : out) {
      ASSERT_GE(v, 0.0);
      ASSERT_LE(v, 1.0);
      sum += v;
    }
  }
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);
  // Comes after the unsigned checks, because the setter refuses 0 and so cannot switch this
  // generator back.
  ASSERT_EQ(rpl_FilteredRandomSetSigned(r, 1), 0);
  bool negative = false;
  for (int i = 0; i < 100; ++i) {
    rpl_FilteredRandomProcess(r);
    for (double v : out) {
      ASSERT_GE(v, -1.0);
      ASSERT_LE(v, 1.0);
      negative |= v < 0;
    }
  }
  EXPECT_TRUE(negative);
  EXPECT_NE(rpl_FilteredRandomSetSigned(r, 0), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_FilteredRandomSetSigned: bSigned must be > 0.");
  EXPECT_NE(rpl_FilteredRandomSetDecimationFactor(r, 0), 0);
  rpl_FilteredRandomFree(r);
}

TEST(HarmonyFilteredRandom, SeedSetsRegisterAndFilterSmooths) {
  rpl_FilteredRandom* a = rpl_FilteredRandomNew(1);
  ASSERT_EQ(rpl_FilteredRandomSetSeed(a, 0.5), 0);
  EXPECT_EQ(a->Register, 8388606u);  // trunc(0.5 x 16777216 - 2)
  EXPECT_NE(rpl_FilteredRandomSetSeed(a, -0.1), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_FilteredRandomSetSeed: Seed must be in the range 0..1");
  rpl_FilteredRandomFree(a);

  // A one-pole low-pass through the biquad lowers the sample-to-sample change.
  auto roughness = [](bool filtered) {
    rpl_FilteredRandom* r = rpl_FilteredRandomNew(64);
    std::vector<double> out(64);
    rpl_FilteredRandomSetOutputPointer(r, out.data());
    // The gain at 0 Hz is 0.05 / (1 - 0.95) = 1, so the change drops through smoothing and not
    // through a lower level.
    if (filtered) rpl_FilteredRandomSetCoefficients(r, 0.05, 0, 0, -0.95, 0);
    double change = 0, last = 0;
    for (int block = 0; block < 50; ++block) {
      rpl_FilteredRandomProcess(r);
      // Skips the first 640 samples so that the filter's start from rest is not measured.
      if (block < 10) continue;
      for (double v : out) {
        change += std::fabs(v - last);
        last = v;
      }
    }
    rpl_FilteredRandomFree(r);
    return change;
  };
  EXPECT_LT(roughness(true), roughness(false) / 5);
}

TEST(HarmonyStereoMixer, ConstantPowerPanGainAndDither) {
  rpl_StereoMixer* m = rpl_StereoMixerNew();
  double a[4] = {1, 1, 1, 1}, b[4] = {0.5, 0.5, 0.5, 0.5};
  // The mixer gets the addresses of these variables, so they must stay alive for as long as it
  // processes.
  double gainA = 1.0, panA = 0.5, gainB = 2.0, panB = 0.0;
  double left[4], right[4];
  ASSERT_EQ(rpl_StereoMixerSetAudioInputPointer(m, 0, a, 4), 0);
  ASSERT_EQ(rpl_StereoMixerSetAudioInputPointer(m, 3, b, 4), 0);
  // The count follows the highest slot in use, not how many are set: slots 0 and 3 give 4.
  EXPECT_EQ(m->NumInputs, 4);
  rpl_StereoMixerSetGainInputPointer(m, 0, &gainA);
  rpl_StereoMixerSetPanInputPointer(m, 0, &panA);
  rpl_StereoMixerSetGainInputPointer(m, 3, &gainB);
  rpl_StereoMixerSetPanInputPointer(m, 3, &panB);
  rpl_StereoMixerSetOutputPointers(m, left, right);
  rpl_StereoMixerSetDitherBits(m, 0);  // no dither
  // Unset slots 1 and 2 carry nothing.
  ASSERT_EQ(rpl_StereoMixerProcess(m), 0);
  // Pan 0.5 sends sqrt(0.5) of input 0 to each side. Input 3 adds 0.5 x gain 2 = 1.0 at pan 0,
  // which is fully left. Dither of up to 2^-15 would break the 1e-12 tolerance, hence the 0 bits
  // above.
  EXPECT_NEAR(left[0], std::sqrt(0.5) + 1.0, 1e-12);
  EXPECT_NEAR(right[0], std::sqrt(0.5), 1e-12);
  EXPECT_GT(left[0], 1.0);  // no clipping unless asked
  rpl_StereoMixerSetClip(m, 1);
  rpl_StereoMixerProcess(m);
  EXPECT_DOUBLE_EQ(left[0], 0.9999999);

  rpl_StereoMixerSetClip(m, 0);
  rpl_StereoMixerSetDitherBits(m, 16);
  // No setter is needed, since Process reads the gains through their pointers. With both inputs
  // silent, the outputs hold nothing but dither, which must stay between 0 and one 16-bit step.
  gainA = gainB = 0.0;
  for (int block = 0; block < 200; ++block) {
    rpl_StereoMixerProcess(m);
    for (int i = 0; i < 4; ++i) {
      ASSERT_GE(left[i], 0.0);
      ASSERT_LE(left[i], std::ldexp(1.0, -15));
      ASSERT_GE(right[i], 0.0);
      ASSERT_LE(right[i], std::ldexp(1.0, -15));
    }
  }
  EXPECT_NE(rpl_StereoMixerSetAudioInputPointer(m, 17, a, 4), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_StereoMixerSetAudioInputPointer: Input number out of range");
  EXPECT_NE(rpl_StereoMixerSetAudioInputPointer(m, 1, a, 0), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_StereoMixerSetAudioInputPointer: NumSamples out of range");
  rpl_StereoMixerFree(m);
}

}  // namespace
}  // namespace vx
