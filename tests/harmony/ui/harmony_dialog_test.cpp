// The engine's settings dialog and its entry, driven as a user drives them:
// the dialog answered by the test's modal script.
#include "harmony/ui/harmony_dialog.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "audioengine/audio_engine_install.h"
#include "core/ui/modal_run.h"
#include "harmony/component_base.h"
#include "harmony/harmony_engine.h"
#include "harmony/ui/harmony_entry.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/harmony/harmony_files.h"
#include "tests/harmony/pitch_front_end.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// The level scale runs backwards, position 0 being full level and 100 silence, and the checked
// points fit the square of (1 - position / 100): position 50 gives 0.5 squared, 0.25. Gender is
// symmetric as a ratio, 1.33333 at one end and its reciprocal at the other, with 1.0 in the middle
// at 50.
TEST(HarmonySliderFormulas, LevelGenderPanAndTheOctaveSnap) {
  EXPECT_NEAR(HarmonyLevelValue(50), 0.25, 1e-6);
  EXPECT_EQ(HarmonyLevelValue(100), 0.0);
  EXPECT_NEAR(HarmonyLevelValue(0), 1.0, 1e-6);
  EXPECT_EQ(HarmonyLevelPosition(0.25), 50);
  EXPECT_EQ(HarmonyLevelPosition(1.0), 0);
  EXPECT_NEAR(HarmonyGenderValue(0), 1.33333, 1e-6);
  EXPECT_NEAR(HarmonyGenderValue(100), 1 / 1.33333, 1e-6);
  EXPECT_EQ(HarmonyGenderPosition(1.0), 50);
  EXPECT_EQ(HarmonyGenderPosition(0.75), 100);
  EXPECT_EQ(HarmonyLinearPosition(0.6), 60);
  // Released at 0-25 an octave down, 26-75 none, 76-100 an octave up.
  struct Case {
    int position;
    double value;
  };
  for (const Case c : {Case{0, 0.0}, Case{25, 0.0}, Case{26, 0.5}, Case{50, 0.5}, Case{60, 0.5}, Case{75, 0.5},
                       Case{76, 1.0}, Case{100, 1.0}})
    EXPECT_EQ(HarmonyOctaveSnap(c.position), c.value) << c.position;
}

// Gives each test a fresh folder with a sung input and a three-track MIDI file, and clears what an
// earlier test could have left in the saved settings and the program folder.
class HarmonyDialog : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dir = test::MakeTempDir("dialog");
    // A null key with a null value removes the whole section, as in the Windows call of this name.
    // The seeded slider positions and the cancel test's missing key both depend on starting
    // without saved settings.
    WritePrivateProfileString(kHarmonySettingsSection, nullptr, nullptr, RegistryIniPath());
    // With these files present the dialog would fill its lists from them instead of the built-in
    // entries.
    for (const char* f : {"HNHF_UI.txt", "HNHF_UI_Presets.txt", "HNHF_UI_Choirmodes.txt"})
      std::remove((ProgramFolderPath() + f).c_str());
    std::vector<double> sung(static_cast<size_t>(1.5 * 44100));
    for (size_t n = 0; n < sung.size(); ++n) sung[n] = test::VoiceSample(220.0, static_cast<int64_t>(n));
    test::WriteWav(dir + "in.wav", 1, 44100, 16, sung);
    test::WriteFileBytes(dir + "voices.mid",
                         test::VoiceTracksMidiFile({{{0, 1500, 64}}, {{0, 1500, 60}}, {{0, 1500, 67}}}));
    GetHarmonyEngineError();
  }
  // The hook is cleared so that an unanswered script can't reach the next test. The reader is
  // released here because a test that calls PrepareHarmonyRun itself doesn't pass through the end
  // of RunHarmonyEngine.
  void TearDown() override {
    SetModalHook({});
    ReleaseHarmonyReader();
    UiTest::TearDown();
  }
  // Runs the entry with three voices from the MIDI tracks, separate files.
  int32_t Run(float* peak = nullptr, int32_t* clipped = nullptr, int32_t harmonyNumber = 0) {
    const int32_t tracks[4] = {1, 2, 3, 0};
    const float levels[4] = {0.31f, 0.31f, 0.31f, 0.31f}, pans[4] = {0.5f, 0.5f, 0.5f, 0.5f},
                genders[4] = {0, 0, 0, 0};
    return RunHarmonyEngine((dir + "in.wav").c_str(), (dir + "voices.mid").c_str(), (dir + "Harmony # .WAV").c_str(),
                            1, 0.0f, -1.0f, 3, tracks, harmonyNumber, 0, 0.5f, levels, pans, genders, 0, NullWindow,
                            "", 0, peak, clipped, 0, 0);
  }
  std::string dir;
};

TEST_F(HarmonyDialog, ShowsItsControlsWithTheBuiltInListsAndTheTrackNames) {
  // The arguments are prepared before the dialog is built, because its constructor reads the
  // engine's state to seed the sliders.
  PrepareHarmonyRun([this] {
    THarmonyEngineArgs a;
    a.InputPath = dir + "in.wav";
    a.MidiPath = dir + "voices.mid";
    a.OutputPath = dir + "out.wav";
    a.NumVoices = 3;
    a.VoiceTracks[0] = 1;
    a.VoiceTracks[1] = 2;
    a.VoiceTracks[2] = 3;
    return a;
  }());
  THarmonyEngineDialog d;
  ASSERT_TRUE(d.Ready());
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Brevaldi Harmony"));
  EXPECT_EQ(d.size(), QSize(630, 414));
  EXPECT_TRUE(d.OkButton()->isDefault());
  // Walks the ids from the first level slider to the dry slider, which requires them to be
  // consecutive.
  for (int id = kHarmonyLevelSlider; id <= kHarmonyDrySlider; ++id) ASSERT_NE(d.Slider(id), nullptr) << id;
  const QStringList builtIn = {"Off", "Small", "Medium", "Large"};
  QStringList choir;
  for (int i = 0; i < d.List(kHarmonyChoirList)->count(); ++i) choir << d.List(kHarmonyChoirList)->itemText(i);
  EXPECT_EQ(choir, builtIn);
  for (int v = 0; v < 4; ++v) {
    QComboBox* presets = d.List(kHarmonyPresetList + v);
    ASSERT_EQ(presets->count(), 10);
    EXPECT_EQ(presets->itemText(0), QStringLiteral("Preset0"));
    EXPECT_EQ(presets->itemText(9), QStringLiteral("Preset9"));
  }
  // Seeded from the saved settings (pans 0.0, 0.3, 0.6, 1.0; genders 1.0) and the dry level 0.
  EXPECT_EQ(d.Slider(kHarmonyPanSlider)->value(), 0);
  EXPECT_EQ(d.Slider(kHarmonyPanSlider + 1)->value(), 30);
  EXPECT_EQ(d.Slider(kHarmonyPanSlider + 3)->value(), 100);
  // Position 0 means level 1.0 on the reversed scale, just as the dry slider's 100 below means a
  // dry level of 0.
  EXPECT_EQ(d.Slider(kHarmonyLevelSlider)->value(), 0);
  EXPECT_EQ(d.Slider(kHarmonyGenderSlider + 1)->value(), 50);
  EXPECT_EQ(d.Slider(kHarmonyOctaveSlider)->value(), 50);
  EXPECT_EQ(d.Slider(kHarmonyDrySlider)->value(), 100);
  const QString shot = test::SaveScreenshot(&d, QStringLiteral("harmony_engine_dialog"));
  EXPECT_FALSE(shot.isEmpty());
}

// Both files have to exist before the dialog is constructed. The presets file yields two names:
// the code page line isn't an entry, and the unterminated last line is dropped. The choir file has
// no code page line and plain LF endings, and its two entries replace the four built-in ones.
TEST_F(HarmonyDialog, ACyrillicPresetsFileUnderCodePage1251FillsEveryVoiceList) {
  // "#1251", then "Хор" and "Соло" in code page 1251; the last line has no LF and is not used.
  test::WriteFileBytes(ProgramFolderPath() + "HNHF_UI_Presets.txt",
                       "#1251\r\n\xD5\xEE\xF0\r\n\xD1\xEE\xEB\xEE\r\nunused");
  test::WriteFileBytes(ProgramFolderPath() + "HNHF_UI_Choirmodes.txt", "None\nTwo\n");
  THarmonyEngineDialog d;
  ASSERT_TRUE(d.Ready());
  for (int v = 0; v < 4; ++v) {
    QComboBox* presets = d.List(kHarmonyPresetList + v);
    ASSERT_EQ(presets->count(), 2) << v;
    EXPECT_EQ(presets->itemText(0), QString::fromUtf8("Хор"));
    EXPECT_EQ(presets->itemText(1), QString::fromUtf8("Соло"));
  }
  EXPECT_EQ(d.List(kHarmonyChoirList)->count(), 2);
  EXPECT_EQ(d.List(kHarmonyChoirList)->itemText(1), QStringLiteral("Two"));
}

TEST_F(HarmonyDialog, TheOctaveSliderSnapsOnReleaseAndHomePutsCentredSlidersBack) {
  THarmonyEngineDialog d;
  ASSERT_TRUE(d.Ready());
  QSlider* octave = d.Slider(kHarmonyOctaveSlider);
  // Holding the slider down, moving it and letting go imitates a mouse drag. The snap belongs to
  // the release: 60 lies in the middle zone and returns to 50, while 90 lies in the upper zone and
  // goes to 100.
  octave->setSliderDown(true);
  octave->setSliderPosition(60);
  octave->setSliderDown(false);  // the release
  EXPECT_EQ(octave->value(), 50);
  EXPECT_EQ(HarmonyEngine.Sliders.Octave, 0.5);
  octave->setSliderDown(true);
  octave->setSliderPosition(90);
  octave->setSliderDown(false);
  EXPECT_EQ(octave->value(), 100);
  EXPECT_EQ(HarmonyEngine.Sliders.Octave, 1.0);
  QSlider* level = d.Slider(kHarmonyLevelSlider + 2);
  level->setSliderDown(true);
  level->setSliderPosition(50);
  level->setSliderDown(false);
  EXPECT_NEAR(HarmonyEngine.Sliders.Level[2], 0.25, 1e-6);
  QSlider* gender = d.Slider(kHarmonyGenderSlider);
  // Moved off centre first, so that 50 afterwards shows a real return. Qt turns the Home key into
  // the SliderToMinimum action, which would otherwise take the slider to its lowest position.
  gender->setValue(10);
  gender->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(gender->sliderPosition(), 50);
  EXPECT_EQ(HarmonyEngine.Sliders.Gender[0], 1.0);
}

TEST_F(HarmonyDialog, ReturnRendersTheVoicesAndSavesTheSettings) {
  // The script runs inside the dialog's modal loop, opened by Run below. The cast holds because
  // the engine's settings dialog is the next modal to appear.
  test::AnswerNextModal([](QDialog* dlg) {
    auto* d = static_cast<THarmonyEngineDialog*>(dlg);
    d->List(kHarmonyPresetList + 1)->setCurrentIndex(3);
    test::PressKey(dlg, Qt::Key_Return);
  });
  float peak = 0;
  int32_t clipped = -1;
  ASSERT_EQ(Run(&peak, &clipped), 1) << rpl_ErrorText();
  EXPECT_EQ(GetHarmonyEngineError(), 0);
  EXPECT_GT(peak, 0.01f);
  EXPECT_EQ(clipped, 0);
  for (int n = 1; n <= 3; ++n) {
    char name[32];
    // The voice number goes between the template's stem and a lower-case extension: "Harmony #
    // .WAV" becomes "Harmony # 01.wav" for the first voice.
    std::snprintf(name, sizeof name, "Harmony # %02d.wav", n);
    const test::TWavContent w = test::ReadWav(dir + name);
    EXPECT_EQ(w.Samples.size(), static_cast<size_t>(1.5 * 44100)) << n;
  }
  // Key names count voices from 1, so the list at offset 1, set to index 3, is stored under
  // Voice2.
  EXPECT_EQ(GetPrivateProfileString(kHarmonySettingsSection, "Voice2VibratoScoop", "", RegistryIniPath()), "3");
  EXPECT_EQ(GetPrivateProfileString(kHarmonySettingsSection, "Voice1Gain", "", RegistryIniPath()), "0.310");
  EXPECT_EQ(GetPrivateProfileString(kHarmonySettingsSection, "DryGain", "", RegistryIniPath()), "0.500");
}

TEST_F(HarmonyDialog, CancelIsCode7AndSavesNothing) {
  test::AnswerNextModal([](QDialog* dlg) { dlg->reject(); });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(GetHarmonyEngineError(), kHarmonyCancelled);
  EXPECT_EQ(HarmonyEngine.Reader, nullptr);
  // The default "none" comes back only when the key is absent, which tells a section never written
  // from one holding an empty value.
  EXPECT_EQ(GetPrivateProfileString(kHarmonySettingsSection, "DryGain", "none", RegistryIniPath()), "none");
}

TEST_F(HarmonyDialog, PreviewRendersTheStartIntoOneFileAndPlaysIt) {
  // The null device records what it plays.
  const std::string heard = dir + "heard.wav";
  ::setenv("VXW_AUDIO_WAV", heard.c_str(), 1);
  // Installed after the variable is set, so that the recording path is in place when the device
  // starts.
  InstallAudioEngine();
  bool previewed = false;
  test::AnswerNextModal([&](QDialog* dlg) {
    auto* d = static_cast<THarmonyEngineDialog*>(dlg);
    previewed = d->RunPreview();
    // The preview leaves the dialog open, so it still has to be closed; rejecting it makes Run
    // return 0 although the preview succeeded.
    d->reject();
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(previewed);
  // One file, not one per voice, of the range's first 10 s (here the whole 1.5 s).
  const test::TWavContent w = test::ReadWav(dir + "Harmony # .WAV");
  EXPECT_EQ(w.Channels, 1);
  EXPECT_EQ(w.Samples.size(), static_cast<size_t>(1.5 * 44100));
  // The preview used one file and a limited range; afterwards the run's own values, separate files
  // and an open end, have to be back for a later OK.
  EXPECT_EQ(HarmonyEngine.Separate, true);
  EXPECT_EQ(HarmonyEngine.EndMs, -1.0);
  ShutdownAudioEngine();
  ::unsetenv("VXW_AUDIO_WAV");
  // What was played is the preview: as long, and not silent.
  const test::TWavContent played = test::ReadWav(heard);
  // Divides by the channel count to compare frames, with at least 1 to avoid dividing by zero. The
  // allowance of 4096 frames is about 93 ms at 44.1 kHz.
  EXPECT_GE(played.Samples.size() / std::max(played.Channels, 1), static_cast<size_t>(1.5 * 44100) - 4096);
  double peak = 0;
  for (double x : played.Samples) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(peak, 0.01);
}

TEST_F(HarmonyDialog, APreviewOfSilenceIsRunAgainInNormalMode) {
  // Overwrites the sung input with one second of zeros, 44100 samples, the length expected of the
  // output at the end.
  test::WriteWav(dir + "in.wav", 1, 44100, 16, std::vector<double>(44100, 0.0));
  InstallAudioEngine();
  bool previewed = false;
  test::AnswerNextModal([&](QDialog* dlg) {
    // Played on the null device with nothing recorded; the preview itself is what counts.
    previewed = static_cast<THarmonyEngineDialog*>(dlg)->RunPreview();
    dlg->reject();
  });
  EXPECT_EQ(Run(), 0);
  ShutdownAudioEngine();
  EXPECT_TRUE(previewed);
  // The preview wrote nothing (no signal heard), so the normal run wrote the whole second.
  EXPECT_EQ(test::ReadWav(dir + "Harmony # .WAV").Samples.size(), 44100u);
}

}  // namespace
}  // namespace vx
