/*
 * Drives the copy chords dialog through its controls and checks what reaches the shared chord
 * arrays, the saved options and the undo history. The fixture rebuilds the song globals with 16
 * distinct chords in slots 0 to 15, which are bars 1 to 4 at four slots a bar, so the default
 * target, bar 9, begins at slot 32. Tests that run the dialog modally queue their answer before
 * RunCopyChordsDialog, since that call waits for the dialog to close. Entries are in displayed bar
 * numbers, which differ from song bars by BarNumberOffset.
 */
#include "chords/ui/copy_chords_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "chords/chord_undo_copies.h"
#include "chords/copy_chords.h"
#include "song/song_chords.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/ui/controls_by_tag.h"
#include "editing/undo_history.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

class CopyChordsDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A failed ASSERT here ends SetUp and gtest then skips the test body, so no test runs on
    // records or maps that were not set up.
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    ClearSongChordArrays();
    BarNumberOffset = 0;
    FromValue = 0;
    // The range end is inclusive: one tick before bar 5 is the last tick of bar 4.
    ThruValue = MeasureToTick(5) - 1;  // bars 1-4
    CopyChordsOpts.CopyChordsToBar = 9;
    CopyChordsOpts.CopyChordsRepetitions = 3;
    CopyChordsOpts.CopyChordsMove = false;
    // Each slot gets its own value, so a copied chord shows which slot it came from: 0x1005 can
    // only be from slot 5.
    for (int s = 0; s < 16; ++s) SongChords[s] = static_cast<uint16_t>(0x1000 + s);
    // The chords were written straight into the array, so the last used slot has to be worked out
    // again; it becomes 15, the value the refused and cancelled cases expect to find unchanged.
    UpdateLastChordSlot();
  }
  void TearDown() override {
    // Some tests shift the bar numbering; it is put back so that the shift does not reach tests
    // outside this fixture.
    BarNumberOffset = 0;
    ClearSongChordArrays();
    UiTest::TearDown();
  }
  // The tag must belong to a line edit: qobject_cast gives null for any other widget, and Type
  // uses the result directly. Tags 101 and 102 are the first and last bar, 103 the target, 105 the
  // repetitions, 104 the move box, 1 OK and 2 Cancel.
  static QLineEdit* Entry(QWidget* dlg, int tag) { return qobject_cast<QLineEdit*>(FindComponentByTag(dlg, tag)); }
  static void Type(QWidget* dlg, int tag, const char* text) { Entry(dlg, tag)->setText(QString::fromUtf8(text)); }
  static QPushButton* Button(QWidget* dlg, int tag) { return qobject_cast<QPushButton*>(FindComponentByTag(dlg, tag)); }
};

TEST_F(CopyChordsDialogTest, OpensWithTheSongRangeAndItsCaptions) {
  // Displayed bar = song bar + offset, so bars 1, 4 and 9 must show as -1, 2 and 7. The repetition
  // count is no bar and stays 3.
  BarNumberOffset = -2;
  TCOPYCHORDS dlg;
  EXPECT_EQ(dlg.windowTitle().toStdString(), PS(124));
  EXPECT_EQ(Entry(&dlg, 101)->text(), "-1");
  EXPECT_EQ(Entry(&dlg, 102)->text(), "2");
  EXPECT_EQ(Entry(&dlg, 103)->text(), "7");
  EXPECT_EQ(Entry(&dlg, 105)->text(), "3");
  EXPECT_EQ(dlg.CopyFromBar->text().toStdString(), PS(100));
  EXPECT_EQ(dlg.Repetitions->text().toStdString(), PS(103));
  EXPECT_EQ(dlg.MoveInsteadofCopy->text().toStdString(), PS(104));
  EXPECT_FALSE(dlg.MoveInsteadofCopy->isChecked());
  EXPECT_EQ(GetTag(dlg.MoveInsteadofCopy), 104);
  EXPECT_EQ(dlg.property("helpContext").toInt(), TCOPYCHORDS::kHelpContext);
  dlg.show();
  test::SaveScreenshot(&dlg, "copy_chords_dialog");
  dlg.MemoID103->setFocus();
  // Focus events are handled here, before the check that entering the field selected its whole
  // text.
  QApplication::processEvents();
  EXPECT_EQ(dlg.MemoID103->selectedText(), dlg.MemoID103->text());
}

TEST_F(CopyChordsDialogTest, OKCopiesTheBarsRepeatedly) {
  test::AnswerNextModal([](QDialog* dlg) {
    Type(dlg, 101, "1");
    Type(dlg, 102, "4");
    Type(dlg, 103, "9");
    Type(dlg, 105, "3");
    test::Click(Button(dlg, 1));
  });
  // Cleared so that the flag found set afterwards must come from this copy.
  Song.SongModified = false;
  EXPECT_TRUE(RunCopyChordsDialog());
  // Three copies of 16 slots from slot 32 fill 32-47, 48-63 and 64-79, so the last used slot is 79
  // while the source stays in place.
  for (int rep = 0; rep < 3; ++rep)
    for (int s = 0; s < 16; ++s) EXPECT_EQ(SongChords[32 + rep * 16 + s], 0x1000 + s) << rep << " " << s;
  EXPECT_EQ(SongChords[0], 0x1000);
  EXPECT_EQ(LastChordSlot, 79);
  EXPECT_TRUE(Song.SongModified);
  EXPECT_EQ(CopyChordsOpts.CopyChordsFromBar, 1);
  EXPECT_EQ(CopyChordsOpts.CopyChordsThruBar, 4);
}

TEST_F(CopyChordsDialogTest, MoveWritesOnceAndClearsTheSource) {
  test::AnswerNextModal([](QDialog* dlg) {
    qobject_cast<QCheckBox*>(FindComponentByTag(dlg, 104))->setChecked(true);
    test::Click(Button(dlg, 1));
  });
  EXPECT_TRUE(RunCopyChordsDialog());
  EXPECT_TRUE(CopyChordsOpts.CopyChordsMove);
  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(SongChords[s], 0) << s;
    EXPECT_EQ(SongChords[32 + s], 0x1000 + s) << s;
    // The repetitions are still 3 from SetUp, but a move writes one copy only, so the slots where
    // a second would begin stay empty.
    EXPECT_EQ(SongChords[48 + s], 0) << s;
  }
}

TEST_F(CopyChordsDialogTest, ThruBeforeFromIsRefusedAndTheDialogStaysOpen) {
  std::string box;
  bool stillOpen = false;
  test::AnswerNextModal([&](QDialog* dlg) {
    Type(dlg, 101, "3");
    Type(dlg, 102, "2");
    // The message box opens inside the click on OK below, so its answer is queued from within the
    // outer answer. Once the box is rejected the click returns and the dialog can be checked for
    // being still open.
    test::AnswerNextModal([&](QDialog* b) {
      box = test::BoxText(b).toStdString();
      b->reject();
    });
    test::Click(Button(dlg, 1));
    stillOpen = dlg->isVisible();
    // The refused dialog is still waiting; without this Cancel, RunCopyChordsDialog would not
    // return.
    test::Click(Button(dlg, 2));
  });
  EXPECT_FALSE(RunCopyChordsDialog());
  EXPECT_EQ(box, PS(300));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(SongChords[32], 0);
  EXPECT_EQ(LastChordSlot, 15);
}

TEST_F(CopyChordsDialogTest, BadEntriesShowTheReadersMessageAndKeepThatSetting) {
  struct {
    int tag;
    const char* text;
    // Message 32 belongs to numbers out of range, such as bar 0, bar 2501 or 101 repetitions; 31
    // belongs to text that is not a whole number, such as "1a".
    int msg;
  } cases[] = {{103, "2501", 32}, {103, "0", 32}, {105, "101", 32}, {105, "x", 31}, {101, "1a", 31}};
  for (const auto& c : cases) {
    // Both settings are set again on each pass, so a value that slipped through in one case cannot
    // affect the next.
    CopyChordsOpts.CopyChordsToBar = 9;
    CopyChordsOpts.CopyChordsRepetitions = 3;
    std::string box;
    test::AnswerNextModal([&](QDialog* dlg) {
      Type(dlg, c.tag, c.text);
      test::AnswerNextModal([&](QDialog* b) {
        box = test::BoxText(b).toStdString();
        b->reject();
      });
      test::Click(Button(dlg, 1));
      test::Click(Button(dlg, 2));
    });
    EXPECT_FALSE(RunCopyChordsDialog()) << c.text;
    // The text is searched for rather than compared, which leaves room for other words around it
    // in the box.
    EXPECT_NE(box.find(PS(c.msg)), std::string::npos) << c.text << ": " << box;
    EXPECT_EQ(CopyChordsOpts.CopyChordsToBar, 9) << c.text;
    EXPECT_EQ(CopyChordsOpts.CopyChordsRepetitions, 3) << c.text;
  }
  EXPECT_EQ(SongChords[32], 0);
}

TEST_F(CopyChordsDialogTest, BarNumberOffsetShiftsWhatIsTyped) {
  BarNumberOffset = -2;
  test::AnswerNextModal([](QDialog* dlg) {
    Type(dlg, 101, "-1");
    Type(dlg, 102, "2");
    // Taking the offset away turns 2498 into 2498 - (-2) = 2500, the highest bar: 2501 is refused
    // when the offset is 0. In the same way -1 and 2 become bars 1 and 4.
    Type(dlg, 103, "2498");
    Type(dlg, 105, "1");
    test::Click(Button(dlg, 1));
  });
  EXPECT_TRUE(RunCopyChordsDialog());
  EXPECT_EQ(CopyChordsOpts.CopyChordsFromBar, 1);
  EXPECT_EQ(CopyChordsOpts.CopyChordsThruBar, 4);
  EXPECT_EQ(CopyChordsOpts.CopyChordsToBar, 2500);
}

TEST_F(CopyChordsDialogTest, TheCopyIsOneUndoLevel) {
  // Parts and hooks left from elsewhere are dropped before the history is created; the chord part
  // is then installed so that undo and redo carry the chord arrays.
  ClearUndoSongParts();
  UndoHooks = TUndoHooks{};
  CreateUndoHistory();
  InstallChordUndoPart();
  test::AnswerNextModal([](QDialog* dlg) { test::Click(Button(dlg, 1)); });
  ASSERT_TRUE(RunCopyChordsDialog());
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(UndoVars.UndoHistory->Head).find(PS(3591)) != std::string::npos, true)
      << UndoVars.UndoHistory->GetCommandString(UndoVars.UndoHistory->Head);
  EXPECT_EQ(LastChordSlot, 79);
  // One undo must remove all three copies at once, taking the last slot from 79 back to 15.
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(LastChordSlot, 15);
  EXPECT_EQ(SongChords[32], 0);
  ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
  // Slot 79 is the end of the third copy, 32 + 2 * 16 + 15, so redo must bring back the chord of
  // source slot 15, 0x100F.
  EXPECT_EQ(SongChords[79], 0x100F);
  // TearDown does not touch the undo history, so the test removes what it created.
  DestroyUndoHistory();
  ClearUndoSongParts();
}

TEST_F(CopyChordsDialogTest, CancelChangesNothing) {
  CopyChordsOpts.CopyChordsToBar = 9;
  test::AnswerNextModal([](QDialog* dlg) {
    Type(dlg, 103, "20");
    test::Click(Button(dlg, 2));
  });
  EXPECT_FALSE(RunCopyChordsDialog());
  // The typed 20 is dropped: entries reach the options through OK, not while typing.
  EXPECT_EQ(CopyChordsOpts.CopyChordsToBar, 9);
  EXPECT_EQ(LastChordSlot, 15);
}

}  // namespace
}  // namespace vx
