// The harmony driver: arguments from the request state, the level report,
// the temporary files; and the worker's parameter file.
#include "harmony/ui/harmony_driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "core/folders.h"
#include "core/ui/modal_run.h"
#include "harmony/ui/harmony_worker.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/harmony/harmony_files.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// True for anything stat can reach, directories included.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The request state, song settings and main options are globals that outlive a test, so each one
// starts by resetting those it depends on. The input file is written as well, 0.1 s at a constant
// 0.1.
class HarmonyDriver : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    HarmonyDriverVars.AudioHarmonies = TAudioHarmonies{};
    SetSongSettingsDefaults(SongSettings);
    MainOptions.SetByte(MainOpt::HarmonyOutputType, 0);
    test::WriteWav(HarmonyInputWavPath(), 1, 44100, 16, std::vector<double>(4410, 0.1));
  }
  void TearDown() override {
    DeleteHarmonyTempFiles();
    UiTest::TearDown();
  }
  // The check inside is non-fatal: after a refused build the test goes on with whatever the
  // arguments hold.
  THarmonyEngineArgs Build() {
    THarmonyEngineArgs a;
    EXPECT_TRUE(BuildHarmonyArguments(a));
    return a;
  }
};

TEST_F(HarmonyDriver, VoicesFollowTheMidiTracksThatAreSet) {
  HarmonyDriverVars.AudioHarmonies.HarmonyType = 1;
  // Two of the four entries are non-zero, which gives two voices. Their VoiceTracks are 1 and 2,
  // not 5 and 7: voices are numbered in the order found, without gaps for the empty entries. The
  // song settings hold the four numbers as consecutive 4-byte integers, hence the step of 4.
  const int32_t tracks[4] = {0, 5, 0, 7};
  for (int i = 0; i < 4; ++i) SongSettings.SetInt32(kHarmonyMidiTracks + 4 * i, tracks[i]);
  THarmonyEngineArgs a = Build();
  EXPECT_EQ(a.NumVoices, 2);
  EXPECT_EQ(a.VoiceTracks[0], 1);
  EXPECT_EQ(a.VoiceTracks[1], 2);
  EXPECT_EQ(a.VoiceTracks[2], 0);
  EXPECT_EQ(a.HarmonyNumber, 0);
  EXPECT_FLOAT_EQ(a.Levels[0], 0.45f);
  EXPECT_FLOAT_EQ(a.DryLevel, 0.5f);
  EXPECT_EQ(a.InputPath, HarmonyInputWavPath());
  EXPECT_EQ(a.MidiPath, HarmonyTempMidiPath());
  EXPECT_EQ(a.OutputPath, HarmonyOutputWavPath());
  // Stereo output pans two voices apart.
  MainOptions.SetByte(MainOpt::HarmonyOutputType, 1);
  a = Build();
  EXPECT_TRUE(a.Stereo);
  EXPECT_FLOAT_EQ(a.Pans[0], 0.2f);
  EXPECT_FLOAT_EQ(a.Pans[1], 0.7f);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::HarmonyStereoOutput));
  // One voice stays centred; separate files take the template.
  HarmonyDriverVars.AudioHarmonies.HarmonyType = 0;
  a = Build();
  EXPECT_EQ(a.NumVoices, 1);
  EXPECT_FLOAT_EQ(a.Pans[0], 0.5f);
  EXPECT_FLOAT_EQ(a.Levels[0], 1.0f);
  EXPECT_FLOAT_EQ(a.DryLevel, 0.0f);
  MainOptions.SetByte(MainOpt::HarmonyOutputType, 2);
  a = Build();
  EXPECT_TRUE(a.Separate);
  EXPECT_EQ(a.OutputPath, HarmonyVoiceTemplatePath());
}

TEST_F(HarmonyDriver, ChordalLevelsGoByTheHarmonyNumber) {
  HarmonyDriverVars.AudioHarmonies.HarmonyType = 2;
  struct Case {
    uint8_t listIndex;
    float level;
  };
  // The level depends on the harmony number, which is the list index plus one. Index 5 is harmony
  // 6 and gets 0.275, like harmony 1; index 6 is harmony 7 and gets 0.45. The number of voices
  // stays 4 throughout.
  for (const Case c : {Case{0, 0.275f}, Case{5, 0.275f}, Case{1, 0.31f}, Case{4, 0.31f}, Case{6, 0.45f},
                       Case{9, 0.5f}, Case{24, 0.5f}}) {
    HarmonyDriverVars.AudioHarmonies.BRVHarmonyNumber = c.listIndex;
    const THarmonyEngineArgs a = Build();
    EXPECT_EQ(a.HarmonyNumber, c.listIndex + 1);
    EXPECT_EQ(a.NumVoices, 4);
    EXPECT_FLOAT_EQ(a.Levels[3], c.level) << int(c.listIndex);
  }
}

TEST_F(HarmonyDriver, AMissingInputFileIsReportedAndNothingRuns) {
  std::remove(HarmonyInputWavPath().c_str());
  std::string shown;
  // The answer has to be armed before the call, since the message box blocks until it is closed.
  // Its text is copied while the box still exists.
  test::AnswerNextModal([&](QDialog* d) {
    shown = test::BoxText(d).toStdString();
    d->reject();
  });
  int32_t codes[kHarmonyErrorCodes];
  EXPECT_FALSE(RunAudioHarmonyGeneration(codes));
  EXPECT_EQ(shown, HarmonyInputWavPath() + "File is not found. Cannot process harmony");
}

TEST_F(HarmonyDriver, TheLevelReportAndTheCodes) {
  int32_t codes[kHarmonyErrorCodes];
  std::memset(codes, 0, sizeof codes);
  SetHarmonyEngineError(0);
  // 20 * log10(0.00001) is -100 dB, but the report stops at -96. The next peak, 0.5, is -6.02 dB
  // and is shown as -6.
  CollectHarmonyResult(true, 0.00001f, 0, codes);
  EXPECT_EQ(HarmonyDriverVars.AudioHarmonies.dBLevelString, "Audio Harmony Max level = -96 dB, & 0 samples were clipped.");
  CollectHarmonyResult(true, 0.5f, 12, codes);
  EXPECT_EQ(HarmonyDriverVars.AudioHarmonies.dBLevelString, "Audio Harmony Max level = -6 dB, & 12 samples were clipped.");
  // Emptied so that a report written after a cancel would be noticed. The cancel goes in as a
  // successful run with a real peak, and its code still suppresses the report.
  HarmonyDriverVars.AudioHarmonies.dBLevelString.clear();
  SetHarmonyEngineError(kHarmonyCancelled);
  CollectHarmonyResult(true, 0.5f, 0, codes);
  EXPECT_EQ(codes[0], 7);
  EXPECT_EQ(HarmonyDriverVars.AudioHarmonies.dBLevelString, "");
  SetHarmonyEngineError(kHarmonyWriteError);
  CollectHarmonyResult(false, 0.0f, 0, codes);
  EXPECT_EQ(codes[0], 4);
  EXPECT_EQ(codes[1], 0);
  // Code 7, the cancel, has an empty text, and a code outside the list falls back to "Unknown
  // Error". Code 1 is compared apart because its text contains the input path.
  for (const auto& [code, text] : std::vector<std::pair<int, std::string>>{
           {0, "No Error"}, {2, "Cannot open the output .WAV file"}, {4, "Error writing output file."},
           {6, "Processing error."}, {7, ""}, {9, "Unknown Error"}})
    EXPECT_EQ(HarmonyErrorText(code), text);
  EXPECT_EQ(HarmonyErrorText(1), "Cannot open the input .WAV/MIDI file " + HarmonyInputWavPath() + "'");
}

TEST_F(HarmonyDriver, TheTemporaryFilesAreNamedAndAllGoAtClose) {
  // Cuts the template's four-character extension and appends the two-digit voice number with
  // ".wav".
  EXPECT_EQ(HarmonyVoiceWavPath(3), HarmonyVoiceTemplatePath().substr(0, HarmonyVoiceTemplatePath().size() - 4) +
                                        "03.wav");
  EXPECT_EQ(HarmonyVoiceWavPath(16).substr(HarmonyVoiceWavPath(16).rfind('/') + 1), "Harmony # 16.wav");
  std::vector<std::string> files = {HarmonyOutputWavPath(), HarmonyTempMidiPath(), HarmonyVoiceTemplatePath()};
  for (int v = 1; v <= 16; ++v) files.push_back(HarmonyVoiceWavPath(v));
  // Each file is created first, so its absence afterwards shows a deletion. The input written by
  // SetUp has to go too.
  for (const std::string& f : files) test::WriteFileBytes(f, "x");
  DeleteHarmonyTempFiles();
  EXPECT_FALSE(Exists(HarmonyInputWavPath()));
  for (const std::string& f : files) EXPECT_FALSE(Exists(f)) << f;
}

// The record is packed: three text fields of 257 bytes put the first integer at 771, and the
// single stereo byte at 807 moves the dry level to 808. The help file at 868 takes another 257
// bytes, so its context number lies at 1125. Most numbers before 808 are therefore unaligned.
TEST(HarmonyWorkerParameters, TheRecordIsReadFieldByFieldAndAShortOneRefused) {
  std::string d(kHarmonyParameterFileSize, '\0');
  auto text = [&](size_t off, const std::string& s) { d.replace(off, s.size(), s); };
  // Writes integers low byte first whatever the machine's own order: 4242 is stored as 92 10 00 00
  // in hexadecimal.
  auto i32 = [&](size_t off, int32_t v) {
    for (int i = 0; i < 4; ++i) d[off + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  };
  auto f32 = [&](size_t off, float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    i32(off, bits);
  };
  text(0, "/tmp/in.wav");
  text(257, "/tmp/v.mid");
  text(514, "/tmp/Harmony # .WAV");
  i32(771, 1);
  f32(775, 250.0f);
  f32(779, -1.0f);
  i32(783, 3);
  for (int i = 0; i < 4; ++i) i32(787 + 4 * i, i + 1);
  i32(803, 0);
  d[807] = 1;
  f32(808, 0.5f);
  f32(812, -1.0f);
  f32(828 + 4, 0.25f);
  f32(844 + 8, -60.0f);
  i32(860, 4242);
  i32(864, 17);
  text(868, "help.chm");
  i32(1125, 49361);
  THarmonyEngineArgs a;
  THarmonyHost host;
  ASSERT_TRUE(DecodeWorkerParameters(d, a, host));
  EXPECT_EQ(a.InputPath, "/tmp/in.wav");
  EXPECT_EQ(a.MidiPath, "/tmp/v.mid");
  EXPECT_EQ(a.OutputPath, "/tmp/Harmony # .WAV");
  EXPECT_TRUE(a.Separate);
  EXPECT_EQ(a.StartMs, 250.0f);
  EXPECT_EQ(a.EndMs, -1.0f);
  EXPECT_EQ(a.NumVoices, 3);
  // The fourth slot is decoded although only three voices are in use.
  EXPECT_EQ(a.VoiceTracks[3], 4);
  EXPECT_TRUE(a.Stereo);
  EXPECT_EQ(a.DryLevel, 0.5f);
  // The decoder passes -1.0 on as it stands, without limiting it to a range.
  EXPECT_EQ(a.Levels[0], -1.0f);
  EXPECT_EQ(a.Pans[1], 0.25f);
  EXPECT_EQ(a.Genders[2], -60.0f);
  EXPECT_EQ(host.Pid, 4242);
  EXPECT_EQ(host.Handle, 17u);
  EXPECT_EQ(a.HelpFile, "help.chm");
  EXPECT_EQ(a.HelpContext, 49361);
  // A text field without its terminator keeps all 257 bytes, too long for the engine.
  text(0, std::string(257, 'a'));
  ASSERT_TRUE(DecodeWorkerParameters(d, a, host));
  EXPECT_EQ(a.InputPath.size(), 257u);
  // One byte less than the full record is enough for a refusal.
  EXPECT_FALSE(DecodeWorkerParameters(d.substr(0, kHarmonyParameterFileSize - 1), a, host));
}

}  // namespace
}  // namespace vx
