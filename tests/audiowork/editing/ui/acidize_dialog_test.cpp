// The acidize dialog as a user fills it: the root list written as the root
// note, one-shot disabling the tempo box, the move into the loops folder
// (and a declined overwrite that leaves the file where it was), a file
// already in the loops folder offering no move, and the name emptied after
// every run.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "audio/formats/acid_info.h"
#include "audiowork/editing/ui/acidize_dialog.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/ui/modal_run.h"
#include "platform/language_module.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

class AcidizeDialog : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    SongKeySig = 0;
    VivopartsFolder = dir + "Vivoparts/";
    Acidize.AcidizeFileName.clear();
  }
  std::string Wav(const std::string& name) {
    const std::string path = dir + name;
    WriteFileBytes(path, MakeWav(1, 44100, 16, std::string(44100, '\x02')));
    return path;
  }
  // Runs the dialog; fill sets the controls before OK is pressed (or Cancel
  // when cancel). False when the run reports Cancel.
  bool Run(std::function<void(TAcidizeWavDlg*)> fill, bool cancel = false) {
    AnswerNextModal([fill, cancel](QDialog* d) {
      auto* dlg = qobject_cast<TAcidizeWavDlg*>(d);
      ASSERT_NE(dlg, nullptr);
      fill(dlg);
      (cancel ? dlg->CancelButton : dlg->OKButton)->click();
    });
    return RunAcidizeWavDialog();
  }
  static std::string LastFlash() { return FlashMessageLog.empty() ? std::string() : FlashMessageLog.front(); }
  std::string dir = MakeTempDir("acidize");
};

TEST_F(AcidizeDialog, RootTableOneShotAndTheDialogsStartValues) {
  struct TCase {
    int item;
    uint16_t root;
    bool rootFlag;
  };
  // "None", "Cb" (11), "C" (0), "F#" (6), "C#" (1).
  const TCase cases[] = {{0, 60, false}, {1, 60 + 11 + 12, true}, {8, 60 + 12, true}, {14, 60 + 6 + 12, true},
                         {15, 60 + 1 + 12, true}};
  for (const TCase& c : cases) {
    const std::string path = Wav("r" + std::to_string(c.item) + ".wav");
    Acidize.AcidizeFileName = path;
    Run([&](TAcidizeWavDlg* d) {
      EXPECT_EQ(d->ComboBox1->currentText(), "C");  // no accidentals
      EXPECT_EQ(d->ComboBoxID105->currentText(), "4");
      EXPECT_EQ(d->EditID103->text(), "4");
      d->ComboBox1->setCurrentIndex(c.item);
    });
    TAcidInfo info;
    ASSERT_TRUE(ReadWavAcidInfo(path, info)) << c.item;
    EXPECT_EQ(info.RootNote, c.root) << c.item;
    EXPECT_EQ((info.Flags & 2) != 0, c.rootFlag);
    EXPECT_EQ(info.Tempo, 120.0f);
    EXPECT_TRUE(Acidize.AcidizeFileName.empty());
  }
  const std::string shot = Wav("shot.wav");
  Acidize.AcidizeFileName = shot;
  Run([](TAcidizeWavDlg* d) {
    d->CheckBox2->setChecked(true);
    EXPECT_FALSE(d->Edit1->isEnabled());
  });
  TAcidInfo info;
  ASSERT_TRUE(ReadWavAcidInfo(shot, info));
  EXPECT_EQ(info.Tempo, 0.0f);
  EXPECT_EQ(info.Flags & 0xD, 1u);  // one shot, no stretch
  EXPECT_NE(LastFlash().find(PS(5836)), std::string::npos);
}

TEST_F(AcidizeDialog, MoveToTheLoopsFolder) {
  std::filesystem::create_directories(VivopartsFolder + "loops");
  const std::string path = Wav("loop.wav");
  Acidize.AcidizeFileName = path;
  EXPECT_TRUE(Run([](TAcidizeWavDlg* d) { d->CheckBox3->setChecked(true); }));
  const std::string target = VivopartsFolder + "loops/loop.wav";
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_NE(LastFlash().find(PS(6060)), std::string::npos);

  // In the loops folder already: no move is offered.
  Acidize.AcidizeFileName = target;
  Run([](TAcidizeWavDlg* d) {
    EXPECT_TRUE(d->CheckBox3->isHidden());
    EXPECT_TRUE(d->Button1->isHidden());
  });

  // A file of the same name there, overwrite declined: the file stays.
  const std::string again = Wav("loop.wav");
  Acidize.AcidizeFileName = again;
  Run([](TAcidizeWavDlg* d) {
    d->CheckBox3->setChecked(true);
    AnswerNextModal([](QDialog* box) { box->reject(); });
  });
  EXPECT_TRUE(std::filesystem::exists(again));
  EXPECT_NE(LastFlash().find(PS(6058)), std::string::npos);

  // No file: OK is refused with a message and Cancel ends the run, which
  // tells its caller so.
  Acidize.AcidizeFileName.clear();
  EXPECT_FALSE(Run([](TAcidizeWavDlg* d) {
    AnswerNextModal([](QDialog* box) { box->reject(); });
    d->OKButton->click();
    EXPECT_TRUE(d->isVisible());
  }, true));
}

// Every control shows its own plain hint, and the pop-up check box says what
// it switches.
TEST_F(AcidizeDialog, EachControlShowsItsOwnHint) {
  TAcidizeWavDlg d(nullptr);
  const std::pair<QWidget*, int> rows[] = {{d.Button1, 5957},   {d.Edit1, 5958},     {d.ComboBox1, 5959},
                                           {d.EditID103, 5960}, {d.ComboBoxID105, 5961}, {d.CheckBox1, 5962},
                                           {d.CheckBox2, 6159}, {d.Button2, 6161},   {d.CheckBox3, 6163}};
  for (const auto& [w, id] : rows) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    EXPECT_FALSE(w->toolTip().isEmpty());
    EXPECT_EQ(w->toolTip(), QString::fromStdString(PS(id)));
  }
  EXPECT_EQ(d.CheckBox1->text(), "Always pop up this dialog after saving to a .WAV file");
}

// The move box shows the catalogue's hint; a hint the catalogue lacks comes
// from a language module that holds it; Help answers with the no-help box.
TEST_F(AcidizeDialog, HintsAndHelp) {
  auto module = TLanguageModule::FromText("5958\tTempo der Schleife\n");
  LanguageDLL = module.get();
  TAcidizeWavDlg translated(nullptr);
  LanguageDLL = nullptr;
  EXPECT_EQ(translated.Edit1->toolTip().toStdString(), "Tempo der Schleife");
  EXPECT_EQ(translated.CheckBox3->toolTip().toStdString(), PS(6163));

  TAcidizeWavDlg d(nullptr);
  EXPECT_EQ(d.CheckBox3->toolTip().toStdString(), "Moves this file to the Vivoparts\\Loops folder");
  ASSERT_NE(d.HelpButton, nullptr);
  QString said;
  AnswerNextModal([&said](QDialog* box) {
    said = BoxText(box);
    box->reject();
  });
  d.HelpButton->click();
  SetModalHook({});
  EXPECT_FALSE(said.isEmpty()) << "Help shows the no-help box";
}

}  // namespace
}  // namespace vx::test
