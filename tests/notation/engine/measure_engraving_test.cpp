// Measure engraving: slots to groups, ties over beats and bar lines, triplet
// feel, rests, clean mode and hard rests, through the real bar fill.
#include "tests/notation/engine/engrave_fixture.h"

namespace vx::test {
namespace {

class MeasureEngraving : public NotationSong {};

TEST_F(MeasureEngraving, WholeBarsHalfBarsAndRests) {
  struct Case {
    const char* what;
    int numerator;
    std::vector<std::pair<int, int>> notes;  // tick, duration at 120 PPQ
    const char* groups;
  };
  const Case cases[] = {
      {"whole note", 4, {{0, 480}}, "0:1"},
      {"empty 4/4", 4, {}, "0:101"},
      {"empty 3/4", 3, {}, "0:101"},
      {"dotted half in 3/4", 3, {{0, 360}}, "0:2."},
      {"half note on beat 2", 4, {{120, 240}}, "0:104 | 4:2 | 12:104"},
      {"quarters", 4, {{0, 120}, {120, 120}, {240, 120}, {360, 120}}, "0:4 | 4:4 | 8:4 | 12:4"},
      {"eighths beamed by beat", 4, {{0, 60}, {60, 60}, {120, 60}, {180, 60}}, "0:8~ 2:8~ 4:8~ 6:8~ | 8:102"},
      {"dotted quarter and eighth", 4, {{0, 180}, {180, 60}}, "0:4. 6:8 | 8:102"},
      {"sixteenth then rests", 4, {{0, 30}}, "0:16 1:108. | 4:104 | 8:102"},
      {"dotted eighth and sixteenth", 4, {{0, 90}, {90, 30}}, "0:8.~ 3:16~ | 4:104 | 8:102"},
  };
  for (const Case& c : cases) {
    SetUp();
    MeterHead->Numerator = static_cast<uint8_t>(c.numerator);
    for (auto [tick, dur] : c.notes) Note(tick, 72, dur);
    Ready();
    EXPECT_EQ(staff->Engrave(1, true), c.groups) << c.what;
  }
}

TEST_F(MeasureEngraving, NotesAreClippedAtBeatsAndTiedOn) {
  Note(30, 72, 180);  // second sixteenth of beat 1, six slots
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:116 1:8. | 4:8.^ 7:116 | 8:102");
  EXPECT_EQ(staff->Notation->SlotTiedFrom[4], 1);
}

TEST_F(MeasureEngraving, NotesCarryOverTheBarLineUntilCleared) {
  Note(360, 72, 240);  // beat 4, eight slots
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:102 | 8:104 | 12:4");
  EXPECT_EQ(staff->Engrave(2, true), "0:4^ | 4:104 | 8:102");
  EXPECT_EQ(staff->Notation->SlotTiedFrom[0], 12);
  // Engraving bar 1 again and then clearing: nothing continues into bar 2.
  staff->Engrave(1, true);
  staff->Notation->ClearCarriedNotes();
  staff->Notation->ClearSavedCarriedNotes();
  EXPECT_EQ(staff->Engrave(2, true), "0:101");
}

TEST_F(MeasureEngraving, TripletFeel) {
  staff->CurrentDivisionsPerBeat = 3;
  Note(0, 72, 40);
  Note(40, 74, 40);
  Note(80, 76, 40);
  Note(480, 72, 20);  // bar 2: a single triplet eighth
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "T3 0:8~ 1:8~ 2:8~ | 4:104 | 8:102");
  EXPECT_EQ(staff->Engrave(2, true), "0:8 2:108 | 4:104 | 8:102");
  NotationSet.MinimizeRests = 1;
  EXPECT_EQ(staff->Engrave(2, true), "0:4 | 4:104 | 8:102");
}

TEST_F(MeasureEngraving, MinimizeRestsLengthensToTheNextNoteOrBeatEnd) {
  Note(0, 72, 30);
  Note(120, 72, 30);
  Note(270, 72, 10);
  Ready();
  NotationSet.MinimizeRests = 0;
  EXPECT_EQ(staff->Engrave(1, true), "0:16 1:108. | 4:16 5:108. | 8:116 9:16 10:108 | 12:104");
  NotationSet.MinimizeRests = 1;
  // Slot 4 runs to the next note (5 slots, tied over the beat); slot 9 to its beat end.
  EXPECT_EQ(staff->Engrave(1, true), "0:4 | 4:4 | 8:16~^ 9:8.~ | 12:104");
}

TEST_F(MeasureEngraving, CleanModeDropsShortNeighbourNotes) {
  NotationSet.CleanMode = 1;
  struct Case {
    int gap;
    const char* notes;
  };
  for (const Case& c : {Case{10, "0=C#5!"}, Case{2, "0=C5,C#5!"}}) {
    SetUp();
    NotationSet.CleanMode = 1;
    Note(0, 60, 20);
    Note(c.gap, 61, 120);
    Ready();
    staff->Engrave(1, true);
    ASSERT_FALSE(staff->Notes.empty());
    EXPECT_EQ(staff->Notes[0], c.notes) << c.gap;
  }
}

TEST_F(MeasureEngraving, HardRestCutsAndSilencesItsSlot) {
  Note(0, 72, 240);     // a half note
  Note(60, 76, 30);     // on slot 2, removed by the hard rest there
  Controller(60, kTrebleResolutionController, kHardRestValue);
  Note(60, 79, 30);     // after the hard rest: kept out of the slot
  Controller(120, kBassResolutionController, kHardRestValue);  // the bass controller leaves the treble alone
  Note(120, 72, 120);
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:8 2:108 | 4:4 | 8:102");
  EXPECT_TRUE(staff->Notation->SlotTaken[2]);
  EXPECT_FALSE(staff->Notation->SlotTaken[4]);
}

TEST_F(MeasureEngraving, SlotRulesAt120And480PPQ) {
  struct Case {
    const char* what;
    int ppq;
    int divisions;
    std::vector<std::pair<int, int>> notes;  // tick, duration
    const char* groups;
    const char* firstNotes;
  };
  const Case cases[] = {
      // Eighth resolution: 10 ticks after the second sixteenth is the second eighth; 50 ticks last 2 slots.
      {"eighth grid", 120, 2, {{40, 50}}, "0:108 2:8 | 4:104 | 8:102", "2=C6"},
      // 80 ticks late at 480 PPQ: pulled onto the empty beat.
      {"late note pulled", 480, 4, {{80, 120}}, "0:16 1:108. | 4:104 | 8:102", "0=C6"},
      // ... but not when the beat already has a note.
      {"late note stays", 480, 4, {{0, 60}, {80, 120}}, "0:16~ 1:16~ 2:108 | 4:104 | 8:102", "0=E6"},
      // Two notes 50 ticks apart (tolerance 60) share the first one's slot.
      {"chord tolerance", 480, 4, {{50, 120}, {100, 120}}, "0:16 1:108. | 4:104 | 8:102", "0=C6,E6"},
      // A note that rounds to slot 16 is not in this bar.
      {"slot 16", 120, 4, {{470, 30}}, "0:101", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    SetPPQ(c.ppq);
    staff->CurrentDivisionsPerBeat = static_cast<uint8_t>(c.divisions);
    int pitch = 72;
    for (auto [tick, dur] : c.notes) {
      Note(tick, tick == 0 ? 76 : pitch, dur);
      pitch += 4;
    }
    Ready();
    EXPECT_EQ(staff->Engrave(1, true), c.groups) << c.what;
    EXPECT_EQ(staff->Notes.empty() ? "" : staff->Notes[0], c.firstNotes) << c.what;
  }
}

TEST_F(MeasureEngraving, NoteRoundingToSlot16IsEngravedInTheNextBar) {
  Note(470, 72, 30);
  Ready();
  staff->Engrave(1, true);
  EXPECT_EQ(staff->Engrave(2, true), "0:16 1:108. | 4:104 | 8:102");
}

TEST_F(MeasureEngraving, GraceNotesOnlyInEditableMode) {
  Note(0, 72, 120);
  MarkNoteType(Note(120, 74, 120), kNoteTypeGrace);
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:4 | 4:104 | 8:102");
  NotationVars.EditableNotationMode = true;
  EXPECT_EQ(staff->Engrave(1, true), "0:4 | 4:4 | 8:102");
}

TEST_F(MeasureEngraving, OneSlotNoteTypeTakesOneSlotAndIsFlagged) {
  MarkNoteType(Note(0, 72, 240), kNoteTypeOneSlot);
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:16 1:108. | 4:104 | 8:102");
  EXPECT_EQ(staff->Notation->SlotNoteFlags[0][72], kOneSlotNoteFlag);
}

TEST_F(MeasureEngraving, StavesSplitAtTheClefSplit) {
  Note(0, 60, 480);
  Note(0, 59, 240);
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:1");
  EXPECT_EQ(staff->Engrave(1, false), "0:2 | 8:102");
  HandSplitting = 1;
  SetUp();
  HandSplitting = 1;
  Note(0, 50, 480, 100, 8);  // channel nibble 8: treble from note 48 up
  Note(0, 71, 240, 100, 7);  // channel nibble 7: bass up to note 71
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:1");
  EXPECT_EQ(staff->Engrave(1, false), "0:2 | 8:102");
}

}  // namespace
}  // namespace vx::test
