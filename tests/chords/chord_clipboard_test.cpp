/*
 * Exercises the chord clipboard, copying between bars, and the undo copies of chords and part
 * markers, all against the global song arrays. Positions go in as ticks and are checked as slots:
 * a slot is 120 ticks and a bar here has four of them, so Bar(5) is slot 16, while part markers
 * are indexed by bar number minus one. LastChordSlot and LastPartMarkerBar are shared ends of
 * those arrays, so the tests run the Update functions after direct writes where the ends matter.
 * In the undo tests the level is opened before the edit, because it keeps the song as it stood
 * then.
 */
#include "chords/chord_clipboard.h"

#include <gtest/gtest.h>

#include "chords/chord_undo_copies.h"
#include "chords/copy_chords.h"
#include "song/song_chords.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "editing/clipboard_options.h"
#include "song/song_clipboard.h"
#include "editing/undo_history.h"
#include "tests/chords/chord_song_fixture.h"

namespace vx {
namespace {

using test::ErrorBoxTexts;

class ChordClipboard : public test::ChordSongTest {};

TEST_F(ChordClipboard, CopiesBarsAndPastesThemRepeatedly) {
  for (int s = 0; s < 8; ++s) Fill(s, static_cast<uint16_t>(0x1301 + s));
  Fill(8, 0x4001);  // outside the copied bars
  CopyChordsToClipboard(Bar(1), BarEnd(2));
  ASSERT_EQ(ChordClip.ChordClipboardCount, 8);
  EXPECT_EQ(ChordClip.ChordClipboardMarkCount, 8);
  EXPECT_EQ(ChordClip.ChordClipboardFlagCount, 8);

  // Eight slots pasted twice from slot 16 fill 16 to 31; the modulo 8 in the check restarts the
  // expected chords at slot 24. Slots 15 and 32 would show a paste that is off by one at either
  // end.
  PasteChordsFromClipboard(Bar(5), 2, 0);
  for (int s = 16; s < 32; ++s) EXPECT_TRUE(Holds(s, static_cast<uint16_t>(0x1301 + (s - 16) % 8))) << s;
  EXPECT_TRUE(Empty(15));
  EXPECT_TRUE(Empty(32));
  EXPECT_TRUE(Holds(8, 0x4001));
  EXPECT_EQ(LastChordSlot, 31);

  // A range that ends inside a beat holds only the slots that start in it.
  CopyChordsToClipboard(Bar(1) + 130, Bar(1) + 230);
  // Ticks 130 and 230 both divide down to slot 1, which spans ticks 120 to 239, so one chord is
  // copied and it is the second one filled.
  EXPECT_EQ(ChordClip.ChordClipboardCount, 1);
  EXPECT_EQ(ChordClip.ChordClipboardChords[0], 0x1302);
}

// A repetition is written whole or not at all. The first one takes slots 9990 to 9997; the second
// would need 9998 to 10005, past the last slot 10000, so even the free slot 9998 stays empty.
TEST_F(ChordClipboard, OverwritePasteSkipsRepetitionsThatDoNotFit) {
  for (int s = 0; s < 8; ++s) Fill(s, static_cast<uint16_t>(0x1301 + s));
  CopyChordsToClipboard(Bar(1), BarEnd(2));
  PasteChordsFromClipboard(9990 * 120, 3, 0);
  EXPECT_TRUE(Holds(9990, 0x1301));
  EXPECT_TRUE(Holds(9997, 0x1308));
  EXPECT_TRUE(Empty(9998));
  EXPECT_EQ(LastChordSlot, 9997);
}

TEST_F(ChordClipboard, InsertPasteMovesLaterChordsOrIsRefused) {
  for (int s = 0; s < 8; ++s) Fill(s, static_cast<uint16_t>(0x1301 + s));
  CopyChordsToClipboard(Bar(1), BarEnd(2));

  Fill(9995, 0x2001);
  UpdateLastChordSlot();
  // Inserting eight slots would push the chord at 9995 to 10003, past slot 10000. The paste is
  // refused before anything is written, so slot 10 stays empty and the late chord stays put.
  PasteChordsFromClipboard(10 * 120, 1, kPasteInsert);
  ASSERT_EQ(ErrorBoxTexts().size(), 1u);
  EXPECT_EQ(ErrorBoxTexts()[0], PS(3590));
  EXPECT_TRUE(Empty(10));
  EXPECT_TRUE(Holds(9995, 0x2001));

  // With the last chord at 9992 the same insert just fits, since 9992 + 8 = 10000. The error count
  // is still 1 afterwards, which is the box from the refused attempt.
  Fill(9995, 0);
  Fill(9992, 0x2002);
  Fill(10, 0x2003);
  UpdateLastChordSlot();
  PasteChordsFromClipboard(10 * 120, 1, kPasteInsert);
  EXPECT_EQ(ErrorBoxTexts().size(), 1u);
  for (int s = 10; s < 18; ++s) EXPECT_TRUE(Holds(s, static_cast<uint16_t>(0x1301 + s - 10))) << s;
  EXPECT_TRUE(Holds(18, 0x2003));
  EXPECT_TRUE(Holds(10000, 0x2002));
  EXPECT_EQ(LastChordSlot, 10000);
}

// The insert position is itself the last used slot, the boundary case for the move. From and Thru
// are the same tick, so the clipboard holds one slot; two repetitions push the chord from slot 20
// to 22.
TEST_F(ChordClipboard, InsertAtTheLastChordMovesItOn) {
  Fill(0, 0x0101);
  CopyChordsToClipboard(Bar(1), Bar(1));
  ASSERT_EQ(ChordClip.ChordClipboardCount, 1);
  Fill(20, 0x0202);
  UpdateLastChordSlot();
  PasteChordsFromClipboard(20 * 120, 2, kPasteInsert);
  EXPECT_TRUE(Holds(20, 0x0101));
  EXPECT_TRUE(Holds(21, 0x0101));
  EXPECT_TRUE(Holds(22, 0x0202));
  EXPECT_EQ(LastChordSlot, 22);
}

TEST_F(ChordClipboard, CutWithDeleteTimeClosesTheGapForChordsAndPartMarkers) {
  for (int s = 8; s < 20; ++s) Fill(s, static_cast<uint16_t>(0x0500 + s));
  Fill(10000, 0x0777);
  // The two markers cover both outcomes: the one inside the cut range must reach the clipboard,
  // and the one behind it must move back by the two bars removed.
  PartMarkers[8] = 2;  // bar 9
  PartMarkers[2] = 1;  // bar 3, cut away
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);

  // Chords and part markers are cut by separate calls over the same range, and each closes its own
  // gap. Slots 8 to 15 go, so what stood at slot 16 lands on slot 8, which is why the check below
  // adds 8 to the slot number.
  CutChordsToClipboard(Bar(3), BarEnd(4), true);
  CutPartMarkersToClipboard(Bar(3), BarEnd(4), true);
  ASSERT_EQ(ChordClip.ChordClipboardCount, 8);
  EXPECT_EQ(ChordClip.ChordClipboardChords[0], 0x0508);
  for (int s = 8; s < 12; ++s) EXPECT_TRUE(Holds(s, static_cast<uint16_t>(0x0500 + s + 8))) << s;
  EXPECT_TRUE(Empty(12));
  EXPECT_TRUE(Holds(9992, 0x0777));  // everything after the range moves back by 8 slots
  EXPECT_TRUE(Empty(10000));
  EXPECT_EQ(LastChordSlot, 9992);
  EXPECT_EQ(PartMarkers[6], 2);  // bar 9 became bar 7
  EXPECT_EQ(PartMarkers[8], 0);
  EXPECT_EQ(PartMarkers[2], 0);
  EXPECT_EQ(LastPartMarkerBar, 6);
  // The marker clipboard has one entry per bar, bars 3 and 4, so its first entry is the marker cut
  // from bar 3.
  ASSERT_EQ(ChordClip.PartMarkerClipboardSize, 2);
  EXPECT_EQ(ChordClip.PartMarkerClipboard[0], 1);
}

// Without deleting time the range is only emptied: slot 16 keeps its chord, the marker of bar 9
// stays at index 8, and the last slot is still 19.
TEST_F(ChordClipboard, CutWithoutDeleteTimeLeavesTheGap) {
  for (int s = 8; s < 20; ++s) Fill(s, static_cast<uint16_t>(0x0500 + s));
  PartMarkers[8] = 2;
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(100);
  CutChordsToClipboard(Bar(3), BarEnd(4), false);
  CutPartMarkersToClipboard(Bar(3), BarEnd(4), false);
  for (int s = 8; s < 16; ++s) EXPECT_TRUE(Empty(s)) << s;
  EXPECT_TRUE(Holds(16, 0x0510));
  EXPECT_EQ(PartMarkers[8], 2);
  EXPECT_EQ(LastChordSlot, 19);
}

TEST_F(ChordClipboard, RangesThatCannotBeCopiedLeaveTheClipboardEmpty) {
  Fill(0, 0x0101);
  UpdateLastChordSlot();
  CopyChordsToClipboard(Bar(1), Bar(1));
  ASSERT_EQ(ChordClip.ChordClipboardCount, 1);
  // Slots 0 to 10000 are one more than a copy accepts. The refusal also drops the earlier one-slot
  // content, so a later paste finds an empty clipboard and leaves the song as it was.
  CopyChordsToClipboard(0, 10000 * 120 + 119);  // 10,001 slots
  EXPECT_EQ(ChordClip.ChordClipboardCount, 0);
  EXPECT_EQ(ChordClip.ChordClipboardChords, nullptr);
  CopyChordsToClipboard(Bar(3), Bar(2));  // Thru before From
  EXPECT_EQ(ChordClip.ChordClipboardCount, 0);
  PasteChordsFromClipboard(Bar(5), 1, 0);
  EXPECT_EQ(LastChordSlot, 0);

  // Beyond the last slot there is nothing to read or write, and no harm done.
  CopyChordsToClipboard(12000 * 120, 12003 * 120);
  // The count follows the range, not the song: four slots are held although none of them exists in
  // the song, and they read as 0.
  ASSERT_EQ(ChordClip.ChordClipboardCount, 4);
  EXPECT_EQ(ChordClip.ChordClipboardChords[3], 0);
  // This range straddles the end, with slots 9999 and 10000 inside the song and 10001 to 10003
  // outside it, yet five slots are still counted.
  CutChordsToClipboard(9999 * 120, 10003 * 120, true);
  EXPECT_EQ(ChordClip.ChordClipboardCount, 5);
  PasteChordsFromClipboard(12000 * 120, 1, kPasteInsert);
  EXPECT_TRUE(Holds(0, 0x0101));
}

TEST_F(ChordClipboard, PartMarkersPasteOneClipboardRangeApart) {
  PartMarkers[1] = 1;  // bar 2
  PartMarkers[2] = 2;  // bar 3
  UpdateLastPartMarkerBar(100);
  CopyPartMarkersToClipboard(Bar(2), BarEnd(3));
  ASSERT_EQ(ChordClip.PartMarkerClipboardSize, 2);
  // The paste takes the distance between repetitions from these shared range variables, not from
  // the size of the marker clipboard, so they must be set first. Two bars here put the second
  // repetition at index 11.
  ClipboardFrom = Bar(2);
  ClipboardThru = BarEnd(3);
  PastePartMarkersFromClipboard(Bar(10), 2);
  EXPECT_EQ(PartMarkers[9], 1);
  EXPECT_EQ(PartMarkers[10], 2);
  EXPECT_EQ(PartMarkers[11], 1);
  EXPECT_EQ(PartMarkers[12], 2);
  EXPECT_EQ(PartMarkers[13], 0);
  EXPECT_EQ(LastPartMarkerBar, 12);

  // Bytes past the last bar are dropped.
  PastePartMarkersFromClipboard(MeasureToTick(10001), 1);
  // Bar 10001 is index 10000, the last one, so the first of the two clipboard bytes is stored and
  // the second has no bar to go to.
  EXPECT_EQ(PartMarkers[10000], 1);
  EXPECT_EQ(LastPartMarkerBar, 10000);
  ClipboardFrom = ClipboardThru = 0;
}

TEST_F(ChordClipboard, UndoLevelCopiesBringBackTheChordsAndRedoAgain) {
  for (int s = 0; s < 8; ++s) Fill(s, static_cast<uint16_t>(0x1301 + s));
  PartMarkers[0] = 1;
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(100);

  ASSERT_TRUE(SaveUndoLevelChords(1));
  // The copies reach only as far as the last used entry: slots 0 to 7 give 8 chords, and a marker
  // in bar 1 alone gives a count of 1.
  EXPECT_EQ(ChordUndoCopiesVars.UndoLevelChords[1].Chords.Count, 8);
  EXPECT_EQ(ChordUndoCopiesVars.UndoLevelChords[1].PartMarkers.Count, 1);
  // Cutting bar 1 moves slots 4 to 7 down to 0 to 3 and leaves four slots on the clipboard. Three
  // pastes from bar 20, slot 76, then end at 76 + 12 - 1 = 87.
  CutChordsToClipboard(Bar(1), BarEnd(1), true);
  CutPartMarkersToClipboard(Bar(1), BarEnd(1), true);
  PasteChordsFromClipboard(Bar(20), 3, 0);
  ASSERT_EQ(LastChordSlot, 87);

  // The exchange swaps the song with the stored copy, so the same call serves as undo and then as
  // redo. The last-slot and last-marker values have to change along with the arrays.
  ExchangeUndoLevelChords(1);  // undo
  for (int s = 0; s < 8; ++s) EXPECT_TRUE(Holds(s, static_cast<uint16_t>(0x1301 + s))) << s;
  EXPECT_TRUE(Empty(76));
  EXPECT_EQ(LastChordSlot, 7);
  EXPECT_EQ(PartMarkers[0], 1);
  EXPECT_EQ(LastPartMarkerBar, 0);

  ExchangeUndoLevelChords(1);  // redo
  EXPECT_TRUE(Holds(0, 0x1305));
  EXPECT_TRUE(Holds(76, 0x1301));
  EXPECT_EQ(LastChordSlot, 87);
  EXPECT_EQ(PartMarkers[0], 0);
  EXPECT_EQ(LastPartMarkerBar, -1);

  // Moving hands the copies over and leaves the source level without data, so one level at a time
  // owns them.
  MoveUndoLevelChords(1, 0);
  EXPECT_EQ(ChordUndoCopiesVars.UndoLevelChords[1].Chords.Data, nullptr);
  EXPECT_TRUE(ChordUndoCopiesVars.UndoLevelChords[0].Chords.Held);
  FreeUndoLevelChords(0);
  EXPECT_EQ(ChordUndoCopiesVars.UndoLevelChords[0].Chords.Data, nullptr);
  EXPECT_FALSE(ChordUndoCopiesVars.UndoLevelChords[0].Marks.Held);
  EXPECT_EQ(ChordUndoCopiesVars.UndoLevelChords[0].Flags.Count, 0);
  // Freeing the chords of a level leaves its part markers held; they need their own call, so
  // releasing a level completely takes both.
  EXPECT_TRUE(ChordUndoCopiesVars.UndoLevelChords[0].PartMarkers.Held);
  FreeUndoLevelPartMarkers(0);
  EXPECT_FALSE(ChordUndoCopiesVars.UndoLevelChords[0].PartMarkers.Held);
}

class ChordUndo : public test::ChordSongTest {
 protected:
  // The song parts and hooks are cleared before the history is created, and the chord part is
  // installed before any level is opened, so that levels cover the chords.
  void SetUp() override {
    ChordSongTest::SetUp();
    ClearUndoSongParts();
    UndoHooks = TUndoHooks{};
    CreateUndoHistory();
    InstallChordUndoPart();
    for (int s = 0; s < 8; ++s) Fill(s, static_cast<uint16_t>(0x1301 + s));
    PartMarkers[0] = 1;
    UpdateLastChordSlot();
    UpdateLastPartMarkerBar(100);
  }
  void TearDown() override {
    DestroyUndoHistory();
    ClearUndoSongParts();
    CutChords = false;
    ChordSongTest::TearDown();
  }
};

TEST_F(ChordUndo, GenericLevelUndoesAndRedoesACutAndPaste) {
  ASSERT_TRUE(OpenCopyChordsUndoLevel());
  EXPECT_EQ(UndoVars.UndoHistory->TheGenericUndoString[UndoVars.UndoHistory->Head], PS(kCopyChordsUndoText));
  CutChordsToClipboard(Bar(1), BarEnd(1), true);
  CutPartMarkersToClipboard(Bar(1), BarEnd(1), true);
  PasteChordsFromClipboard(Bar(20), 3, 0);
  ASSERT_EQ(LastChordSlot, 87);

  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  for (int s = 0; s < 8; ++s) EXPECT_TRUE(Holds(s, static_cast<uint16_t>(0x1301 + s))) << s;
  EXPECT_TRUE(Empty(76));
  EXPECT_EQ(LastChordSlot, 7);
  EXPECT_EQ(PartMarkers[0], 1);
  EXPECT_EQ(LastPartMarkerBar, 0);

  ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
  EXPECT_TRUE(Holds(0, 0x1305));
  EXPECT_TRUE(Holds(84, 0x1301));
  EXPECT_EQ(LastChordSlot, 87);
  EXPECT_EQ(LastPartMarkerBar, -1);
  // The chord clipboard is not part of the song: undo leaves it as it was.
  EXPECT_EQ(ChordClip.ChordClipboardCount, 4);
}

TEST_F(ChordUndo, UndoOfCopyChordsKeepsPartMarkersSetAfterIt) {
  CopyChordsOpts.CopyChordsFromBar = 1;
  CopyChordsOpts.CopyChordsThruBar = 2;
  CopyChordsOpts.CopyChordsToBar = 10;
  CopyChordsOpts.CopyChordsRepetitions = 1;
  CopyChordsOpts.CopyChordsMove = false;
  // With false the level leaves part markers out. That is why a marker set after the copy survives
  // both undo and redo, while the chords at bar 10, slot 36, come and go.
  ASSERT_TRUE(OpenCopyChordsUndoLevel(false));
  ASSERT_TRUE(CopyChordsBetweenBars());
  EXPECT_TRUE(Holds(36, 0x1301));
  PartMarkers[4] = 2;  // a part marker set at bar 5 after the copy
  UpdateLastPartMarkerBar(100);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_TRUE(Empty(36));
  EXPECT_EQ(PartMarkers[0], 1);
  EXPECT_EQ(PartMarkers[4], 2);
  EXPECT_EQ(LastPartMarkerBar, 4);
  ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
  EXPECT_TRUE(Holds(36, 0x1301));
  EXPECT_EQ(PartMarkers[4], 2);
}

TEST_F(ChordUndo, CutLevelEmptiesTheChordClipboardAndUndoesTheCut) {
  CopyChordsToClipboard(Bar(2), BarEnd(2));
  ASSERT_EQ(ChordClip.ChordClipboardCount, 4);
  // With this flag set, opening a cut level empties the chord clipboard, so the level must be
  // opened before the cut that fills it. Opened afterwards, it would discard the chords just cut.
  CutChords = true;
  ASSERT_TRUE(AddUndoLevel(kUndoCut, false, 0));
  EXPECT_EQ(ChordClip.ChordClipboardCount, 0);
  CutChordsToClipboard(Bar(1), BarEnd(2), true);
  EXPECT_EQ(LastChordSlot, -1);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  for (int s = 0; s < 8; ++s) EXPECT_TRUE(Holds(s, static_cast<uint16_t>(0x1301 + s))) << s;
  EXPECT_EQ(LastChordSlot, 7);
  // Undo restored the song but not the clipboard, which still holds the eight cut slots, so they
  // can be inserted at bar 3.
  PasteChordsFromClipboard(Bar(3), 1, kPasteInsert);
  EXPECT_TRUE(Holds(8, 0x1301));
}

TEST_F(ChordUndo, OldestLevelsDropAndTheRestStillUndoInOrder) {
  for (int edit = 1; edit <= 7; ++edit) {
    ASSERT_TRUE(OpenCopyChordsUndoLevel());
    Fill(100 + edit, static_cast<uint16_t>(edit));
    UpdateLastChordSlot();
  }
  int undone = 0;
  while (UndoVars.UndoHistory->GetUndo()) ++undone;
  // Seven levels were opened and five can be undone. Undoing edits 7 down to 3 empties slots 107
  // to 103, leaving edit 2 in slot 102 as the last chord.
  EXPECT_EQ(undone, 5);
  EXPECT_TRUE(Holds(102, 2));  // the first two edits dropped out of the history
  EXPECT_TRUE(Empty(103));
  EXPECT_EQ(LastChordSlot, 102);
}

TEST_F(ChordClipboard, LastSlotAndMarkerBookkeeping) {
  UpdateLastChordSlot();
  EXPECT_EQ(LastChordSlot, -1);
  SongChords[10000] = 257;
  UpdateLastChordSlot();
  EXPECT_EQ(LastChordSlot, 10000);
  PartMarkers[40] = 2;
  // The search runs down from the given bar index, so a marker at 40 is not seen from 39 and the
  // result is -1. A start far beyond the array is accepted and finds it.
  UpdateLastPartMarkerBar(39);
  EXPECT_EQ(LastPartMarkerBar, -1);
  UpdateLastPartMarkerBar(50000);
  EXPECT_EQ(LastPartMarkerBar, 40);
  ClearSongChordArrays();
  EXPECT_EQ(SongChords[10000], 0);
  EXPECT_EQ(LastChordSlot, -1);
  EXPECT_EQ(LastPartMarkerBar, -1);
  EXPECT_EQ(LastKeySigChangeBar, -1);
}

class CopyChordsBars : public test::ChordSongTest {
 protected:
  void SetUp() override {
    ChordSongTest::SetUp();
    CopyChordsOpts.CopyChordsFromBar = 1;
    CopyChordsOpts.CopyChordsThruBar = 4;
    CopyChordsOpts.CopyChordsToBar = 9;
    CopyChordsOpts.CopyChordsRepetitions = 3;
    CopyChordsOpts.CopyChordsMove = false;
    for (int s = 0; s < 16; ++s) Fill(s, static_cast<uint16_t>(0x1000 + s));
    UpdateLastChordSlot();
  }
};

TEST_F(CopyChordsBars, CopiesTheBarsRepeatedly) {
  int chordsMsgs = 0, mainMsgs = 0;
  // The handlers count only the message each window expects, so a repeated or missing notification
  // shows up as a count other than 1.
  CopyChordsOpts.ChordsWindowHandle = RegisterMessageTarget([&](uint32_t m, WPARAM, LPARAM) -> LRESULT {
    chordsMsgs += m == WM_USER + 1;
    return 0;
  });
  MainWindowHandle = RegisterMessageTarget([&](uint32_t m, WPARAM w, LPARAM) -> LRESULT {
    mainMsgs += m == WM_USER + 10 && w == 1;
    return 0;
  });
  Song.SongModified = false;
  ASSERT_TRUE(CopyChordsBetweenBars());
  // The notifications are posted rather than sent, so the counters stay at 0 until the queue is
  // run.
  DispatchPostedMessages();
  for (int rep = 0; rep < 3; ++rep)
    for (int s = 0; s < 16; ++s) EXPECT_TRUE(Holds(32 + rep * 16 + s, static_cast<uint16_t>(0x1000 + s))) << rep << " " << s;
  EXPECT_TRUE(Holds(0, 0x1000));
  EXPECT_TRUE(Empty(80));
  EXPECT_EQ(LastChordSlot, 79);
  EXPECT_TRUE(Song.SongModified);
  EXPECT_EQ(chordsMsgs, 1);
  EXPECT_EQ(mainMsgs, 1);
  // The handlers capture local counters by reference and must be gone before this test returns.
  UnregisterMessageTarget(CopyChordsOpts.ChordsWindowHandle);
  UnregisterMessageTarget(MainWindowHandle);
  CopyChordsOpts.ChordsWindowHandle = MainWindowHandle = NullWindow;
}

// A move ignores the repetition count of 3 from the fixture: slots 32 to 47 are written once, 48
// onwards stay empty, and the source slots are cleared.
TEST_F(CopyChordsBars, MoveWritesOnceAndClearsTheSource) {
  CopyChordsOpts.CopyChordsMove = true;
  ASSERT_TRUE(CopyChordsBetweenBars());
  for (int s = 0; s < 16; ++s) {
    EXPECT_TRUE(Empty(s)) << s;
    EXPECT_TRUE(Holds(32 + s, static_cast<uint16_t>(0x1000 + s))) << s;
    EXPECT_TRUE(Empty(48 + s)) << s;
  }
  EXPECT_EQ(LastChordSlot, 47);
}

TEST_F(CopyChordsBars, RepetitionsPastTheLastSlotAreSkipped) {
  CopyChordsOpts.CopyChordsToBar = 2499;  // slots 9992..10007 would end past slot 10,000
  // The call still reports success when no repetition fits; the song simply keeps its last slot at
  // 15.
  ASSERT_TRUE(CopyChordsBetweenBars());
  EXPECT_TRUE(Empty(9992));
  EXPECT_EQ(LastChordSlot, 15);

  CopyChordsOpts.CopyChordsToBar = 2497;  // slots 9984..9999 fit once
  ASSERT_TRUE(CopyChordsBetweenBars());
  EXPECT_TRUE(Holds(9999, 0x100F));
  EXPECT_TRUE(Empty(10000));
}

}  // namespace
}  // namespace vx
