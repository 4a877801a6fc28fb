/*
 * Checks that the delete chords dialog offers the song range, refuses bad ranges, and removes the
 * bars under a single undo level. The fixture fills six bars of four slots with distinct chords
 * and matching exception bytes and selects bars 2 and 3. One test calls accept() on a dialog it
 * owns; the other runs it modally with the answer queued beforehand, then goes back through the
 * undo history.
 */
#include "chords/ui/delete_chords_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "chords/chord_undo_copies.h"
#include "chords/delete_chords.h"
#include "core/dialog_globals.h"
#include "core/ui/controls_by_tag.h"
#include "editing/undo_history.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

class DeleteChordsDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    ClearSongChordArrays();
    BarNumberOffset = 0;
    FromValue = MeasureToTick(2);
    // One tick before bar 4, as the end of the range is inclusive.
    ThruValue = MeasureToTick(4) - 1;  // bars 2-3
    for (int s = 0; s < 24; ++s) {
      SongChords[s] = static_cast<uint16_t>(0x1000 + s);
      // Both arrays carry the slot number, so a deletion or an undo that moved only one of them
      // would show.
      ChordExceptions[s][0] = static_cast<uint8_t>(s);
    }
    UpdateLastChordSlot();
  }
  void TearDown() override {
    // Also runs after the test that creates no history. The history goes first, then the parts
    // that were registered for it.
    DestroyUndoHistory();
    ClearUndoSongParts();
    ClearSongChordArrays();
    UiTest::TearDown();
  }
  static void Type(QWidget* d, int tag, const char* text) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(QString::fromUtf8(text));
  }
};

TEST_F(DeleteChordsDialogTest, OpensWithTheRangeAndRefusesThruBeforeFrom) {
  // Song bars 2 and 3 must show as 4 and 5, two higher.
  BarNumberOffset = 2;
  TDELETECHORDS d;
  EXPECT_EQ(qobject_cast<QLineEdit*>(FindComponentByTag(&d, 101))->text(), "4");
  EXPECT_EQ(qobject_cast<QLineEdit*>(FindComponentByTag(&d, 102))->text(), "5");
  Type(&d, 101, "6");
  test::AnswerNextModal([](QDialog* box) {
    EXPECT_EQ(test::BoxText(box).toStdString(), "Thru can't be less than From.");
    box->reject();
  });
  d.accept();
  // The dialog was never run with exec(), so its result tells whether accept() went through: a
  // refusal leaves it other than Accepted.
  EXPECT_NE(d.result(), QDialog::Accepted);
  // 2 minus the offset 2 is song bar 0.
  Type(&d, 101, "2");  // bar 0 of the song: out of range
  test::AnswerNextModal([](QDialog* box) { box->reject(); });
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
  BarNumberOffset = 0;
}

TEST_F(DeleteChordsDialogTest, OkDeletesUnderOneUndoLevelAndUndoRestores) {
  ClearUndoSongParts();
  UndoHooks = TUndoHooks{};
  CreateUndoHistory();
  InstallChordUndoPart();
  test::AnswerNextModal([](QDialog* d) { test::Click(qobject_cast<QPushButton*>(FindComponentByTag(d, 1))); });
  ASSERT_TRUE(RunDeleteChordsDialog());
  // Bars 2 and 3 are slots 4 to 11. What follows moves up by eight, so slot 4 now holds the chord
  // and the exception of slot 12.
  EXPECT_EQ(SongChords[4], 0x1000 + 12);
  EXPECT_EQ(ChordExceptions[4][0], 12);
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(UndoVars.UndoHistory->Head), "Delete chords");
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  for (int s = 0; s < 24; ++s) {
    EXPECT_EQ(SongChords[s], 0x1000 + s) << s;
    EXPECT_EQ(ChordExceptions[s][0], s) << s;
  }
}

}  // namespace
}  // namespace vx
