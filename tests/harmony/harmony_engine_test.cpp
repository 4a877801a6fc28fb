/*
 * Checks the steps that come before a harmony render: reading and writing the saved settings,
 * merging a caller's arguments with them, and naming the voice files. No audio is processed. Most
 * tests adjust the arguments from Args(), call PrepareHarmonyRun and then inspect the global
 * HarmonyEngine or the error code. Saved settings and engine state outlive a single test, so the
 * fixture empties the settings section beforehand and releases the reader afterwards.
 */
#include "harmony/harmony_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/profile.h"
#include "tests/harmony/harmony_files.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class HarmonyEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("entry");
    // A null key deletes the whole section, so LoadHarmonySettings falls back to its defaults
    // unless the test saves something first.
    WritePrivateProfileString(kHarmonySettingsSection, nullptr, nullptr, RegistryIniPath());
    test::WriteFileBytes(dir + "voices.mid", test::VoiceTracksMidiFile({{{0, 500, 64}}, {{0, 500, 60}}}));
    GetHarmonyEngineError();
  }
  void TearDown() override { ReleaseHarmonyReader(); }
  // Tracks 1 and 2 are the two voices, because track 0 of the generated MIDI file holds only the
  // tempo. The fixture never creates in.wav, yet preparation is expected to succeed: it needs the
  // MIDI file but not the audio.
  THarmonyEngineArgs Args() {
    THarmonyEngineArgs a;
    a.InputPath = dir + "in.wav";
    a.MidiPath = dir + "voices.mid";
    a.OutputPath = dir + "out.wav";
    a.NumVoices = 2;
    a.VoiceTracks[0] = 1;
    a.VoiceTracks[1] = 2;
    return a;
  }
  std::string dir;
};

TEST_F(HarmonyEntry, RegistryNumbersAreReadByTheEnginesOwnParser) {
  struct Case {
    const char* text;
    double value;
  };
  // Parsing stops at the first character that doesn't fit, so "0.2.5" gives 0.2 and ".5x" gives
  // 0.5. A minus sign already doesn't fit, which turns "-0.5" into 0.
  for (const Case c : {Case{"0.2.5", 0.2}, Case{"-0.5", 0.0}, Case{"  1.25", 1.25}, Case{"60", 60.0},
                       Case{"", 0.0}, Case{".5x", 0.5}, Case{"abc", 0.0}})
    EXPECT_DOUBLE_EQ(ParseHarmonySettingFloat(c.text), c.value) << c.text;
  // Formatting cuts after three decimals instead of rounding: 0.0999 becomes "0.099", where
  // rounding would give "0.100".
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {0.5, "0.500"}, {1.0, "1.000"}, {60.0, "60.000"}, {0.0999, "0.099"}, {1.333333, "1.333"}})
    EXPECT_EQ(FormatHarmonySettingFloat(value), text) << value;
}

TEST_F(HarmonyEntry, SavedSettingsRoundTripWithTheirTextsAndDefaultsWhenMissing) {
  const THarmonyEngineSettings def = LoadHarmonySettings();
  EXPECT_EQ(def.Pan[1], 0.3);
  EXPECT_EQ(def.Portamento, 60.0);
  EXPECT_EQ(def.ChoirMode, 0);
  THarmonyEngineSettings s;
  // Fractions with at most three decimals that are also exact in binary, so they survive the cut
  // text form and can be compared with EXPECT_EQ. Array indices count from 0 but key names from 1:
  // Preset[1] is stored under Voice2.
  s.VoiceGain[0] = 0.5;
  s.Pan[3] = 0.25;
  s.Gender[2] = 0.75;
  s.Preset[1] = 7;
  s.ChoirMode = 2;
  ASSERT_TRUE(SaveHarmonySettings(s));
  EXPECT_EQ(GetPrivateProfileString(kHarmonySettingsSection, "Voice1Gain", "", RegistryIniPath()), "0.500");
  EXPECT_EQ(GetPrivateProfileString(kHarmonySettingsSection, "Voice2VibratoScoop", "", RegistryIniPath()), "7");
  const THarmonyEngineSettings back = LoadHarmonySettings();
  EXPECT_EQ(back.VoiceGain[0], 0.5);
  EXPECT_EQ(back.Pan[3], 0.25);
  EXPECT_EQ(back.Gender[2], 0.75);
  EXPECT_EQ(back.Preset[1], 7);
  EXPECT_EQ(back.ChoirMode, 2);
}

TEST_F(HarmonyEntry, HarmonyNumber7RunsTwoVoicesLabelledDown1AndUp1) {
  THarmonyEngineArgs a = Args();
  // Asks for four voices on purpose: the count of two checked below must then come from the
  // harmony number.
  a.NumVoices = 4;
  a.HarmonyNumber = 7;
  ASSERT_TRUE(PrepareHarmonyRun(a));
  EXPECT_EQ(HarmonyEngine.Mode, 1);
  EXPECT_EQ(HarmonyEngine.NumVoices, 2);
  EXPECT_EQ(HarmonyEngine.Labels[0], "Down 1");
  EXPECT_EQ(HarmonyEngine.Labels[1], "Up 1");
  EXPECT_EQ(HarmonyEngine.Labels[2], "");
  // The reader plays the melody track into four slots.
  EXPECT_EQ(HarmonyEngine.Reader->NumVoices, 4);
  EXPECT_EQ(HarmonyEngine.Reader->NumSources, 1);
  // Number 0 follows the tracks, labelled with their names; out of range takes 25's voicing.
  a.HarmonyNumber = 0;
  a.NumVoices = 2;
  ASSERT_TRUE(PrepareHarmonyRun(a));
  EXPECT_EQ(HarmonyEngine.Mode, 3);
  EXPECT_EQ(HarmonyEngine.Labels[0], "Voice 1");
  EXPECT_EQ(HarmonyEngine.Labels[1], "Voice 2");
  double v[4];
  HarmonyVoicingOf(40, v);
  EXPECT_EQ(v[3], -1.0);
  HarmonyVoicingOf(13, v);
  EXPECT_EQ(v[1], -9.0);
}

TEST_F(HarmonyEntry, ArgumentsOverrideTheSavedSettingsUnlessNegative) {
  THarmonyEngineArgs a = Args();
  // For genders a negative number can be a real value: -50 gives 1.333333, the reciprocal of the
  // 0.75 that +50 gives, while -60 means "not set".
  a.Genders[0] = -60.0f;  // keeps the saved gender
  a.Genders[1] = 50.0f;
  a.Genders[2] = -50.0f;
  a.Levels[0] = 2.0f;  // capped at 1
  a.Levels[1] = -1.0f;
  a.Pans[2] = 0.2f;
  a.DryLevel = 0.25f;
  ASSERT_TRUE(PrepareHarmonyRun(a));
  const THarmonyEngineState& e = HarmonyEngine;
  EXPECT_DOUBLE_EQ(e.Settings.Gender[0], 1.0);
  EXPECT_NEAR(e.Settings.Gender[1], 0.75, 1e-6);
  EXPECT_NEAR(e.Settings.Gender[2], 1.333333, 1e-6);
  EXPECT_DOUBLE_EQ(e.Settings.VoiceGain[0], 1.0);
  EXPECT_DOUBLE_EQ(e.Settings.VoiceGain[1], 1.0);
  EXPECT_NEAR(e.Settings.Pan[2], 0.2, 1e-6);
  EXPECT_DOUBLE_EQ(e.Settings.Pan[3], 1.0);
  // The sliders start from them; the octave is always in the middle.
  EXPECT_NEAR(e.Sliders.Gender[1], 0.75, 1e-6);
  EXPECT_DOUBLE_EQ(e.Sliders.DryLevel, 0.25);
  EXPECT_DOUBLE_EQ(e.Sliders.Octave, 0.5);
  EXPECT_DOUBLE_EQ(e.Sliders.Portamento, 0.6);
}

TEST_F(HarmonyEntry, PathsLongerThanTheEnginesBuffersAreRefusedNotCut) {
  const std::string longName = dir + std::string(300, 'x') + ".wav";
  THarmonyEngineArgs a = Args();
  a.InputPath = longName;
  EXPECT_FALSE(PrepareHarmonyRun(a));
  EXPECT_EQ(GetHarmonyEngineError(), kHarmonyInputError);
  a = Args();
  a.MidiPath = longName;
  EXPECT_FALSE(PrepareHarmonyRun(a));
  EXPECT_EQ(GetHarmonyEngineError(), kHarmonyInputError);
  a = Args();
  a.OutputPath = longName;
  EXPECT_FALSE(PrepareHarmonyRun(a));
  EXPECT_EQ(GetHarmonyEngineError(), kHarmonyOutputError);
  // A template that fits but whose voice names would not.
  a = Args();
  a.Separate = true;
  // The template is 254 characters long and has no dot, so a voice name would add two digits and
  // ".wav", making 260.
  a.OutputPath = "/" + std::string(253, 'y');
  EXPECT_FALSE(PrepareHarmonyRun(a));
  EXPECT_EQ(GetHarmonyEngineError(), kHarmonyOutputError);
  EXPECT_EQ(HarmonyEngine.Reader, nullptr);
  // A missing MIDI file is a set-up failure.
  a = Args();
  a.MidiPath = dir + "missing.mid";
  EXPECT_FALSE(PrepareHarmonyRun(a));
  // The same argument yields two codes: an overlong MIDI path is an input error, a path that fits
  // but names no file a set-up error.
  EXPECT_EQ(GetHarmonyEngineError(), kHarmonySetupError);
}

TEST(HarmonyVoiceFiles, NamesReplaceTheLastDotOrAppendWithoutOne) {
  EXPECT_EQ(HarmonyVoiceFileName("/tmp/Harmony # .WAV", 1), "/tmp/Harmony # 01.wav");
  EXPECT_EQ(HarmonyVoiceFileName("/tmp/a.b.wav", 16), "/tmp/a.b16.wav");
  // Without a '.' every voice would share one name: the number is appended.
  EXPECT_EQ(HarmonyVoiceFileName("/tmp/voice", 3), "/tmp/voice03.wav");
  // The dot in "dir.d" belongs to a directory, so it must not be taken for the start of the
  // extension.
  EXPECT_EQ(HarmonyVoiceFileName("/tmp/dir.d/voice", 12), "/tmp/dir.d/voice12.wav");
  EXPECT_NE(HarmonyVoiceFileName("/tmp/voice", 1), HarmonyVoiceFileName("/tmp/voice", 2));
}

}  // namespace
}  // namespace vx
