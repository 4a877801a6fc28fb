// The karaoke dialog's six entries: empty means none, numbers 0..48, and the
// remap refused while the transport runs.
#include <QLineEdit>
#include <QPushButton>

#include "editing/karaoke_remap.h"
#include "editing/ui/karaoke_dialog.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/editing/editing_fixture.h"
#include "core/message_catalogue.h"
#include <string>
#include <vector>

namespace vx {
namespace {

// KarTrackMap is global, so it is set to 1..6 both before and after a test, and the transport flag
// is cleared again.
class KaraokeDialogTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    KarTrackMap = {1, 2, 3, 4, 5, 6};
    SetModalTimeout(3000);
  }
  void TearDown() override {
    SetModalHook({});
    KarTrackMap = {1, 2, 3, 4, 5, 6};
    Song.Switches->ClockRunning.store(false);
    EditingTest::TearDown();
  }
};

TEST_F(KaraokeDialogTest, TheHeadingEntriesAndButtonsShowTheirHints) {
  TRemapKarDlg d(nullptr, true, nullptr);
  std::vector<std::pair<std::string, int>> cases = {{"ExistingTrack", 4846}, {"ReMapNOW", 4853}, {"SaveAsKAR", 4854}};
  // Entry i takes hint 4846 + i, so Track1Edit has 4847 and Track6Edit 4852, between the heading's
  // 4846 and the 4853 of ReMapNOW.
  for (int i = 1; i <= 6; ++i) cases.push_back({"Track" + std::to_string(i) + "Edit", 4846 + i});
  for (const auto& [control, hint] : cases) {
    SCOPED_TRACE(control);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(hint)));
    auto* w = d.findChild<QWidget*>(QString::fromStdString(control));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toolTip().toStdString(), PSHint(hint));
  }
}

TEST_F(KaraokeDialogTest, EntriesAreEmptyOrTrackNumbers) {
  TRemapKarDlg d(nullptr, true, nullptr);
  EXPECT_FALSE(d.SaveAsKAR->isVisibleTo(&d));  // no Save As to run
  EXPECT_FALSE(d.Cancel->isVisibleTo(&d));
  d.TrackEdits[0]->setText("");
  d.TrackEdits[1]->setText("12");
  // 49 is one above the range. The valid entry 12 must not reach the map while another entry is
  // refused.
  d.TrackEdits[5]->setText("49");
  // The answer is set up before accept, which blocks on the message box.
  test::AnswerNextModal([](QDialog* box) { box->reject(); });  // the range message
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_EQ(KarTrackMap, (std::array<int32_t, 6>{1, 2, 3, 4, 5, 6}));
  d.TrackEdits[5]->setText("48");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // The emptied entry is stored as 0, and the untouched ones keep their numbers.
  EXPECT_EQ(KarTrackMap, (std::array<int32_t, 6>{0, 12, 3, 4, 5, 48}));

  // Opened with false and a callback, the dialog offers Cancel and hides the Save As button.
  TRemapKarDlg fromSave(nullptr, false, [] { return true; });
  EXPECT_FALSE(fromSave.SaveAsKAR->isVisibleTo(&fromSave));
  EXPECT_TRUE(fromSave.Cancel->isVisibleTo(&fromSave));
}

TEST_F(KaraokeDialogTest, NoRemapWhileTheTransportRuns) {
  // One note in slot 9 gives a remap something to move; the size of 1 checked below shows that it
  // stayed.
  Add(9, 0, 0x90, 60);
  Song.Switches->ClockRunning.store(true);
  TRemapKarDlg d(nullptr, true, nullptr);
  std::string text;
  test::AnswerNextModal([&text](QDialog* box) {
    text = test::BoxText(box).toStdString();
    box->reject();
  });
  d.ReMapNOW->click();
  EXPECT_EQ(text, "Can't Remap During Playback");
  EXPECT_EQ(Slot(9).size(), 1u);
}

}  // namespace
}  // namespace vx
