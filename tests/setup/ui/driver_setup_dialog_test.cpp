// The MIDI Driver Setup dialog on the capture devices: outputs "A", "B", "C"
// (and more where a case needs them), inputs "Keys In" and "keyboard".
#include "setup/ui/driver_setup_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "settings/driver_setup.h"
#include "settings/ini_variables.h"
#include "settings/port_setup.h"
#include "settings/program_start.h"
#include "song/shared_globals.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

using test::ShownBoxes;

std::vector<std::string> Items(const QListWidget* l, bool selectedOnly = false) {
  std::vector<std::string> out;
  for (int i = 0; i < l->count(); ++i)
    if (!selectedOnly || l->item(i)->isSelected()) out.push_back(l->item(i)->text().toStdString());
  return out;
}

// Sets the state of each row, so rows not named are deselected and an empty list clears the
// selection. Names that are not in the list are ignored.
void Select(QListWidget* l, const std::vector<std::string>& names) {
  for (int i = 0; i < l->count(); ++i)
    l->item(i)->setSelected(std::find(names.begin(), names.end(), l->item(i)->text().toStdString()) != names.end());
}

class DriverSetupDialog : public ::testing::Test {
 protected:
  // Static so that the question handler, a lambda without captures, can reach them. They outlive a
  // test, so SetUp resets the two that steer or count.
  static bool answerYes;
  static int questions;
  static std::string lastQuestion;

  // The variables must be set before the rescan, which picks up the new device names; the count
  // then follows the rescanned list. Calling it again within a test replaces the devices.
  void Devices(const char* outs) {
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_MIDI_CAPTURE_OUTS", outs, 1);
    setenv("VXW_MIDI_LOOPBACK_INS", "Keys In,keyboard", 1);
    MidiRescanDevices();
    CountMidiDevices();
  }

  void SetUp() override {
    Env.SetUp();
    AssignRecordsToEngine();
    FirstMidiOutDeviceId = 0;
    Devices("A,B,C");
    answerYes = true;
    questions = 0;
    UiServices.AskYesNo = [](const std::string& text) {
      ++questions;
      lastQuestion = text;
      return answerYes;
    };
    // Alerts go into the same list as message boxes, so a test can count both together.
    SetShowAlertHandler([](const std::string& text, int32_t) { ShownBoxes().push_back(text); });
    // A dialog nobody expects is recorded and closed.
    SetModalHook([](QDialog* d) {
      ShownBoxes().push_back("unexpected dialog " + d->objectName().toStdString());
      // The zero timer fires only once an event loop runs, so the rejection reaches the dialog
      // after the hook has returned. With the dialog as context, the timer is dropped if the
      // dialog is destroyed first.
      QTimer::singleShot(0, d, [d] { d->reject(); });
    });
  }

  void TearDown() override {
    SetShowAlertHandler(nullptr);
    SetModalHook(nullptr);
    // The ports are closed while the capture devices they were opened on still exist; the names
    // are removed and the devices rescanned only afterwards, so the next test does not inherit
    // them.
    CloseMidiPorts();
    Env.TearDown();
    unsetenv("VXW_MIDI_CAPTURE_OUTS");
    unsetenv("VXW_MIDI_LOOPBACK_INS");
    MidiRescanDevices();
  }

  // Opens the devices as ports, as the settings file would.
  void OpenPorts(const std::vector<std::string>& outs) {
    // The input is fixed to "keyboard" and the timer to 10, which later checks rely on.
    TDriverChoice c;
    c.Inputs = {"keyboard"};
    c.Outputs = outs;
    c.TimerPeriod = 10;
    ASSERT_EQ(ApplyDriverChoice(c), TDriverApplyResult::Applied);
  }

  // click() runs the OK handler before it returns, so the result and the ports can be checked on
  // the next line.
  void PressOK(TDRIVERS& d) { d.findChild<QPushButton*>("OKButton")->click(); }

  test::TSettingsEnvironment Env;
};
bool DriverSetupDialog::answerYes = true;
int DriverSetupDialog::questions = 0;
std::string DriverSetupDialog::lastQuestion;

TEST_F(DriverSetupDialog, OpenPortsHeadTheListSelectedAndStoredNamesMatchByPrefixInAnyCase) {
  OpenPorts({"A", "C"});
  // Both inputs begin with "key" once case is ignored. The first in list order wins, so "Keys In"
  // is selected, although "keyboard" is the input that was opened.
  Ini.InputPortNames[1] = "KEY";  // stored in other letter case, and a prefix of both inputs
  TDRIVERS d;
  // The open outputs come first in port order, and the device without a port follows.
  EXPECT_EQ(Items(d.ListBoxID102), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(Items(d.ListBoxID102, true), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(Items(d.ListBoxID101), (std::vector<std::string>{"Keys In", "keyboard"}));
  EXPECT_EQ(Items(d.ListBoxID101, true), (std::vector<std::string>{"Keys In"}));
  EXPECT_EQ(d.EditID103->text(), "10");
}

TEST_F(DriverSetupDialog, MoveToTopKeepsTheListOrderOfTheSelection) {
  TDRIVERS d;
  ASSERT_EQ(Items(d.ListBoxID102), (std::vector<std::string>{"A", "B", "C"}));
  // The names are given in reverse to show that their order here has no effect: the moved rows
  // keep the order A, C they had in the list, and stay selected.
  Select(d.ListBoxID102, {"C", "A"});
  d.MoveToTop->click();
  EXPECT_EQ(Items(d.ListBoxID102), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(Items(d.ListBoxID102, true), (std::vector<std::string>{"A", "C"}));
}

TEST_F(DriverSetupDialog, OKOpensTheChosenDeviceOnEveryUnusedPort) {
  OpenPorts({"A", "C"});
  TDRIVERS d;
  d.show();
  Select(d.ListBoxID102, {"B"});
  Select(d.ListBoxID101, {});
  PressOK(d);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(questions, 1);  // no input chosen: asked, and Yes
  // Port 1 is the only one counted. Ports 2 to 16 borrow its handle and carry its name in
  // parentheses, so whatever is sent to an unused port still reaches device B.
  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(PortVars->InPortCount, 0);
  EXPECT_EQ(PortVars->OutDeviceID[1], FindMidiOutDevice("B"));
  for (int p = 2; p <= 16; ++p) {
    EXPECT_EQ(Ini.OutputPortNames[p], "(B)");
    EXPECT_EQ(PortVars->OutHandle[p], PortVars->OutHandle[1]);
  }
}

TEST_F(DriverSetupDialog, OutOfRangeFieldsKeepTheDialogOpenAndThePortsAsTheyWere) {
  OpenPorts({"A"});
  // The handle is the witness: had OK closed and reopened the ports before checking the fields, it
  // would not be certain to match.
  const uint32_t handle = PortVars->OutHandle[1];
  struct TCase {
    const char* Field;
    // Each text is refused: 0 and 21 for the timer period, 2001 for the output delay and -1 for
    // the audio delay.
    const char* Text;
  } cases[] = {{"EditID103", "0"}, {"EditID103", "21"}, {"OutputDelayEdit", "2001"}, {"AudioDelayEdit", "-1"}};
  for (const TCase& c : cases) {
    ShownBoxes().clear();
    TDRIVERS d;
    d.show();
    // Choosing B instead of the open A makes a wrongly accepted OK change the ports rather than
    // leave them alike.
    Select(d.ListBoxID102, {"B"});
    d.findChild<QLineEdit*>(c.Field)->setText(c.Text);
    PressOK(d);
    EXPECT_TRUE(d.isVisible()) << c.Field << " " << c.Text;
    EXPECT_EQ(ShownBoxes().size(), 1u) << c.Field << " " << c.Text;
    EXPECT_EQ(PortVars->OutHandle[1], handle) << "nothing was closed";
  }
}

TEST_F(DriverSetupDialog, EnterInTheTimerFieldClosesAsOK) {
  TDRIVERS d;
  d.show();
  Select(d.ListBoxID102, {"C"});
  d.EditID103->setText("5");
  d.EditID103->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key before it returns, which is why the event may live on the stack and
  // the result can be read right away.
  QApplication::sendEvent(d.EditID103, &press);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(TimerPeriod, 5);
  EXPECT_EQ(PortVars->OutDeviceID[1], FindMidiOutDevice("C"));
}

TEST_F(DriverSetupDialog, CancelAfterARefusedOKReopensThePortsOpenBefore) {
  OpenPorts({"A"});
  // C is held by another program: it does not open.
  HMIDIOUT other = 0;
  // Holding C from outside the port table makes the dialog's own attempt to open it fail.
  ASSERT_EQ(midiOutOpen(&other, static_cast<UINT>(FindMidiOutDevice("C")), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  TDRIVERS d;
  d.show();
  Select(d.ListBoxID102, {"B", "C"});
  PressOK(d);
  EXPECT_TRUE(d.isVisible());
  // B alone could have opened, but one failing device refuses the whole choice, and the old port A
  // had been closed to make way for it.
  EXPECT_EQ(PortVars->OutPortCount, 0);  // all closed, as the refused OK leaves them
  d.findChild<QPushButton*>("CancelButton")->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  // Cancel brings back the ports as they were before the dialog opened, not the choice that
  // failed: output A on port 1, its borrowed entry on port 2, and the input.
  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(PortVars->OutDeviceID[1], FindMidiOutDevice("A"));
  EXPECT_NE(PortVars->OutHandle[1], 0u);
  EXPECT_EQ(Ini.OutputPortNames[1], "A");
  EXPECT_EQ(Ini.OutputPortNames[2], "(A)");
  ASSERT_EQ(PortVars->InPortCount, 1);
  EXPECT_EQ(Ini.InputPortNames[1], "keyboard");
  // This handle is not in the port table, so closing the ports does not release it and the test
  // must.
  midiOutClose(other);
}

TEST_F(DriverSetupDialog, MoreThanSixteenOutputsAreRefusedBeforeAnythingCloses) {
  std::string names;
  // Builds "Out 1,Out 2" and so on up to 17, one more than the sixteen ports.
  for (int i = 1; i <= 17; ++i) names += (i > 1 ? "," : "") + std::string("Out ") + std::to_string(i);
  Devices(names.c_str());
  OpenPorts({"Out 1"});
  const uint32_t handle = PortVars->OutHandle[1];
  TDRIVERS d;
  d.show();
  for (int i = 0; i < d.ListBoxID102->count(); ++i) d.ListBoxID102->item(i)->setSelected(true);
  ShownBoxes().clear();
  PressOK(d);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(ShownBoxes().size(), 1u);
  // The message names the first device that no longer fits, the seventeenth. The unchanged handle
  // shows that the count is checked before any port is closed.
  EXPECT_EQ(ShownBoxes()[0], TooManyMidiPortsText(false, "Out 17"));
  EXPECT_EQ(PortVars->OutHandle[1], handle);
}

TEST_F(DriverSetupDialog, NoOutputAnsweredNoKeepsTheDialogOpen) {
  TDRIVERS d;
  d.show();
  Select(d.ListBoxID102, {});
  Select(d.ListBoxID101, {"Keys In"});
  answerYes = false;
  PressOK(d);
  EXPECT_TRUE(d.isVisible());
  // An input is selected, so only the missing output is asked about. Answering No leaves the
  // dialog usable, and a second OK asks again and goes through with Yes.
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(lastQuestion, "No Output drivers are selected.  Continue Anyway?");
  answerYes = true;
  PressOK(d);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(DriverSetupDialog, NoSoftSynthChosenSwitchesReRoutingOff) {
  // Stored before the dialog is built, so that the checkbox starts out checked. The test never
  // clears the box: with the combo left at index 0, OK switches the routing off in spite of it.
  Song.Switches->RouteToSoftSynth.store(true);
  TDRIVERS d;
  d.show();
  EXPECT_TRUE(d.ReRouteCheckbox->isChecked());
  EXPECT_EQ(d.DxiCombo->currentIndex(), 0);
  Select(d.ListBoxID102, {"A"});
  PressOK(d);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(Song.Switches->RouteToSoftSynth.load());
}

}  // namespace
}  // namespace vx
