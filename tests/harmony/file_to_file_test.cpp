// Whole renders: a WAV file and a MIDI file in, harmony WAV files out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harmony/component_base.h"
#include "harmony/harmony_engine.h"
#include "harmony/wav_access.h"
#include "platform/profile.h"
#include "tests/harmony/harmony_files.h"
#include "tests/harmony/pitch_front_end.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

constexpr double kRate = 44100.0;

// A sung-like vowel on one note: harmonics falling off, a formant-ish tilt.
std::vector<double> SungNote(double hz, double seconds, double amplitude = 0.3) {
  std::vector<double> v(static_cast<size_t>(seconds * kRate));
  for (size_t n = 0; n < v.size(); ++n) v[n] = test::VoiceSample(hz, static_cast<int64_t>(n), amplitude);
  return v;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class HarmonyRender : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("render");
    WritePrivateProfileString(kHarmonySettingsSection, nullptr, nullptr, RegistryIniPath());
    GetHarmonyEngineError();
  }
  void TearDown() override {
    ReleaseHarmonyReader();
    for (int s = 0; s < kWavSlots; ++s) EXPECT_FALSE(WavSlotInUse(s)) << "slot " << s << " left open";
  }
  // Prepares a run over in.wav with the voices' MIDI notes.
  void Prepare(const std::vector<std::vector<test::TMidiNote>>& voices, bool separate, double endMs = 0) {
    test::WriteFileBytes(dir + "voices.mid", test::VoiceTracksMidiFile(voices));
    THarmonyEngineArgs a;
    a.InputPath = dir + "in.wav";
    a.MidiPath = dir + "voices.mid";
    a.OutputPath = separate ? dir + "Harmony # .WAV" : dir + "out.wav";
    a.Separate = separate;
    a.EndMs = static_cast<float>(endMs);
    a.NumVoices = static_cast<int32_t>(voices.size());
    for (int i = 0; i < a.NumVoices; ++i) a.VoiceTracks[i] = i + 1;
    for (int i = 0; i < 4; ++i) {
      a.Levels[i] = 1.0f;
      a.Genders[i] = 0.0f;
    }
    ASSERT_TRUE(PrepareHarmonyRun(a));
  }
  std::string Voice(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "Harmony # %02d.wav", n);
    return dir + name;
  }
  std::string dir;
};

TEST_F(HarmonyRender, EachVoiceFileFollowsItsMidiTrackFromOneSungNote) {
  test::WriteWav(dir + "in.wav", 1, 44100, 16, SungNote(220.0, 3.0));
  // Voice 1 a third and then a fourth above; voice 2 a third below, then a fifth above.
  Prepare({{{0, 1500, 61}, {1500, 1500, 62}}, {{0, 1500, 53}, {1500, 1500, 64}}}, true);
  THarmonyRenderResult r;
  ASSERT_TRUE(ProcessFileToFile(r, false)) << rpl_ErrorText();
  EXPECT_EQ(r.FramesWritten, 3 * 44100);
  EXPECT_GT(r.Peak, 0.05f);
  EXPECT_EQ(r.Clipped, 0);
  const int notes[2][2] = {{61, 62}, {53, 64}};
  for (int v = 1; v <= 2; ++v) {
    SCOPED_TRACE(v);
    const test::TWavContent w = test::ReadWav(Voice(v));
    ASSERT_EQ(w.Channels, 1);
    ASSERT_EQ(w.Samples.size(), 3u * 44100);
    EXPECT_EQ(w.DataSize, 3u * 44100 * 2);
    int voiced = 0;
    const double share = test::ShareOnPitch(
        w.Samples, kRate, {{0.25, 1.4, notes[v - 1][0]}, {1.75, 2.9, notes[v - 1][1]}}, 30.0, &voiced);
    EXPECT_GT(voiced, 60);
    EXPECT_GE(share, 0.85);
  }
  EXPECT_FALSE(Exists(Voice(3)));
  // The settings of a successful run are what the next one starts from.
  EXPECT_DOUBLE_EQ(HarmonyEngine.Settings.FlexTime, 0.1);
}

// Real speech from a Debian package (alsa-utils), brought to 44.1 kHz: the
// harmony voice sings the MIDI note wherever the speech is voiced.
TEST_F(HarmonyRender, ASpokenPhraseIsSteeredToTheMidiNote) {
  const std::string source = "/usr/share/sounds/alsa/Front_Center.wav";
  if (!Exists(source) || std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "alsa-utils or sox missing";
  ASSERT_EQ(std::system(("sox '" + source + "' -r 44100 -b 16 -c 1 '" + dir + "in.wav'").c_str()), 0);
  Prepare({{{0, 2000, 67}}}, true);
  HarmonyEngine.Sliders.Pitch = 0.0;  // no naturalisation: the voice holds the note
  THarmonyRenderResult r;
  ASSERT_TRUE(ProcessFileToFile(r, false)) << rpl_ErrorText();
  const test::TWavContent w = test::ReadWav(Voice(1));
  ASSERT_GT(w.Samples.size(), 44100u);
  // Speech glides by up to a semitone a frame and the shifted voice follows a
  // few milliseconds behind, so it may sit up to half a semitone off while the
  // speaker's pitch moves; a held sung note is tested to 30 cents above.
  int voiced = 0;
  const double share =
      test::ShareOnPitchWhereVoiced(w.Samples, test::ReadWav(dir + "in.wav").Samples, kRate, 67, 60.0, &voiced);
  EXPECT_GE(voiced, 10);
  EXPECT_GE(share, 0.75) << voiced << " voiced frames";
}

TEST_F(HarmonyRender, OtherRatesAndSampleSizesAreRefusedWithTheirTexts) {
  struct Case {
    int rate, bits;
    const char* text;
  };
  for (const Case c : {Case{48000, 16, "ProcessFileToFile: Audio input must be 44.1 KHz"},
                       Case{44100, 24, "ProcessFileToFile: Audio input must be 16-bit"},
                       Case{44100, 8, "ProcessFileToFile: Audio input must be 16-bit"}}) {
    SCOPED_TRACE(c.text);
    test::WriteWav(dir + "in.wav", 1, c.rate, c.bits, SungNote(220.0, 0.2));
    Prepare({{{0, 200, 64}}}, false);
    THarmonyRenderResult r;
    EXPECT_FALSE(ProcessFileToFile(r, false));
    EXPECT_EQ(GetHarmonyEngineError(), kHarmonySetupError);
    EXPECT_EQ(std::string(rpl_ErrorText()), c.text);
    EXPECT_EQ(HarmonyEngine.Reader, nullptr);
    EXPECT_FALSE(Exists(dir + "out.wav"));
  }
  // A missing input is code 1.
  std::remove((dir + "in.wav").c_str());
  Prepare({{{0, 200, 64}}}, false);
  THarmonyRenderResult r;
  EXPECT_FALSE(ProcessFileToFile(r, false));
  EXPECT_EQ(GetHarmonyEngineError(), kHarmonyInputError);
}

TEST_F(HarmonyRender, ALargeChoirWithSeparateFilesWritesSixteenFilesOfTheRangesLength) {
  test::WriteWav(dir + "in.wav", 2, 44100, 16, [] {
    std::vector<double> stereo;
    for (double x : SungNote(196.0, 0.5)) stereo.insert(stereo.end(), {x, -x});
    return stereo;
  }());
  Prepare({{{0, 500, 62}}, {{0, 500, 67}}, {{0, 500, 71}}, {{0, 500, 74}}}, true, 400);
  HarmonyEngine.Settings.ChoirMode = 3;
  THarmonyRenderResult r;
  ASSERT_TRUE(ProcessFileToFile(r, false)) << rpl_ErrorText();
  const uint32_t frames = static_cast<uint32_t>(0.4 * 44100);
  EXPECT_EQ(r.FramesWritten, static_cast<int32_t>(frames));
  for (int n = 1; n <= 16; ++n) {
    const test::TWavContent w = test::ReadWav(Voice(n));
    EXPECT_EQ(w.Channels, 1) << n;
    EXPECT_EQ(w.DataSize, frames * 2) << n;
  }
  EXPECT_FALSE(Exists(Voice(17)));
}

TEST_F(HarmonyRender, ChoirCopiesSpreadTheirPansInsideTheStereoField) {
  test::WriteWav(dir + "in.wav", 1, 44100, 16, SungNote(220.0, 0.2));
  Prepare({{{0, 200, 64}}, {{0, 200, 60}}}, false);
  HarmonyEngine.Stereo = true;
  HarmonyEngine.Settings.ChoirMode = 2;
  HarmonyEngine.Sliders.Pan[0] = 0.0;
  HarmonyEngine.Sliders.Pan[1] = 1.0;
  HarmonyEngine.Sliders.Gender[0] = 1.0;
  THarmonyRenderResult r;
  ASSERT_TRUE(ProcessFileToFile(r, false)) << rpl_ErrorText();
  const double* pan = HarmonyEngine.Settings.Pan;  // copy k of voice v at v + 2k
  EXPECT_NEAR(pan[0], 0.0, 1e-9);
  EXPECT_NEAR(pan[2], 0.075, 1e-9);
  EXPECT_NEAR(pan[4], 0.15, 1e-9);
  EXPECT_NEAR(pan[1], 0.85, 1e-9);
  EXPECT_NEAR(pan[3], 0.925, 1e-9);
  EXPECT_NEAR(pan[5], 1.0, 1e-9);
  const double* gender = HarmonyEngine.Settings.Gender;
  EXPECT_NEAR(gender[0], 0.95, 1e-9);
  EXPECT_NEAR(gender[4], 1.05, 1e-9);
  // A medium choir is 4 dB down.
  EXPECT_NEAR(HarmonyEngine.Settings.VoiceGain[0], std::pow(10.0, -0.2), 1e-9);
  EXPECT_EQ(test::ReadWav(dir + "out.wav").Channels, 2);
}

TEST_F(HarmonyRender, TheLatencySkipLinesTheDryVoiceUpAndTheOutputKeepsTheRangesLength) {
  // Dry voice only, mono: what comes out is the input moved by the skip.
  const std::vector<double> in = SungNote(220.0, 1.0);
  test::WriteWav(dir + "in.wav", 1, 44100, 16, in);
  for (double timing : {0.1, 0.0}) {
    SCOPED_TRACE(timing);
    Prepare({{{0, 1000, 64}}}, false);
    HarmonyEngine.Sliders.Level[0] = 0.0;
    HarmonyEngine.Sliders.DryLevel = 1.0;
    HarmonyEngine.Sliders.Timing = timing;
    THarmonyRenderResult r;
    ASSERT_TRUE(ProcessFileToFile(r, false)) << rpl_ErrorText();
    const test::TWavContent w = test::ReadWav(dir + "out.wav");
    ASSERT_EQ(w.Samples.size(), 44100u);
    // Flex-time 0.1 skips 44 frames (24 + 20), the dry delay is 44 blocks as well; 0 gives 24 and 24.
    const size_t skipped = (timing > 0 ? 44 : 24) * 32;
    const size_t processed = 44100 / 32 * 32;
    for (size_t n = 0; n + skipped < processed; n += 97) ASSERT_NEAR(w.Samples[n], in[n], 2.0 / 32768) << n;
    for (size_t n = processed - skipped; n < w.Samples.size(); ++n) ASSERT_EQ(w.Samples[n], 0.0) << n;
  }
}

TEST_F(HarmonyRender, APreviewOfSilenceWritesNothingSoANormalRunFollows) {
  test::WriteWav(dir + "in.wav", 1, 44100, 16, std::vector<double>(44100, 0.0));
  Prepare({{{0, 1000, 64}}}, false);
  THarmonyRenderResult r;
  ASSERT_TRUE(ProcessFileToFile(r, true));
  EXPECT_EQ(r.FramesWritten, 0);
  EXPECT_EQ(test::ReadWav(dir + "out.wav").DataSize, 0u);
  // The reader was released and comes back for the next run.
  EXPECT_EQ(HarmonyEngine.Reader, nullptr);
  ASSERT_TRUE(ProcessFileToFile(r, false));
  EXPECT_EQ(r.FramesWritten, 44100);
  EXPECT_LT(r.Peak, 1e-4f);  // the mixer's dither only
  // A loud input starts writing in preview once it has been heard for ten frames.
  test::WriteWav(dir + "in.wav", 1, 44100, 16, SungNote(220.0, 1.0));
  ASSERT_TRUE(ProcessFileToFile(r, true));
  EXPECT_EQ(r.FramesWritten, 44100);
}

TEST_F(HarmonyRender, AFailingWriteCompletesWhatWasWrittenAndReleasesEverything) {
  test::WriteWav(dir + "in.wav", 1, 44100, 16, SungNote(220.0, 3.0));
  Prepare({{{0, 3000, 64}}, {{0, 3000, 57}}}, true);
  // The file size limit stops the writes part of the way through.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 100000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  THarmonyRenderResult r;
  const bool ok = ProcessFileToFile(r, false);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetHarmonyEngineError(), kHarmonyWriteError);
  EXPECT_GT(r.FramesWritten, 0);
  EXPECT_LT(r.FramesWritten, 3 * 44100);
  for (int v = 1; v <= 2; ++v) {
    const test::TWavContent w = test::ReadWav(Voice(v));
    EXPECT_EQ(w.RiffSize, w.FileSize - 8) << v;
    // The header tells what the file holds: the frames written, less any the limit cut off.
    EXPECT_EQ(w.DataSize, w.FileSize - 44) << v;
    EXPECT_GT(w.DataSize, 0u) << v;
    EXPECT_LE(w.DataSize, static_cast<uint32_t>(r.FramesWritten) * 2) << v;
  }
  EXPECT_EQ(HarmonyEngine.Reader, nullptr);
}

}  // namespace
}  // namespace vx
