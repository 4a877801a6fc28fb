// Song Settings from the program's start-up with the real hnw2: Vivobeats
// allowed for the song, "VB Choose..." picks an audio drum style in hnw2's
// chooser (answered through its choice file), OK; the song saved as .SEQ and
// opened again keeps the switches and the drum style.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <csignal>
#include <filesystem>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/ui/song_settings_dialog.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "mainwindow/load_a_file.h"
#include "settings/song_file_settings.h"
#include "song/generation_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class SongSettingsEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    // The generator this test started ends with it.
    if (GeneratorProcess() > 0) ::kill(GeneratorProcess(), SIGTERM);
    GeneratorWindow = 0;
    test::ProgramTest::TearDown();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // hnw2's next choosers answer from its choice file.
  static void Choices(const std::string& lines) { test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", lines); }
};

TEST_F(SongSettingsEndToEnd, VivobeatsAndAChosenDrumStyleAreKeptWithTheSong) {
  ASSERT_TRUE(StartUp());
  std::filesystem::create_directories(GeneratorExchangeFolder());
  Choices("Funk Shuffle\n");
  bool sawDialog = false, specificEnabledAtStart = true;
  std::string label;
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<THNCustomDialog*>(d);
    if (!dlg) {
      d->reject();
      return;
    }
    sawDialog = true;
    specificEnabledAtStart = dlg->VBChooseButton->isEnabled();
    dlg->VivobeatsCheckbox->click();
    dlg->VBChooseButton->click();
    label = dlg->SpecificVBLabel->text().toStdString();
    dlg->CheckBox[3]->setChecked(true);  // silent count-in
    test::SaveScreenshot(dlg, "song_settings_dialog");
    dlg->Button1->click();
  });
  Trigger("SongSettings1");
  ASSERT_TRUE(WaitFor([&] { return sawDialog; }));
  EXPECT_FALSE(specificEnabledAtStart) << "Vivobeats are not allowed for a new song";
  EXPECT_EQ(label, "Funk Shuffle");
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong));
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::SpecificVivobeats));
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::SilentCountIn));
  EXPECT_EQ(SongFileVars.SongFileSettings.AudioDrumStyleName, "Funk Shuffle");
  // The drums type of the preferences is MIDI drums: the song is told.
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(3347)), std::string::npos) << FlashMessageLog.front();

  const std::string dir = test::MakeTempDir("song_settings");
  const std::string seq = dir + "settings.SEQ";
  AnswerFile(seq);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(seq));
  Trigger("MenuNew");
  // A new song keeps the block as it was (it is the program's record); it is
  // cleared here so that only the file can bring the values back.
  SetSongGenerationDefaults();
  SongFileVars.SongFileSettings.AudioDrumStyleName.clear();
  AnswerFile(seq);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, seq);
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::AllowVivobeatsForSong));
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::SpecificVivobeats));
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::SilentCountIn));
  EXPECT_EQ(SongFileVars.SongFileSettings.AudioDrumStyleName, "Funk Shuffle");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Cancel keeps only the Vivobeats switch that was clicked; a chooser that is
// cancelled empties the label and unticks the specific style.
TEST_F(SongSettingsEndToEnd, CancelKeepsTheClickedVivobeatsSwitchOnly) {
  ASSERT_TRUE(StartUp());
  std::filesystem::create_directories(GeneratorExchangeFolder());
  Choices("Cancel\n");
  const TSongGenerationSettings before = SongGenerationSettings;
  bool specificChecked = true;
  std::string label = "x";
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<THNCustomDialog*>(d);
    if (!dlg) {
      d->reject();
      return;
    }
    dlg->VivobeatsCheckbox->click();
    dlg->SpecificVBCheckBox->setChecked(true);
    dlg->VBChooseButton->click();
    label = dlg->SpecificVBLabel->text().toStdString();
    specificChecked = dlg->SpecificVBCheckBox->isChecked();
    dlg->CheckBox[8]->setChecked(true);
    dlg->Button9->click();
  });
  Trigger("SongSettings1");
  ASSERT_TRUE(WaitFor([&] { return label != "x"; }));
  EXPECT_EQ(label, "");
  EXPECT_FALSE(specificChecked);
  TSongGenerationSettings expected = before;
  expected.SetSwitch(SongGen::AllowVivobeatsForSong, true);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SongGenerationSettings.Bytes), kSongGenerationSettingsSize),
            std::string(reinterpret_cast<const char*>(expected.Bytes), kSongGenerationSettingsSize));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Opened from the menu, every switch shows its hint: formatted for the first
// three, plain for the "Force" switches and the last two.
TEST_F(SongSettingsEndToEnd, EverySwitchShowsItsHint) {
  ASSERT_TRUE(StartUp());
  const std::pair<int, bool> hints[10] = {{0, false},    {4296, true},  {4297, true},  {4298, true},  {5970, false},
                                          {5971, false}, {5972, false}, {5973, false}, {38575, false}, {38576, false}};
  bool seen = false;
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<THNCustomDialog*>(d);
    if (!dlg) {
      d->reject();
      return;
    }
    seen = true;
    for (int n = 1; n <= 9; ++n) {
      SCOPED_TRACE(n);
      const auto [id, formatted] = hints[n];
      ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
      EXPECT_FALSE(dlg->CheckBox[n]->toolTip().isEmpty());
      EXPECT_EQ(dlg->CheckBox[n]->toolTip(), QString::fromStdString(formatted ? PSHint(id) : PS(id)));
    }
    dlg->Button9->click();
  });
  Trigger("SongSettings1");
  ASSERT_TRUE(WaitFor([&] { return seen; }));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
