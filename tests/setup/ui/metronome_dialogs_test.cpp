// The Metronome dialog and "Write Metronome Track": presets, what OK stores,
// the permanent copy, and the refusals of the track dialog.
#include "setup/ui/metronome_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

using test::ShownBoxes;

// Each test starts from a known click record and with every message box intercepted, so OK can be
// pressed on a real dialog without anyone there to answer it.
class MetronomeDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    Env.SetUp();
    AssignRecordsToEngine();
    // Status 0x90 is note-on for channel 1. The OK test types channel 10, so a stored 0x99 can
    // only come from the dialog.
    MetroRec->Status = 0x90;
    MetroRec->Port = 1;
    MetroRec->Note = 60;
    MetroRec->Velocity = 100;
    MetroRec->Length = 5;
    SetShowAlertHandler([](const std::string& text, int32_t) { ShownBoxes().push_back(text); });
    // Boxes are recorded by their texts and closed.
    SetModalHook([](QDialog* d) {
      std::string text;
      // All label texts are joined, so a test can look for its message anywhere in the box without
      // knowing which label holds it.
      for (QLabel* l : d->findChildren<QLabel*>()) text += l->text().toStdString();
      ShownBoxes().push_back(text);
      // The zero timer fires only once events are processed, so the box is rejected after this
      // hook has returned. With `d` as its context, the timer is dropped if the box is destroyed
      // first.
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

TEST_F(MetronomeDialogs, PresetsWriteThePatternAndShowIt) {
  // Beats that stay silent have note 0 and velocity 0: Button2 sounds beats 2 and 4 only, and
  // Button5 beats 1 and 3 with the first one louder.
  struct TCase {
    const char* Button;
    uint8_t Notes[4];
    uint8_t Velocities[4];
  } cases[] = {
      {"Button1", {42, 42, 42, 42}, {127, 107, 107, 107}},
      {"Button2", {0, 42, 0, 42}, {0, 107, 0, 107}},
      {"Button4", {42, 42, 42, 42}, {127, 127, 127, 127}},
      {"Button5", {42, 0, 42, 0}, {127, 0, 107, 0}},
  };
  TMETRONOME d(nullptr);
  for (const TCase& c : cases) {
    d.findChild<QPushButton*>(c.Button)->click();
    for (int b = 0; b < 4; ++b) {
      // The record counts beats from 1 and the controls from 0, so beat 1 is BeatNote[1] but
      // BeatCombo[0].
      EXPECT_EQ(MetroRec2->BeatNote[b + 1], c.Notes[b]) << c.Button << " beat " << b + 1;
      EXPECT_EQ(MetroRec2->BeatVelocity[b + 1], c.Velocities[b]) << c.Button << " beat " << b + 1;
      // The row of the combo box is the note number itself: note 42 is row 42, and row 0 is a
      // silent beat.
      EXPECT_EQ(d.BeatCombo[b]->currentIndex(), c.Notes[b]) << c.Button;
      EXPECT_EQ(d.BeatEdit[b]->text().toInt(), c.Velocities[b]) << c.Button;
    }
  }
}

TEST_F(MetronomeDialogs, OKStoresTheClickAndCopiesOnlyWhenPermanent) {
  // 0x95 differs from the 0x99 that the first OK produces, so finding it afterwards proves that
  // nothing was copied.
  MainOptions.SetByte(MainOpt::SavedMetroRec + 3, 0x95);  // an earlier permanent copy
  {
    TMETRONOME d(nullptr);
    d.show();
    d.EditID104->setText("10");
    d.EditID106->setText("90");
    d.EditID108->setText("2");
    d.PermanentCheckBox->setChecked(false);
    PressOK(&d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  }
  // Channel 10 goes into the low four bits as 10 - 1 = 9, giving 0x90 + 9 = 0x99.
  EXPECT_EQ(MetroRec->Status, 0x99);
  EXPECT_EQ(MetroRec->Velocity, 90);
  EXPECT_EQ(MetroRec->Port, 2);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::SavedMetroRec + 3), 0x95) << "the earlier copy stays";

  TMETRONOME d(nullptr);
  d.show();
  d.PermanentCheckBox->setChecked(true);
  d.Button5->click();
  d.EditID103->setText("2");
  PressOK(&d);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::MetronomePermanent));
  // This run never touches the channel field. The 0x99 is the click stored by the first dialog,
  // now copied to the permanent options.
  EXPECT_EQ(MainOptions.GetByte(MainOpt::SavedMetroRec + 3), 0x99);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::SavedCountInBars), 2);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::SavedMetroRec2 + 1), 0);  // beat 2 of "1 and 3"
}

// Every case spoils a single field of a new dialog, so the one box that appears belongs to that
// field. "xyz" covers text that is no number at all.
TEST_F(MetronomeDialogs, OutOfRangeFieldsKeepTheDialogOpen) {
  struct TCase {
    const char* Field;
    const char* Text;
  } cases[] = {{"EditID103", "5"}, {"EditID104", "17"}, {"EditID105", "xyz"}, {"EditID107", "21"}, {"EditID108", "33"}};
  for (const TCase& c : cases) {
    ShownBoxes().clear();
    TMETRONOME d(nullptr);
    d.show();
    d.findChild<QLineEdit*>(c.Field)->setText(c.Text);
    PressOK(&d);
    EXPECT_NE(d.result(), QDialog::Accepted) << c.Field;
    EXPECT_EQ(ShownBoxes().size(), 1u) << c.Field;
  }
}

TEST_F(MetronomeDialogs, WriteTrackRefusesAReversedRangeAndAFullTrack) {
  TFillWithMetronome d(nullptr);
  d.show();
  // From 5 and Thru 4 are reversed. Track 3 is still empty here, so the range is the only thing to
  // refuse.
  d.MemoID103->setText("5");
  d.MemoID104->setText("4");
  d.MemoID102->setText("3");
  PressOK(&d);
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(ShownBoxes().size(), 1u);
  EXPECT_NE(ShownBoxes()[0].find("Thru Bar can't be less than From."), std::string::npos) << ShownBoxes()[0];

  ShownBoxes().clear();
  // The event goes into track 3, the track typed above. Raising Thru to 8 then makes the range
  // valid, which leaves the filled track as the only reason to refuse.
  ASSERT_NE(InsertEvent(3, 0x90, 60, 100, 0, 10, false), nullptr);
  d.MemoID104->setText("8");
  PressOK(&d);
  EXPECT_NE(d.result(), QDialog::Accepted);
  ASSERT_EQ(ShownBoxes().size(), 1u);
  EXPECT_NE(ShownBoxes()[0].find("Track needs to be empty."), std::string::npos) << ShownBoxes()[0];
}

}  // namespace
}  // namespace vx
