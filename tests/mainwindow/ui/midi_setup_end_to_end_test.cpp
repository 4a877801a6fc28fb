// The MIDI Driver Setup as a user meets it: the program's own start-up
// offscreen with capture outputs "A", "B" and "C"; a settings file that names
// a device no longer present leads to the missing-device message and the
// dialog; the device picked there plays the song and is opened by the next
// start without asking.
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <cstdlib>
#include <filesystem>

#include "core/folders.h"
#include "core/shared_globals.h"
#include "platform/midi.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/ui/driver_setup_dialog.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class MidiSetupEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_MIDI_CAPTURE_OUTS", "A,B,C", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    dir = test::MakeTempDir("midisetup_e2e");
  }

  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);  // the next test program starts fresh
    unsetenv("VXW_MIDI_CAPTURE_OUTS");
    MidiRescanDevices();
  }

  // The Driver Setup dialog is answered by selecting only the named outputs
  // and pressing OK.
  void AnswerDriverSetup(std::vector<QString> outputs) {
    answers.push_back([this, outputs](QDialog* d) {
      auto* drivers = qobject_cast<TDRIVERS*>(d);
      if (!drivers) {
        d->reject();
        return;
      }
      seenOutputs.clear();
      for (int i = 0; i < drivers->ListBoxID102->count(); ++i) {
        QListWidgetItem* item = drivers->ListBoxID102->item(i);
        seenOutputs.push_back(item->text().toStdString());
        item->setSelected(std::find(outputs.begin(), outputs.end(), item->text()) != outputs.end());
      }
      drivers->findChild<QPushButton*>("OKButton")->click();
    });
  }

  std::string ini, dir;
  std::vector<std::string> seenOutputs;
};

TEST_F(MidiSetupEndToEnd, MissingDeviceLeadsToTheDialogAndTheChosenDevicePlays) {
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nGone\n");
  AnswerBox(QMessageBox::Ok);  // the missing-device message
  AnswerDriverSetup({"B"});
  ASSERT_TRUE(StartUp());
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find("'Gone'"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("is not installed on your system."), std::string::npos) << boxes[0];
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  EXPECT_EQ(seenOutputs, (std::vector<std::string>{"A", "B", "C"}));

  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(OutputPortNames[1], "B");
  for (int p = 2; p <= 16; ++p) {
    EXPECT_EQ(OutputPortNames[p], "(B)") << p;
    EXPECT_EQ(PortVars->OutHandle[p], PortVars->OutHandle[1]) << p;
  }
  EXPECT_NE(test::ReadFileBytes(ini).find("[Output Ports]\r\nB\r\n"), std::string::npos);

  // A MIDI file played with Play arrives on B and nowhere else.
  const std::string midi = dir + "song.mid";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  const int a = FindMidiOutDevice("A"), b = FindMidiOutDevice("B"), c = FindMidiOutDevice("C");
  for (int d : {a, b, c}) ClearCapturedMidiOut(d);
  auto notesOn = [](int device) {
    int n = 0;
    for (const CapturedMidiRec& r : CapturedMidiOut(device))
      if (r.Bytes.size() == 3 && (r.Bytes[0] & 0xF0) == 0x90 && r.Bytes[2] > 0) ++n;
    return n;
  };
  form->MenuPlay->trigger();
  for (int i = 0; i < 300 && notesOn(b) == 0; ++i) {
    Pump();
    QThread::msleep(10);
  }
  form->MenuStop->trigger();
  Pump();
  EXPECT_GT(notesOn(b), 0);
  EXPECT_TRUE(CapturedMidiOut(a).empty());
  EXPECT_TRUE(CapturedMidiOut(c).empty());

  // The next start opens B without asking.
  form.reset();
  ResetMainWindowState();
  boxes.clear();
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(OutputPortNames[1], "B");
  EXPECT_EQ(PortVars->OutDeviceID[1], b);
}

TEST_F(MidiSetupEndToEnd, OptionsMenuOpensTheDialogWithTheOpenPortsOnTopAndSelected) {
  test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nA\nC\n");
  ASSERT_TRUE(StartUp());
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_EQ(PortVars->OutPortCount, 2);

  QAction* item = form->findChild<QAction*>("MenuMIDIDevices");
  ASSERT_NE(item, nullptr);
  std::vector<std::string> selected;
  answers.push_back([&](QDialog* d) {
    auto* drivers = qobject_cast<TDRIVERS*>(d);
    ASSERT_NE(drivers, nullptr);
    test::SaveScreenshot(drivers, "midi_driver_setup");
    for (int i = 0; i < drivers->ListBoxID102->count(); ++i) {
      seenOutputs.push_back(drivers->ListBoxID102->item(i)->text().toStdString());
      if (drivers->ListBoxID102->item(i)->isSelected()) selected.push_back(seenOutputs.back());
    }
    // Choose C, then B, and move them up: the list order is kept.
    for (int i = 0; i < drivers->ListBoxID102->count(); ++i)
      drivers->ListBoxID102->item(i)->setSelected(drivers->ListBoxID102->item(i)->text() != "A");
    drivers->MoveToTop->click();
    drivers->findChild<QPushButton*>("OKButton")->click();
  });
  item->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(seenOutputs, (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(selected, (std::vector<std::string>{"A", "C"}));
  ASSERT_EQ(PortVars->OutPortCount, 2);
  EXPECT_EQ(OutputPortNames[1], "C");
  EXPECT_EQ(OutputPortNames[2], "B");
  EXPECT_EQ(OutputPortNames[3], "(B)");
  EXPECT_NE(test::ReadFileBytes(ini).find("[Output Ports]\r\nC\r\nB\r\n"), std::string::npos);
}

}  // namespace
}  // namespace vx
