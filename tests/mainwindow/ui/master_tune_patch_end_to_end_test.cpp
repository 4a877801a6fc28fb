// The Master Tuning dialog's test patch in the running program: the patch
// chosen is what the tuning note is played with, OK keeps it, and the dialog
// opened again plays the note with the kept patch; Cancel keeps the old one.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "core/message_catalogue.h"
#include "platform/devices/midi.h"
#include "settings/main_options.h"
#include "setup/ui/master_tune_dialog.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/first_start.h"

namespace vx {
namespace {

class MasterTunePatchEndToEnd : public test::ProgramTest {
 protected:
  // Opens Options > Master Tuning; picks the patch when given (-1: leaves it),
  // sounds the note, then closes with OK or Cancel. The patch the dialog
  // showed on opening.
  int RunDialog(int patch, bool ok) {
    int shown = -1;
    answers.push_back([&shown, patch, ok](QDialog* d) {
      auto* t = qobject_cast<TFINETUNEDIALOG*>(d);
      if (!t) return d->reject();
      shown = t->ComboBoxID740->currentIndex();
      if (patch >= 0) t->ComboBoxID740->setCurrentIndex(patch);
      t->SoundnoteA->click();
      ok ? t->accept() : t->reject();
    });
    QAction* a = form->findChild<QAction*>("MenuMasterTuning");
    EXPECT_NE(a, nullptr);
    if (a) a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    return shown;
  }

  // The program change last sent to the first output port, once the tuning
  // note has gone out.
  int LastProgramChange() {
    int program = -1;
    WaitFor([&] {
      program = -1;
      bool note = false;
      for (const auto& r : CapturedMidiOut(device)) {
        if (r.Bytes.size() >= 2 && (r.Bytes[0] & 0xF0) == 0xC0) program = r.Bytes[1];
        if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[1] == 69) note = true;
      }
      return note;
    }, 5000);
    ClearCapturedMidiOut(device);
    return program;
  }

  int device = -1;
};

TEST_F(MasterTunePatchEndToEnd, TheChosenPatchSoundsTheNoteAndIsKeptByOK) {
  ASSERT_TRUE(StartUp());
  device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  ClearCapturedMidiOut(device);

  EXPECT_EQ(RunDialog(24, true), 0) << "the first opening shows patch 1";
  EXPECT_EQ(LastProgramChange(), 24) << "the note is played with the chosen patch";
  EXPECT_EQ(MainOptions.GetByte(MainOpt::MasterTuneTestPatch), 24);

  EXPECT_EQ(RunDialog(40, false), 24) << "the dialog opens with the kept patch";
  EXPECT_EQ(LastProgramChange(), 40);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::MasterTuneTestPatch), 24) << "Cancel keeps the patch";

  EXPECT_EQ(RunDialog(-1, false), 24);
  EXPECT_EQ(LastProgramChange(), 24) << "an untouched dialog plays the kept patch";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Without the low-latency driver a soft-synth port cannot be heard from the
// dialog: the note is not sent and a box says why.
TEST_F(MasterTunePatchEndToEnd, ASoftSynthPortIsRefusedWithAMessage) {
  ASSERT_TRUE(StartUp());
  device = FindMidiOutDevice("Capture Out 1");
  ASSERT_GE(device, 0);
  ClearCapturedMidiOut(device);
  answers.push_back([](QDialog* d) {
    auto* t = qobject_cast<TFINETUNEDIALOG*>(d);
    if (!t) return d->reject();
    t->ComboBox1->setCurrentIndex(16);  // port 17
    t->SoundnoteA->click();
    t->reject();
  });
  AnswerBox(QMessageBox::Ok);
  form->findChild<QAction*>("MenuMasterTuning")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("You can't hear the results of tuning"), std::string::npos) << boxes[1];
  for (const auto& r : CapturedMidiOut(device))
    EXPECT_FALSE(r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90) << "no note is sent";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// "Test..": the box before the three pitches says what to listen for, the box
// after them how to read what was heard; each shows its two sentences in order.
TEST_F(MasterTunePatchEndToEnd, TheSoundcardTestExplainsItselfBeforeAndAfter) {
  ASSERT_TRUE(StartUp());
  answers.push_back([](QDialog* d) {
    auto* t = qobject_cast<TFINETUNEDIALOG*>(d);
    if (!t) return d->reject();
    t->Test->click();
    t->reject();
  });
  AnswerBox(QMessageBox::Ok);
  AnswerBox(QMessageBox::Ok);
  form->findChild<QAction*>("MenuMasterTuning")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(boxes.size(), 3u);
  const std::pair<const char*, const char*> expected[] = {
      {"This will test your soundcard to see if it supports Master Tuning.", "If it does, when you press OK"},
      {"Test Completed. If you heard 3 different pitches", "If the pitches were the same"}};
  for (size_t i = 0; i < 2; ++i) {
    const std::string& box = boxes[i + 1];
    const size_t first = box.find(expected[i].first), second = box.find(expected[i].second);
    EXPECT_EQ(first, 0u) << box;
    EXPECT_NE(second, std::string::npos) << box;
    EXPECT_GT(second, first) << box;
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Every control with a hint shows its own catalogue text: each button's hint
// opens with the button's caption, and a list shares its hint with its label.
TEST_F(MasterTunePatchEndToEnd, EachControlShowsItsOwnHint) {
  ASSERT_TRUE(StartUp());
  struct Row {
    const char* Control;
    int Id;
  };
  const Row rows[] = {{"Test", 4463},           {"MasterTuningsetting", 4464}, {"EditID16", 4465},
                      {"ButtonID371", 4466},    {"ButtonID372", 4467},         {"Cent", 4468},
                      {"Cent1", 4469},          {"ResettoA440", 4470},         {"SoundnoteA", 4471},
                      {"ComboBoxID740", 4472},  {"onthisinstrument", 4472},    {"ComboBox1", 4473},
                      {"Label1", 4473}};
  std::vector<std::string> problems;
  answers.push_back([&](QDialog* d) {
    for (const Row& r : rows) {
      auto* w = d->findChild<QWidget*>(r.Control);
      if (!w) {
        problems.push_back(std::string(r.Control) + ": missing");
        continue;
      }
      const QString hint = w->toolTip();
      if (hint != QString::fromStdString(PSHint(r.Id)) || hint.isEmpty())
        problems.push_back(std::string(r.Control) + ": " + hint.toStdString());
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // Spaces aside: the caption "Sound note 'A '" keeps a blank the hint's title drops.
        const QString caption = b->text().remove('&').remove(' ');
        if (!QString(hint).remove(' ').startsWith(caption)) problems.push_back(std::string(r.Control) + " hint names another control: " +
                                                          hint.toStdString());
      }
    }
    d->reject();
  });
  form->findChild<QAction*>("MenuMasterTuning")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(problems.empty()) << problems.front();
  EXPECT_TRUE(answers.empty()) << "the dialog was shown";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The test patches are named from the instrument chosen for the song, the
// "General MIDI" list, also when another instrument comes first in the
// patch-name file.
TEST_F(MasterTunePatchEndToEnd, ThePatchesAreNamedFromTheSongsGeneralMidiList) {
  namespace fs = std::filesystem;
  test::InstallFirstStartSettings(SettingsFolderPath(), MidiOutDeviceName(0));
  firstStart = true;  // the settings are in place: the text below is compiled at start
  std::error_code ec;
  fs::remove(fs::path(SettingsFolderPath()) / "PATCHES.BIN", ec);
  std::ofstream(fs::path(SettingsFolderPath()) / "Patches.INI", std::ios::trunc)
      << "[Studio Synth]\r\n0=Synth Brass\r\n1=Synth Pad\r\n"
      << "[General MIDI]\r\n0=Grand Piano\r\n1=Bright Piano\r\n";
  AnswerBox(QMessageBox::Ok);  // the patch names were converted
  ASSERT_TRUE(StartUp());
  std::vector<std::string> names;
  answers.push_back([&names](QDialog* d) {
    auto* t = qobject_cast<TFINETUNEDIALOG*>(d);
    if (!t) return d->reject();
    for (int i = 0; i < 2; ++i) names.push_back(t->ComboBoxID740->itemText(i).toStdString());
    t->reject();
  });
  form->findChild<QAction*>("MenuMasterTuning")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(names, (std::vector<std::string>{"Grand Piano", "Bright Piano"}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
