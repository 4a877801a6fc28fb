// The karaoke dialog's six entries: empty means none, numbers 0..48, and the
// remap refused while the transport runs.
#include <QLineEdit>
#include <QPushButton>

#include "editing/karaoke_remap.h"
#include "editing/ui/karaoke_dialog.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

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

TEST_F(KaraokeDialogTest, EntriesAreEmptyOrTrackNumbers) {
  TRemapKarDlg d(nullptr, true, nullptr);
  EXPECT_FALSE(d.SaveAsKAR->isVisibleTo(&d));  // no Save As to run
  EXPECT_FALSE(d.Cancel->isVisibleTo(&d));
  d.TrackEdits[0]->setText("");
  d.TrackEdits[1]->setText("12");
  d.TrackEdits[5]->setText("49");
  test::AnswerNextModal([](QDialog* box) { box->reject(); });  // the range message
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
  EXPECT_EQ(KarTrackMap, (std::array<int32_t, 6>{1, 2, 3, 4, 5, 6}));
  d.TrackEdits[5]->setText("48");
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(KarTrackMap, (std::array<int32_t, 6>{0, 12, 3, 4, 5, 48}));

  TRemapKarDlg fromSave(nullptr, false, [] { return true; });
  EXPECT_FALSE(fromSave.SaveAsKAR->isVisibleTo(&fromSave));
  EXPECT_TRUE(fromSave.Cancel->isVisibleTo(&fromSave));
}

TEST_F(KaraokeDialogTest, NoRemapWhileTheTransportRuns) {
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
