/*
 * Drives the whole harmony component through its public calls: creation with limits on voices and
 * doublings, harmony mode changes, and block processing from an input buffer to a stereo output
 * pair. Ports are bound once by address, then the test refills the input buffer and calls process
 * for every 32 samples. Refusals show up as a null record or a result of 1, with the reason in the
 * shared error text. The dry path is checked for its exact delay, and the pitch side for its
 * voiced flag and detected note.
 */
#include "harmony/audio_subsystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harmony/component_base.h"
#include "tests/harmony/pitch_front_end.h"

namespace vx {
namespace {

TEST(HarmonyTopComponent, RefusesVoiceAndDoublingCountsOutsideTheirRanges) {
  struct Case {
    int voices, doublings;
    const char* message;
  };
  // The values sit just outside the limits: 1 to 4 voices and 0 to 3 doublings. Each row breaks
  // one limit while the other argument is valid, so the message identifies the check that fired.
  const Case cases[] = {{0, 0, "Invalid number of harmony voices requested."},
                        {5, 0, "Invalid number of harmony voices requested."},
                        {1, -1, "Invalid number of doubled voices requested."},
                        {1, 4, "Invalid number of doubled voices requested."}};
  for (const Case& c : cases) {
    // Clearing first ensures that the text compared below comes from this case and not from the
    // row before it.
    rpl_ClearErrorText();
    EXPECT_EQ(HNHF_AudioSubsystemSetNew(c.voices, c.doublings, 0.0), nullptr) << c.voices << " " << c.doublings;
    EXPECT_EQ(std::string(rpl_ErrorText()), std::string("HNHF_AudioSubsystemSetNew: ") + c.message);
  }
  HNHF_AudioSubsystem* s = HNHF_AudioSubsystemSetNew(4, 3, 0.0);
  ASSERT_NE(s, nullptr);
  // Each of the 4 voices is joined by its 3 doublings, so 4 x (1 + 3) = 16 voice records must
  // exist.
  EXPECT_EQ(s->NumVoices, 16);
  for (int j = 0; j < 16; ++j) EXPECT_NE(s->Voices[j], nullptr);
  HNHF_AudioSubsystemFree(s);
}

TEST(HarmonyTopComponent, RefusesAVoicingOf101BeforeTheHarmonyLogicSeesIt) {
  HNHF_AudioSubsystem* s = HNHF_AudioSubsystemSetNew(2, 0, 0.0);
  ASSERT_NE(s, nullptr);
  // The two voicings differ in their second entry alone, so a refusal can be traced to the 101.
  const double good[4] = {-1, 1, 2, 3}, bad[4] = {-1, 101, 2, 3};
  ASSERT_EQ(HNHF_AudioSubsystemSetHarmonyMode(s, 2, 4, good), 0);
  EXPECT_EQ(HNHF_AudioSubsystemSetHarmonyMode(s, 2, 4, bad), 1);
  EXPECT_EQ(std::string(rpl_ErrorText()),
            "HNHF_AudioSubsystemSetHarmonyMode: Voicings must be smallish positive or negative numbers");
  EXPECT_EQ(s->Logic->Voicing[1], 1.0);  // the logic kept the last good voicing
  EXPECT_EQ(HNHF_AudioSubsystemSetHarmonyMode(s, -1, 4, good), 1);
  EXPECT_EQ(std::string(rpl_ErrorText()), "HNHF_AudioSubsystemSetHarmonyMode: Harmony Mode must be >= 0");
  HNHF_AudioSubsystemFree(s);
}

// Runs blocks of the signal through a component with every voice silent and
// the dry signal at full gain on the left.
std::vector<double> DryOutput(const std::vector<double>& signal, double spreadMs) {
  HNHF_AudioSubsystem* s = HNHF_AudioSubsystemSetNew(1, 0, spreadMs);
  // A failed creation gives an empty vector, which the caller must tell apart by its size.
  if (!s) return {};
  double in[32], left[32], right[32];
  double* const outs[2] = {left, right};
  static const double zero = 0.0, one = 1.0;
  // The component keeps the address, so the loop below can refill the same array for each block;
  // the array must outlive the last process call.
  HNHF_AudioSubsystemSetAudioInputPointer(s, in, 32);
  HNHF_AudioSubsystemSetOutputPointers(s, outs);
  rpl_StereoMixerSetGainInputPointer(s->Mixer, 0, &one);
  rpl_StereoMixerSetPanInputPointer(s->Mixer, 0, &zero);
  rpl_StereoMixerSetGainInputPointer(s->Mixer, 1, &zero);
  std::vector<double> out;
  // Whole blocks alone are run. A signal of 11025 samples gives 344 blocks, or 11008 samples, and
  // the last 17 are left out.
  for (size_t b = 0; b + 32 <= signal.size(); b += 32) {
    for (int i = 0; i < 32; ++i) in[i] = signal[b + i];
    EXPECT_EQ(HNHF_AudioSubsystemProcess(s), 0) << rpl_ErrorText();
    out.insert(out.end(), left, left + 32);
  }
  HNHF_AudioSubsystemFree(s);
  return out;
}

TEST(HarmonyTopComponent, DelaysTheDrySignalByExactly768SamplesWithoutSpread) {
  std::vector<double> signal(44100 / 4);
  for (size_t n = 0; n < signal.size(); ++n) signal[n] = test::VoiceSample(220.0, static_cast<int64_t>(n));
  const std::vector<double> out = DryOutput(signal, 0.0);
  ASSERT_EQ(out.size(), signal.size() / 32 * 32);
  // The mixer dithers at 16 bits: a few parts in 65,536.
  for (size_t n = 0; n < 768; ++n) ASSERT_NEAR(out[n], 0.0, 1e-4) << n;
  // The delay of 768 samples is 24 blocks of 32, so output sample 768 must equal input sample 0.
  for (size_t n = 768; n < out.size(); ++n) ASSERT_NEAR(out[n], signal[n - 768], 1e-4) << n;
  // A spread of 150 ms adds whole blocks: trunc((150 + 17.414966) x 44.1) = 7382, floor to 7360.
  const std::vector<double> spread = DryOutput(signal, 150.0);
  // 7360 is 230 blocks of 32. The comparison covers the 3648 samples left of the 11008 produced.
  for (size_t n = 7360; n < spread.size(); ++n) ASSERT_NEAR(spread[n], signal[n - 7360], 1e-4) << n;
  EXPECT_NEAR(spread[7359], 0.0, 1e-4);
}

TEST(HarmonyTopComponent, SilenceIsNeverVoicedAndASungNoteIsFound) {
  HNHF_AudioSubsystem* s = HNHF_AudioSubsystemSetNew(1, 0, 0.0);
  ASSERT_NE(s, nullptr);
  // The input array starts as zeros and is left alone for the first 50 blocks, which makes them
  // digital silence.
  double in[32] = {}, left[32], right[32];
  double* const outs[2] = {left, right};
  HNHF_AudioSubsystemSetAudioInputPointer(s, in, 32);
  HNHF_AudioSubsystemSetOutputPointers(s, outs);
  // A new component has no note yet; silence never counts as voiced.
  EXPECT_EQ(s->DetectedNote, 127.0);
  for (int b = 0; b < 50; ++b) {
    ASSERT_EQ(HNHF_AudioSubsystemProcess(s), 0);
    ASSERT_EQ(s->Voiced, 0) << b;
  }
  // A sung A3 then gives a voiced note near 57.
  for (int b = 0; b < 400; ++b) {
    // The sample index runs on across blocks, so the tone has no phase jump at a block edge. 400
    // blocks are 12800 samples, about 0.29 s.
    for (int i = 0; i < 32; ++i) in[i] = test::VoiceSample(220.0, b * 32 + i);
    ASSERT_EQ(HNHF_AudioSubsystemProcess(s), 0);
  }
  EXPECT_EQ(s->Voiced, 1);
  // 220 Hz is one octave below 440 Hz, note 69, hence 69 - 12 = 57. The tolerance is in semitones.
  EXPECT_NEAR(s->DetectedNote, 57.0, 0.3);
  HNHF_AudioSubsystemFree(s);
}

TEST(HarmonyTopComponent, ProcessWithoutPortsReportsInsteadOfReadingNothing) {
  HNHF_AudioSubsystem* s = HNHF_AudioSubsystemSetNew(1, 0, 0.0);
  ASSERT_NE(s, nullptr);
  // No input or output pointer has been set, so process must fail before it touches a buffer.
  EXPECT_EQ(HNHF_AudioSubsystemProcess(s), 1);
  HNHF_AudioSubsystemFree(s);
  // Freeing a null record must be harmless, so callers need no check of their own.
  HNHF_AudioSubsystemFree(nullptr);
}

}  // namespace
}  // namespace vx
