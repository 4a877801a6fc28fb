// The MIDI Out and MIDI Thru dialogs: what OK stores and what it refuses.
#include "setup/ui/midi_options_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "settings/ini_variables.h"
#include "settings/program_start.h"
#include "song/shared_globals.h"
#include "tests/settings/settings_test_support.h"
#include "transport/transport.h"

namespace vx {
namespace {

using test::ShownBoxes;

// Alerts and modal boxes both end up in one list, so its length tells how many times a dialog
// complained, whichever way it did so.
class MidiOptionsDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    Env.SetUp();
    AssignRecordsToEngine();
    SetShowAlertHandler([](const std::string& text, int32_t) { ShownBoxes().push_back(text); });
    // The data entry boxes are counted and closed.
    SetModalHook([](QDialog* d) {
      // The text does not matter to these tests, only the number of entries, so a fixed word is
      // enough.
      ShownBoxes().push_back("box");
      QTimer::singleShot(0, d, [d] { d->reject(); });
    });
  }
  void TearDown() override {
    SetShowAlertHandler(nullptr);
    SetModalHook(nullptr);
    Env.TearDown();
  }
  static void PressOK(QWidget* d) { d->findChild<QPushButton*>("OKButton")->click(); }
  test::TSettingsEnvironment Env;
};

// The cases sit on both sides of each limit: 1024 passes and 1025 fails, 16 passes while 0 and 17
// fail, and 150 passes while 151 fails.
TEST_F(MidiOptionsDialogs, OutDialogStoresItsFieldsAndRefusesOutOfRangeOnes) {
  struct TCase {
    const char* Field;
    const char* Text;
    bool Accepted;
  } cases[] = {
      {"EditID102", "1024", true}, {"EditID102", "1025", false}, {"EditID106", "16", true},
      {"EditID106", "0", false},   {"EditID106", "17", false},   {"EditID108", "150", true},
      {"EditID108", "151", false}, {"EditID108", "300", false},  // one byte: 300 must not become 44
  };
  for (const TCase& c : cases) {
    ShownBoxes().clear();
    // Set again for each case, because an accepted 150 would otherwise carry over. A refused 300
    // must leave 7 here; cut down to one byte it would be 300 - 256 = 44, which lies within the
    // range and would slip through.
    Ini.SysexDelay = 7;
    TMidiOutDialog d(nullptr);
    d.show();
    d.findChild<QLineEdit*>(c.Field)->setText(c.Text);
    PressOK(&d);
    EXPECT_EQ(d.result() == QDialog::Accepted, c.Accepted) << c.Field << "=" << c.Text;
    EXPECT_EQ(ShownBoxes().size(), c.Accepted ? 0u : 1u) << c.Field << "=" << c.Text;
    if (!c.Accepted) {
      EXPECT_EQ(Ini.SysexDelay, 7) << "nothing stored after a refusal";
      continue;
    }
    const std::string field = c.Field;
    // Each field is stored in a different record, so the field name picks the place to read.
    // EditID108 is the remaining case and goes to the SysEx delay.
    const int stored = field == "EditID102" ? Song.TimeVars->SPPDelay : field == "EditID106" ? PortVars->SyncPort : Ini.SysexDelay;
    EXPECT_EQ(stored, std::stoi(c.Text)) << c.Field;
  }
}

TEST_F(MidiOptionsDialogs, OutDialogStoresTheSwitches) {
  TMidiOutDialog d(nullptr);
  d.show();
  d.SendMIDISPP->setChecked(true);
  // One switch is turned off while the others are turned on, so a dialog that stored the same
  // value for all of them would fail.
  d.Zerocontinuouscontrollers->setChecked(false);
  d.CheckBoxID109->setChecked(true);
  d.SendMTCCheckbox->setChecked(true);
  d.DisableSpecialControllersCheckBox->setChecked(true);
  PressOK(&d);
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(Song.Switches->SendSPP.load());
  EXPECT_EQ(Ini.ZeroContinuousControllers, 0);
  EXPECT_EQ(Ini.UseBankMSB, 1);
  EXPECT_EQ(Ini.SendMTC, 1);
  EXPECT_EQ(Ini.DisableSpecialControllers, 1);
}

TEST_F(MidiOptionsDialogs, ThruDialogStoresTheMappingAndPanicsOnlyWhenSwitchedOff) {
  // Thru starts switched on. The first dialog leaves it so, and only the second one makes the
  // change from on to off that calls for a panic.
  Song.Switches->ThruOn.store(true);
  int panics = 0;
  {
    // The callback only counts its calls, which lets the test tell no panic from one or several.
    TMidiThruDialog d(nullptr, [&] { ++panics; });
    d.show();
    d.TrackSpecific->setChecked(true);
    // Channels end at 16. The refusal leaves the same dialog usable, so the correct values are
    // typed into it and OK is pressed again.
    d.EditID104->setText("17");  // channel out of range: refused
    PressOK(&d);
    EXPECT_NE(d.result(), QDialog::Accepted);
    d.EditID104->setText("3");
    d.EditID105->setText("12");
    d.EditID106->setText("20");
    d.EditID107->setText("2");
    PressOK(&d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  // Neither the refused OK nor the accepted one may panic, since Thru stayed on through both.
  EXPECT_EQ(panics, 0);
  EXPECT_TRUE(Song.Switches->TrackSpecificThru.load());
  // The mapping lands in entry 0 of the per-track arrays, with the channel kept as typed: 3 is
  // stored as 3, not as 2.
  EXPECT_EQ(Song.TrackVars->Channel[0], 3);
  EXPECT_EQ(Song.TrackVars->Transpose[0], 12);
  EXPECT_EQ(Song.TrackVars->VelocityOffset[0], 20);
  EXPECT_EQ(Song.TrackVars->Port[0], 2);
  TMidiThruDialog d(nullptr, [&] { ++panics; });
  d.show();
  d.EnableThru->setChecked(false);
  PressOK(&d);
  // Exactly one call is expected over both dialogs, so the count also shows that switching off
  // does not panic twice.
  EXPECT_EQ(panics, 1);
  EXPECT_FALSE(Song.Switches->ThruOn.load());
}

}  // namespace
}  // namespace vx
