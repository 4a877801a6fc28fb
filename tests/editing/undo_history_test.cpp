#include "editing/undo_history.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "core/message_catalogue.h"
#include "editing/clipboard_options.h"
#include "tests/editing/editing_fixture.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

// A stand-in for the mixer table, saved with every level through a part the
// way the mixer registers its own.
constexpr size_t kMixerBytes = 17712;
using TMixer = std::array<uint8_t, kMixerBytes>;
// The live table that edits change; the copies belonging to undo levels are kept apart in the
// array below, indexed by level number.
TMixer FakeMixer;
std::unique_ptr<TMixer> FakeMixerLevels[kUndoLevelTableSize];
// Makes the Save callback report failure, to imitate a level that cannot be completed.
bool FailMixerSave = false;
std::string LastError;

TUndoSongPart FakeMixerPart() {
  TUndoSongPart p;
  p.Save = [](uint8_t level, uint8_t) {
    if (FailMixerSave) return false;
    FakeMixerLevels[level] = std::make_unique<TMixer>(FakeMixer);
    return true;
  };
  p.Restore = [](uint8_t level) {
    // Swapping instead of copying leaves the edited table in the level, so restoring the same
    // level again brings the edit back. That is what makes redo work. A level without a copy
    // leaves the live table alone.
    if (FakeMixerLevels[level]) std::swap(*FakeMixerLevels[level], FakeMixer);
  };
  p.Free = [](uint8_t level) { FakeMixerLevels[level].reset(); };
  // Moving the pointer empties the source level and frees whatever copy the target held, so no two
  // levels share a table.
  p.Move = [](uint8_t from, uint8_t to) { FakeMixerLevels[to] = std::move(FakeMixerLevels[from]); };
  return p;
}

// Everything of the song an undo level must bring back.
struct TSongState {
  // Index 0 holds slot 1, because Snapshot starts at the first real slot.
  std::vector<std::vector<test::Ev>> Slots;
  std::vector<int32_t> Counts;
  std::vector<uint8_t> Types;
  std::vector<std::tuple<int32_t, double, double>> Tempos;
  std::vector<std::tuple<uint16_t, int32_t, uint8_t, uint8_t>> Meters;
  std::vector<int> Columns;
  TMixer Mixer;
  int32_t Total, EndTick;
  // The defaulted comparison covers new fields by itself, but Snapshot has to fill them. Tempo
  // values are compared exactly, without tolerance, since undo must give back the same numbers.
  bool operator==(const TSongState&) const = default;
};

class UndoHistoryTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    FakeMixer.fill(0);
    // Neighbouring bytes differ and the pattern repeats after 256: byte 0 is 1, byte 36 is 253 and
    // byte 37 wraps to 4. A cleared or shifted copy therefore does not pass for the original.
    for (size_t i = 0; i < kMixerBytes; ++i) FakeMixer[i] = static_cast<uint8_t>(i * 7 + 1);
    for (auto& l : FakeMixerLevels) l.reset();
    FailMixerSave = false;
    RegisterUndoSongPart(FakeMixerPart());
    // Records the captions the history sends to the menus. The lambda captures nothing, so the
    // recorded values are static members.
    UndoHooks.SetUndoMenus = [](const std::string& u, bool, const std::string& r, bool) {
      UndoCaption = u;
      RedoCaption = r;
      ++MenuUpdates;
    };
    // Reset last, so the count covers just what the test itself triggers.
    MenuUpdates = 0;
  }
  void TearDown() override {
    EditingTest::TearDown();
    for (auto& l : FakeMixerLevels) l.reset();
  }

  static TSongState Snapshot() {
    TSongState s;
    for (int slot = 1; slot <= kTrackSlotCount; ++slot) {
      s.Slots.push_back(Slot(slot));
      s.Counts.push_back(Song.TrackVars->EventCount[slot]);
      s.Types.push_back(Song.TrackVars->TrackType[slot]);
      s.Columns.insert(s.Columns.end(),
                       {Song.TrackVars->PlayState[slot], Song.TrackVars->Transpose[slot], Song.TrackVars->VelocityOffset[slot],
                        Song.TrackVars->Patch[slot], Song.TrackVars->BankMSB[slot], Song.TrackVars->Channel[slot],
                        Song.TrackVars->Port[slot], Song.TrackVars->LoopCount[slot]});
    }
    // The end test comes after the record is stored, so the tail is included. The map must have at
    // least one record, because the head is read without a null check; the meter loop below relies
    // on the same.
    for (TempoRec* r = TempoHead;; r = r->next) {
      s.Tempos.emplace_back(r->Time, r->Tempo, r->Ms);
      if (r == TempoTail) break;
    }
    for (MeterRec* r = MeterHead;; r = r->next) {
      s.Meters.emplace_back(r->Measure, r->Time, r->Numerator, r->Denominator);
      if (r == MeterTail) break;
    }
    s.Mixer = FakeMixer;
    s.Total = TotalEventCount;
    s.EndTick = Song.TimeVars->EndTick;
    return s;
  }

  static inline std::string UndoCaption, RedoCaption;
  static inline int MenuUpdates = 0;
};

// One random edit through the range helpers and the song's other tables.
void RandomEdit(std::mt19937& rng) {
  // Both bounds are included, and the draws come from the caller's generator, so a seed fixes the
  // whole series of edits.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int slot = pick(1, 6);
  const int32_t from = pick(0, 2000);
  const int32_t thru = from + pick(0, 1500);
  // Inserting has two of the eight cases, which keeps events coming for the sliding, deleting and
  // moving cases. Some edits may find nothing in their range and change nothing; undo must cope
  // with that too.
  switch (pick(0, 7)) {
    case 0:
    case 1:
      for (int i = pick(1, 6); i > 0; --i)
        InsertEvent(slot, static_cast<uint8_t>(0x90 | pick(0, 3)), static_cast<uint8_t>(pick(30, 90)),
                    static_cast<uint8_t>(pick(1, 127)), pick(0, 4000), static_cast<uint16_t>(pick(1, 400)), false);
      break;
    case 2:
      SlideTrackEvents(slot, pick(-800, 800), from, false, thru);
      UpdateSongEnd();
      break;
    case 3:
      DeleteTrackEventsInRange(from, thru, slot, pick(0, 1) == 1);
      break;
    case 4: {
      EvPntr f = nullptr, l = nullptr, c = nullptr;
      // The counter is global, so it is zeroed to make the subtraction below cover this move
      // alone.
      RangeHelpersVars.MovedEventCount = 0;
      MoveTrackEventsToChain(kCopyToUndoLevel, from, thru, true, true, false, l, f, c, slot);
      TotalEventCount -= RangeHelpersVars.MovedEventCount;
      // The first pointer stays null when no event lay in the range, and there is no chain to
      // free.
      if (f) {
        EvPntr w = nullptr;
        FreeEventRange(w, f, l, false);
      }
      // The events were taken out beneath the normal delete path, so the end tick and the track
      // counts are recomputed here.
      UpdateSongEnd();
      RecountMidiTracks();
      break;
    }
    case 5:
      InsertTempo(pick(1, 5000), false, pick(40, 200));
      break;
    case 6:
      Song.TrackVars->Transpose[slot] = static_cast<int8_t>(pick(-12, 12));
      Song.TrackVars->Port[slot] = static_cast<uint8_t>(pick(1, 32));
      FakeMixer[static_cast<size_t>(pick(0, kMixerBytes - 1))] = static_cast<uint8_t>(pick(0, 255));
      break;
    default: {
      MeterRec* r = AllocMeterRec();
      // Placing the change one to four measures after the current tail keeps the map in order. Its
      // tick is worked out while the old tail is still last.
      r->Measure = static_cast<uint16_t>(MeterTail->Measure + pick(1, 4));
      r->Time = MeasureToTick(r->Measure);
      r->Numerator = static_cast<uint8_t>(pick(2, 7));
      r->Denominator = 4;
      r->last = MeterTail;
      // The old tail must be linked to the new record before MeterTail moves on; the other way
      // round the record would point to itself.
      MeterTail->next = r;
      MeterTail = r;
      break;
    }
  }
}

TEST_F(UndoHistoryTest, UndoAllThenRedoAllReturnsEachStateExactly) {
  // Raised to 100 so that the 25 levels below fit and none is dropped.
  UndoHooks.MaxUndoLevels = [] { return uint8_t{100}; };
  for (unsigned seed : {1u, 7u, 42u, 2024u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    UndoVars.UndoHistory->ClearAllUndoLevels();
    std::vector<TSongState> states{Snapshot()};
    for (int i = 0; i < 25; ++i) {
      UndoVars.GenericUndoText = "(Edit " + std::to_string(i) + ")";
      // The level is opened before the edit, so it holds states[i] and the edit leads to states[i
      // + 1].
      ASSERT_TRUE(AddUndoLevel(kUndoGeneric, true, 0));
      RandomEdit(rng);
      states.push_back(Snapshot());
    }
    ASSERT_EQ(UndoVars.UndoHistory->Head, 25);
    for (int i = 25; i > 0; --i) {
      ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
      ASSERT_EQ(Snapshot(), states[i - 1]) << "after undoing edit " << i;
    }
    // One undo more than there are levels has to be refused; the redo side is checked the same way
    // after the last step.
    EXPECT_FALSE(UndoVars.UndoHistory->GetUndo());
    for (int i = 1; i <= 25; ++i) {
      ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
      ASSERT_EQ(Snapshot(), states[i]) << "after redoing edit " << i;
    }
    EXPECT_FALSE(UndoVars.UndoHistory->GetRedo());
  }
}

TEST_F(UndoHistoryTest, SixEditsWithFiveLevelsKeepTheLastFive) {
  for (uint8_t code = 1; code <= 6; ++code) {
    ASSERT_TRUE(AddUndoLevel(code, false, 0));
    // The code doubles as the event's position, so the six edits leave events at ticks 10 to 60
    // and show which of them were undone.
    Add(1, code * 10, 0x90, 60);
  }
  EXPECT_EQ(UndoVars.UndoHistory->Head, 5);
  EXPECT_EQ(UndoVars.UndoHistory->Tail, 5);
  // The level with code 1 was dropped and the others moved down one place: entry 1 now holds code
  // 2 and entry 5 holds code 6.
  for (int l = 1; l <= 5; ++l) EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[l], l + 1);
  EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[6], 0);
  EXPECT_EQ(UndoCaption, PS(368) + " " + PS(355));
  // Undoing all five leaves the first edit's event.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  // Only the event at tick 10 is left, because the level that could have removed it is the one
  // that was dropped.
  EXPECT_EQ(Slot(1), (std::vector<Ev>{{10, 0x90, 60, 100, 10}}));
}

TEST_F(UndoHistoryTest, ANewEditAfterUndoDropsTheRedoLevels) {
  ASSERT_TRUE(AddUndoLevel(kUndoQuantize, false, 0));
  Add(1, 10, 0x90, 60);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_TRUE(RedoAvailable);
  EXPECT_EQ(RedoCaption, PS(367) + " " + PS(350));
  // This level takes the number of the one just undone, so Tail stays at 1 and the old redo copy
  // has to be gone.
  ASSERT_TRUE(AddUndoLevel(kUndoSlide, false, 0));
  EXPECT_FALSE(RedoAvailable);
  EXPECT_EQ(RedoCaption, PS(367));
  EXPECT_FALSE(UndoVars.UndoHistory->GetRedo());
  EXPECT_EQ(UndoVars.UndoHistory->Tail, 1);
  EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[1], kUndoSlide);
}

TEST_F(UndoHistoryTest, UndoWithAnEmptyHistoryDoesNothing) {
  Add(1, 10, 0x90, 60);
  EXPECT_FALSE(UndoVars.UndoHistory->GetUndo());
  EXPECT_FALSE(UndoVars.UndoHistory->GetRedo());
  EXPECT_EQ(Slot(1).size(), 1u);
}

TEST_F(UndoHistoryTest, ALevelWithoutEventListsStillRestoresTheTables) {
  Add(2, 10, 0x90, 60);
  Song.TrackVars->Transpose[2] = 3;
  Song.TrackVars->Channel[2] = 4;
  const TSongState before = Snapshot();
  // With -1 as the last argument the level keeps no event lists. The edits below therefore touch
  // track settings and the mixer table, not events.
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, -1));
  Song.TrackVars->Transpose[2] = -5;
  Song.TrackVars->Channel[2] = 9;
  FakeMixer[100] = 0;
  const TSongState after = Snapshot();
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Snapshot(), before);
  ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
  EXPECT_EQ(Snapshot(), after);
}

TEST_F(UndoHistoryTest, SilentCodeLeavesTheMenusAlone) {
  ASSERT_TRUE(AddUndoLevel(kUndoSilent, false, 0));
  EXPECT_EQ(MenuUpdates, 0);
  // The level exists and can be undone even though no caption was sent.
  EXPECT_TRUE(UndoAvailable);
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(1), "");
}

TEST_F(UndoHistoryTest, ALevelWithoutAMeterCopyLeavesTheMeterMap) {
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, 0));
  EXPECT_NE(UndoVars.UndoLevelMeter[1].Count, 0);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  ASSERT_TRUE(AddUndoLevel(kUndoQuantize, false, 0));  // the same level number, no meter copy
  EXPECT_EQ(UndoVars.UndoLevelMeter[1].Count, 0);
  // Changed behind the level's back: since the level has no meter copy, undo must leave the 3 in
  // place. Had the count from the earlier level with this number survived, the old meter would
  // return.
  MeterHead->Numerator = 3;
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(MeterHead->Numerator, 3);
}

TEST_F(UndoHistoryTest, UndoOfAPasteIntoEmptySlotsRestoresThemEmptyWithTheirTypes) {
  // Slot 5 starts empty with type 0. The clipboard holds an event for it, so the paste level has
  // to cover a slot that has nothing to save yet; the paste itself is then imitated by hand.
  Song.TrackVars->TrackType[5] = 0;
  EvPntr clip = nullptr;
  AllocEvRec(clip, kEvRecSize);
  clip->EventType = 0x90;
  SongClipboard.First[5] = SongClipboard.Last[5] = clip;
  UndoVars.UndoLevelTrackKinds[0][5] = 1;
  ASSERT_TRUE(AddUndoLevel(kUndoPaste, false, 0));
  Song.TrackVars->TrackType[5] = 1;
  Add(5, 0, 0x90, 60);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Song.TrackEventHeads[5], nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0);
  EXPECT_EQ(Song.TrackVars->TrackType[5], 0);
  ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
  EXPECT_EQ(Slot(5).size(), 1u);
  EXPECT_EQ(Song.TrackVars->TrackType[5], 1);
}

// A level whose filling runs out of memory is removed whole and the command
// refused; Undo then restores the level before it, never an empty one.
TEST_F(UndoHistoryTest, ALevelThatCannotBeFilledIsRemovedAndTheCommandRefused) {
  std::string shown;
  const TErrorBoxHook previous = SetErrorBoxHook([](const std::string& text, const std::string&) { LastError = text; });
  Add(1, 10, 0x90, 60);
  Add(1, 20, 0x90, 62);
  Song.TrackVars->Transpose[1] = 2;
  const TSongState original = Snapshot();
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, true, 0));
  Song.TrackVars->Transpose[1] = 7;
  FakeMixer[5] = 99;
  Add(1, 30, 0x90, 64);
  const TSongState edited = Snapshot();

  // A pool limit of -1 turns failing off, 0 fails the first allocation and 2 lets two succeed and
  // fails the third. Slot 1 holds three events, so the last case breaks off with two copies
  // already made.
  struct Case {
    const char* what;
    long poolFailAfter;
    bool mixerFails;
  } cases[] = {{"mixer part", -1, true}, {"first event copy", 0, false}, {"third event copy", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LastError.clear();
    // Counted before the attempt, so copies left behind by a half-filled level would show as extra
    // live nodes.
    const size_t liveBefore = EventPoolStats().LiveNodes;
    FailMixerSave = c.mixerFails;
    SetEventPoolFailAfter(c.poolFailAfter);
    EXPECT_FALSE(AddUndoLevel(kUndoGeneric, true, 0));
    // Failing is switched off before the checks, so it cannot disturb them or the next case.
    SetEventPoolFailAfter(-1);
    FailMixerSave = false;
    EXPECT_EQ(LastError, PS(6));
    EXPECT_EQ(UndoVars.UndoHistory->Head, 1);
    EXPECT_EQ(UndoVars.UndoHistory->Tail, 1);
    // Level 2 must be gone completely, while level 1 remains the newest.
    EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[2], 0);
    EXPECT_EQ(UndoVars.UndoLevelTrackVars[2], nullptr);
    EXPECT_EQ(EventPoolStats().LiveNodes, liveBefore) << "the partial copies are freed";
    EXPECT_EQ(Snapshot(), edited);
  }
  // The refused attempts must not have damaged level 1, so one undo still leads back to the song
  // before the first edit.
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Snapshot(), original);
  EXPECT_EQ(Song.TrackVars->Transpose[1], 2);
  // The hook is global; the previous one is put back for later tests.
  SetErrorBoxHook(previous);
}

TEST_F(UndoHistoryTest, EventLevelCodeIsRefusedWhenItsOptionIsOff) {
  UndoHooks.EventLevelUndo = [] { return false; };
  EXPECT_FALSE(AddUndoLevel(kUndoEventLevelEdit, false, 1));
  EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
  UndoHooks.EventLevelUndo = [] { return true; };
  EXPECT_TRUE(AddUndoLevel(kUndoEventLevelEdit, false, 1));
  EXPECT_EQ(UndoCaption, PS(368) + " " + PS(364));
}

TEST_F(UndoHistoryTest, ClearCurrentLevelDropsOnlyTheNewest) {
  ASSERT_TRUE(AddUndoLevel(kUndoQuantize, false, 0));
  Add(1, 10, 0x90, 60);
  ASSERT_TRUE(AddUndoLevel(kUndoSlide, false, 0));
  UndoVars.UndoHistory->ClearCurrentUndoLevel();
  EXPECT_EQ(UndoVars.UndoHistory->Head, 1);
  EXPECT_EQ(UndoVars.UndoHistory->Tail, 1);
  // The caption falls back to the level that is now the newest.
  EXPECT_EQ(UndoCaption, PS(368) + " " + PS(350));
  UndoVars.UndoHistory->ClearAllUndoLevels();
  EXPECT_FALSE(UndoAvailable);
  // Clearing with an empty history must leave Head at 0 and not take it below.
  UndoVars.UndoHistory->ClearCurrentUndoLevel();
  EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
}

TEST_F(UndoHistoryTest, CaptionsComeFromTheCallersTexts) {
  UndoVars.GenericUndoText = "(Track Erase)";
  UndoVars.AddOnUndoText = "(Add-on)";
  // The name is given without brackets and the history adds them, whereas the generic and add-on
  // texts above bring their own.
  UndoHooks.AudioEffectName = [] { return std::string("Reverb"); };
  UndoHooks.MaxUndoLevels = [] { return uint8_t{10}; };
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, -1));
  ASSERT_TRUE(AddUndoLevel(kUndoAddOn, false, -1));
  ASSERT_TRUE(AddUndoLevel(kUndoAudioEffect, false, -1));
  // A code without a text still gets its level; just its caption is empty.
  ASSERT_TRUE(AddUndoLevel(99, false, -1));
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(1), "(Track Erase)");
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(2), "(Add-on)");
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(3), "(Reverb)");
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(4), "");
}

}  // namespace
}  // namespace vx
