// The file converter that runs inside the program speaks the language the
// musician chose in the program's language dialog: the choice lies in the
// settings folder, the converter's language module in the program folder.
#include <QAction>
#include <QDialog>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/language_setting.h"
#include "core/language_text.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

class ConverterLanguageEndToEnd : public ProgramTest {
 protected:
  void TearDown() override {
    form.reset();
    FreeLanguageModule();
    LanguageCode = 0;
    ActiveLanguageCode = 0;
    std::error_code ec;
    std::filesystem::remove(SettingsFolderPath() + "Language.Ini", ec);
    std::filesystem::remove(ProgramFolderPath() + "VXW2^G.lng", ec);
    ProgramTest::TearDown();
  }
};

// Track > Insert Wave File of an MP3 that no decoder takes: the converter's
// own box says so in German, the language the dialog chose.
TEST_F(ConverterLanguageEndToEnd, InsertWaveFileShowsTheConvertersBoxInTheChosenLanguage) {
  ASSERT_TRUE(WriteLanguageSetting(7));  // what the language dialog writes for German
  WriteFileBytes(ProgramFolderPath() + "VXW2^G.lng",
                 "3106\t[de] Der Treiber kann diese Umwandlung nicht.\n"
                 "3121\t[de] Die Audio-Codecs fehlen.\n"
                 "3091\t[de] Die Datei kann nicht umgewandelt werden\n");
  ASSERT_TRUE(StartUp());
  const std::string mp3 = MakeTempDir("convlang") + "broken.mp3";
  WriteFileBytes(mp3, std::string(4096, 'x'));
  Song.TrackVars->CurrentTrack = 5;
  AnswerFile(mp3);
  answers.push_back([](QDialog* d) { d->accept(); });  // the import dialog
  // The converter's box (kept as a picture), then the program's.
  answers.push_back([](QDialog* d) {
    SaveScreenshot(d, "converter_box_german");
    Press(d, QMessageBox::Ok);
  });
  AnswerBox(QMessageBox::Ok);
  QAction* insert = form->findChild<QAction*>("InsertWaveFile");
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->isEnabled());
  const size_t before = boxes.size();
  insert->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  bool german = false;
  std::string shown;
  for (size_t i = before; i < boxes.size(); ++i) {
    german = german || boxes[i].find("[de] ") != std::string::npos;
    shown += "\n  " + boxes[i];
  }
  EXPECT_TRUE(german) << "the boxes shown:" << shown;
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0) << "nothing was inserted";
}

}  // namespace
}  // namespace vx::test
