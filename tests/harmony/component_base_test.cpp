/*
 * Pins down the rules shared by the harmony components: how setters treat bad values and null
 * records, how the error text is kept, and how the random generator steps. A failure stores one
 * text of the form name, colon, message, which stays readable until it is cleared or replaced. The
 * generator keeps one shared state, so a test must seed it before it relies on a value.
 */
#include "harmony/component_base.h"

#include <gtest/gtest.h>

#include <string>

#include "harmony/biquad_fft.h"
#include "harmony/pitch_tracker.h"

namespace vx {
namespace {

TEST(HarmonyComponentBase, RefusedValueOnNullRecordReportsButSucceeds) {
  rpl_ClearErrorText();
  // The value is tested before the record, so the text is set even though there is no record to
  // fail on.
  EXPECT_EQ(rpl_BiquadSetLength(nullptr, 0), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_BiquadSetLength: Length must be > 0.");
  // A good value on a null record does nothing and reports nothing.
  rpl_ClearErrorText();
  EXPECT_EQ(rpl_BiquadSetLength(nullptr, 8), 0);
  EXPECT_STREQ(rpl_ErrorText(), "");
}

TEST(HarmonyComponentBase, RefusedValueOnRecordFailsAndKeepsOldValue) {
  rpl_Biquad* b = rpl_BiquadNew();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Length, 32);
  EXPECT_NE(rpl_BiquadSetLength(b, -3), 0);
  // The refused length leaves the default of 32 in force.
  EXPECT_EQ(b->Length, 32);
  rpl_BiquadFree(b);
  rpl_BiquadFree(nullptr);
}

TEST(HarmonyComponentBase, SecondFailureReplacesErrorText) {
  rpl_PitchTrackerSetSampleRate(nullptr, 0.0);
  // One text is held, not a list, so the sample rate error above is lost.
  rpl_PitchTrackerSetWeight(nullptr, -1.0);
  EXPECT_EQ(std::string(rpl_ErrorText()), "rpl_PitchTrackerSetWeight: Weight must be > 0");
}

TEST(HarmonyComponentBase, NullRecordDefaultsAreReported) {
  // Unlike the setters, this call returns a failure for a null record.
  EXPECT_NE(rpl_BiquadInitDefinedParameters(nullptr), 0);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "rpl_BiquadInitDefinedParameters: Cannot set defined parameters with a NULL component structure pointer");
}

TEST(HarmonyComponentBase, ErrorTextLimitsNameAndMessage) {
  // Both strings exceed their limits and are cut, not refused: 300 to 256 characters and 600 to
  // 512.
  const std::string name(300, 'n'), message(600, 'm');
  rpl_ReportError(name.c_str(), message.c_str());
  EXPECT_EQ(std::string(rpl_ErrorText()), std::string(256, 'n') + ": " + std::string(512, 'm'));
}

TEST(HarmonyComponentBase, SharedGeneratorFollowsItsRecurrence) {
  // From state 1: 1 x 22695477 + 1 = 22695478, >> 16 = 346.
  rpl_SeedRandom(0);  // state 0, one draw discarded: state becomes 1
  // 0 x 22695477 + 1 = 1.
  EXPECT_EQ(rpl_RandomState(), 1u);
  uint32_t state = 1;
  for (int i = 0; i < 5; ++i) {
    state = state * 22695477u + 1u;
    // The mask keeps 15 bits, so results run from 0 to 32767.
    EXPECT_EQ(rpl_Random(), static_cast<int32_t>((state >> 16) & 0x7FFF));
  }
  rpl_SeedRandom(0);
  EXPECT_EQ(rpl_Random(), 346);
}

TEST(HarmonyComponentBase, SeedingYieldsSecondValueOfSeededSequence) {
  const uint32_t seed = 12345;
  uint32_t state = seed;
  // This step stands for the draw that seeding discards, and the next for the first value
  // returned.
  state = state * 22695477u + 1u;
  state = state * 22695477u + 1u;
  rpl_SeedRandom(seed);
  EXPECT_EQ(rpl_Random(), static_cast<int32_t>((state >> 16) & 0x7FFF));
  rpl_SeedRandom(99);
  for (int i = 0; i < 100; ++i) {
    const double u = rpl_RandomUniform(-2.0, 3.0);
    EXPECT_GE(u, -2.0);
    EXPECT_LE(u, 3.0);
  }
}

}  // namespace
}  // namespace vx
