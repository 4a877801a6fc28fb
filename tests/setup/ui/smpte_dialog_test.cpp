// The SMPTE dialog: the offset fields' ranges by format, the drop-frame rule
// after OK, and Cancel.
#include "setup/ui/smpte_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "core/dialog_globals.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "settings/program_start.h"
#include "song/shared_globals.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

using test::ShownBoxes;

// Starts from a cleared record at format 3 and rate 30 with the SMPTE display off, so changes made
// by OK stand out and Cancel has known values to keep.
class SmpteDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Env.SetUp();
    AssignRecordsToEngine();
    *SMPTERec = TSMPTERec{};
    SMPTERec->FrameRate = 30;
    SMPTERec->Format = 3;
    ShowSMPTE = false;
    SetShowAlertHandler([](const std::string& text, int32_t) { ShownBoxes().push_back(text); });
  }
  void TearDown() override {
    SetShowAlertHandler(nullptr);
    SetModalHook(nullptr);
    Env.TearDown();
  }
  // Runs the dialog as the program does; work sets the controls, then OK or Cancel.
  bool Run(std::function<void(TSMPTE*)> work, const char* button) {
    // One hook serves the SMPTE dialog and any box it opens. A refused OK opens its box inside the
    // click below, so this hook runs again, nested, and closes that box before the click returns.
    SetModalHook([work, button](QDialog* d) {
      QTimer::singleShot(0, d, [d, work, button] {
        auto* s = qobject_cast<TSMPTE*>(d);
        if (!s) {  // a data entry box
          ShownBoxes().push_back("box");
          d->reject();
          return;
        }
        work(s);
        s->findChild<QPushButton*>(button)->click();
        // Still visible means OK was refused. Cancel then ends the dialog, so Run returns false
        // instead of waiting for ever.
        if (s->isVisible()) s->findChild<QPushButton*>("CancelButton")->click();
      });
    });
    return ShowSMPTEDialog();
  }
  test::TSettingsEnvironment Env;
};

// Frames count from 0, so the highest allowed is the rate less one: 23 at 24 frames, 24 at 25, and
// 29 at 30 with or without drop.
TEST_F(SmpteDialog, FramesMustLieBelowTheFormatsRate) {
  struct TCase {
    const char* Format;
    const char* Frames;
    bool Accepted;
  } cases[] = {{"Frame", "23", true},     {"Frame", "24", false},        {"Frame1", "24", true},
               {"Frame1", "25", false},   {"FrameDrop", "29", true},     {"FrameNondrop", "30", false}};
  for (const TCase& c : cases) {
    ShownBoxes().clear();
    const bool ok = Run(
        [&](TSMPTE* d) {
          d->findChild<QRadioButton*>(c.Format)->setChecked(true);
          d->MemoID211->setText(c.Frames);
        },
        "OKButton");
    EXPECT_EQ(ok, c.Accepted) << c.Format << " " << c.Frames;
    EXPECT_EQ(ShownBoxes().empty(), c.Accepted) << c.Format << " " << c.Frames;
    // The stored offset is compared only after an accepted OK, since a refused one has nothing new
    // to show.
    if (ok) EXPECT_EQ(SMPTERec->OffsetFrames, std::stoi(c.Frames));
  }
}

// Drop-frame time code leaves out frame numbers 0 and 1 at the start of each minute, except every
// tenth minute. So 1:01:00:00 does not exist and moves to frame 2, while 1:10:00:00 stays at frame
// 0.
TEST_F(SmpteDialog, DropFrameSkipsTheMissingFramesOfTheOffset) {
  struct TCase {
    const char* Minutes;
    int Frames;
  } cases[] = {{"1", 2}, {"10", 0}};
  for (const TCase& c : cases) {
    ASSERT_TRUE(Run(
        [&](TSMPTE* d) {
          d->SMPTE->setChecked(true);
          d->FrameDrop->setChecked(true);
          d->MemoID205->setText("1");
          d->MemoID207->setText(c.Minutes);
          d->MemoID209->setText("0");
          d->MemoID211->setText("0");
        },
        "OKButton"));
    EXPECT_TRUE(ShowSMPTE);
    EXPECT_EQ(SMPTERec->Format, 2);
    // Drop-frame changes how frames are numbered, so the rate stays at the nominal 30 and only the
    // format tells the two apart.
    EXPECT_EQ(SMPTERec->FrameRate, 30);
    EXPECT_EQ(SMPTERec->OffsetFrames, c.Frames) << c.Minutes;
    EXPECT_GT(SMPTERec->OffsetInFrames, 0.0);
  }
}

TEST_F(SmpteDialog, CancelLeavesEverySettingUnchanged) {
  // A copy of the whole record, not of the pointer; otherwise the checks below would compare the
  // record with itself.
  const TSMPTERec before = *SMPTERec;
  EXPECT_FALSE(Run(
      [](TSMPTE* d) {
        // The display switch, the format and the hours are all changed before Cancel, so a control
        // that stored its value at once would be noticed.
        d->SMPTE->setChecked(true);
        d->Frame->setChecked(true);
        d->MemoID205->setText("5");
      },
      "CancelButton"));
  EXPECT_FALSE(ShowSMPTE);
  EXPECT_EQ(SMPTERec->Format, before.Format);
  EXPECT_EQ(SMPTERec->OffsetHours, before.OffsetHours);
}

}  // namespace
}  // namespace vx
