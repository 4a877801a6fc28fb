// Micro beats (per-beat resolutions) and micro chords found in played notes.
#include <set>

#include "tests/notation/engine/engrave_fixture.h"

namespace vx::test {
namespace {

class MicroEngraving : public NotationSong {
 protected:
  // n evenly spaced notes of one division each in beat 1 at 120 PPQ, with the beat's resolution r.
  void EvenNotes(int r, int n) {
    Controller(0, kTrebleResolutionController, r);
    const double div = 120.0 / r;
    for (int i = 0; i < n; ++i) Note(static_cast<int>(i * div + 0.5), 72 + i, static_cast<int>(div));
  }
};

TEST_F(MicroEngraving, EvenDivisionsTable) {
  struct Case {
    int r;
    int notes;
    const char* beat1;
  };
  const Case cases[] = {
      {5, 5, "MT5 0:16~ 1:16~ 2:16~ 3:16~ 4:16~"},
      {3, 3, "MT3 0:8~ 1:8~ 2:8~"},
      {6, 6, "MT6 0:16~ 1:16~ 2:16~ 3:16~ 4:16~ 5:16~"},
      {32, 1, "M 0:65 1:108.."},
      {7, 7, "MT7 0:16~ 1:16~ 2:16~ 3:16~ 4:16~ 5:16~ 6:16~"},
      {2, 1, "MT2 0:8 1:108"},  // two items in two divisions count as a tuplet
  };
  for (const Case& c : cases) {
    SetUp();
    EvenNotes(c.r, c.notes);
    Ready();
    const std::string bar = staff->Engrave(1, true);
    EXPECT_EQ(bar.substr(0, bar.find(" | ")), c.beat1) << c.r;
    EXPECT_TRUE(staff->Notation->BeatIsMicro[0][1]);
    EXPECT_FALSE(staff->Notation->BeatIsMicro[1][1]) << "the treble controller leaves the bass alone";
  }
}

TEST_F(MicroEngraving, SingleNoteOfFourFifthsIsADottedEighth) {
  Controller(0, kTrebleResolutionController, 5);
  Note(0, 72, 96);  // four of five divisions
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "M 0:8. 4:116 | 4:104 | 8:102");
}

TEST_F(MicroEngraving, OverflowContinuesTiedInTheNextBeat) {
  Controller(0, kTrebleResolutionController, 4);
  Note(90, 72, 90);  // micro slot 3 of 4, three micro slots long
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "M 0:108. 3:16 | 4:8 6:108 | 8:102");
  EXPECT_EQ(staff->Notation->SlotTiedFrom[4], kNotTiedSlot);  // tied from the micro slot
  EXPECT_EQ(staff->Notation->Micro->MicroTiedFrom[0], 3);
}

TEST_F(MicroEngraving, OverflowIntoAFollowingMicroBeatIsConverted) {
  Controller(0, kTrebleResolutionController, 4);
  Controller(120, kTrebleResolutionController, 8);
  Note(90, 72, 90);  // overflows beat 1 by 2 quarter-divisions = 4 eighth-divisions of beat 2
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "M 0:108. 3:16 | M 0:8^ 4:108 | 8:102");
}

TEST_F(MicroEngraving, LastMicroBeatCarriesOverTheBarLine) {
  Controller(360, kTrebleResolutionController, 4);
  Note(450, 72, 90);
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "0:102 | 8:104 | M 0:108. 3:16");
  EXPECT_EQ(staff->Engrave(2, true), "0:8^ 2:108 | 4:104 | 8:102");
}

TEST_F(MicroEngraving, ResolutionControllersOutsideTheRangeAreIgnored) {
  for (int value : {0, 33, 34, 35, 40, 100}) {
    SetUp();
    Controller(0, kTrebleResolutionController, value);
    Note(0, 72, 120);
    Ready();
    EXPECT_EQ(staff->Engrave(1, true), "0:4 | 4:104 | 8:102") << value;
  }
  SetUp();
  Controller(0, kTrebleResolutionController, kFiveDivisionsVariant3);
  Ready();
  staff->Engrave(1, true);
  EXPECT_EQ(staff->Notation->BeatMicroRes[0][1], 5);
  EXPECT_EQ(staff->Notation->BeatMicroVariant[0][1], 3);
  NotationVars.MicroEngravingActive = 0;
  EXPECT_EQ(staff->Engrave(1, true), "0:101");
}

class MicroChords : public NotationSong {
 protected:
  void SetUp() override {
    NotationSong::SetUp();
    NotationSet.AutoDetectMicroChords = 1;
  }
  int Tick480(double ms) { return static_cast<int>(ms * 0.96 + 0.5); }  // 480 PPQ at 120 BPM
};

TEST_F(MicroChords, FiveNotesInABeatGetResolutionFive) {
  for (int i = 0; i < 5; ++i) Note(i * 24, 72 + i, 24);
  Ready();
  EXPECT_EQ(staff->Engrave(1, true), "MT5 0:16~ 1:16~ 2:16~ 3:16~ 4:16~ | 4:104 | 8:102");
  EXPECT_TRUE(staff->Notation->BeatHasMicroChords[1]);
  EXPECT_EQ(staff->Notation->BeatMicroRes[0][1], 5);
}

TEST_F(MicroChords, GatheringWithin63Milliseconds) {
  SetPPQ(480);
  Note(Tick480(0), 60, 240);
  Note(Tick480(5), 64, 240);
  Note(Tick480(12), 67, 240);
  Note(Tick480(70), 72, 240);
  Ready();
  staff->Engrave(1, true);
  const TMicroChordTables& t = *staff->Notation->MicroChords;
  ASSERT_EQ(t.SavedMicroChordCount[1], 2);
  EXPECT_EQ(t.SavedMicroChordNoteCount[1][1], 3);
  EXPECT_EQ(t.SavedMicroChordNoteCount[1][2], 1);
  // Two chords in a beat of four slots: each on its own slot (the second collides and moves on).
  EXPECT_EQ(staff->Notes[0], "0=C5,E5,G5");
  EXPECT_EQ(staff->Notes[1], "1=C6");
}

TEST_F(MicroChords, ClustersAreSearchedAgainWithHalfTheSeparation) {
  struct Case {
    int a, b, c;
    int chords;
  };
  for (const Case& k : {Case{60, 61, 62, 2}, Case{60, 64, 67, 1}}) {
    SetUp();
    SetPPQ(480);
    Note(0, k.a, 240);
    Note(19, k.b, 240);
    Note(38, k.c, 240);
    Note(960, 72, 240);  // a later note, so that the search of beat 1 ends on a gap
    Ready();
    staff->Engrave(1, true);
    EXPECT_EQ(staff->Notation->MicroChords->SavedMicroChordCount[1], k.chords) << k.a << " " << k.b << " " << k.c;
  }
}

TEST_F(MicroChords, CollidingChordsMoveToFreeSlots) {
  // Three chords 100 ms apart in beat 1 at 120 PPQ: 0, 12, 24 ticks all round to slots 0, 0, 1.
  Note(0, 72, 30);
  Note(13, 74, 30);
  Note(26, 76, 30);
  Note(120, 72, 120);
  Ready();
  staff->Engrave(1, true);
  EXPECT_EQ(staff->Notes[0], "0=C6");
  EXPECT_EQ(staff->Notes[1], "1=D6");
  EXPECT_EQ(staff->Notes[2], "2=E6");
}

TEST_F(MicroChords, NothingFoundWhenOffOrEditable) {
  for (int mode = 0; mode < 2; ++mode) {
    SetUp();
    if (mode == 0) NotationSet.AutoDetectMicroChords = 0;
    else NotationVars.EditableNotationMode = true;
    for (int i = 0; i < 5; ++i) Note(i * 24, 72 + i, 24);
    Ready();
    staff->Engrave(1, true);
    EXPECT_EQ(staff->Notation->MicroChords->SavedMicroChordCount[1], 0) << mode;
    EXPECT_FALSE(staff->Notation->BeatIsMicro[0][1]) << mode;
  }
}

TEST_F(MicroChords, BarsOfMoreThanFourQuartersUseTheRegularGrid) {
  // A 6/4 bar: no micro chords, every note on the sixteenth grid.
  MeterHead->Numerator = 6;
  std::set<const EvRec*> notes;
  for (int b = 0; b < 6; ++b)
    for (int i = 0; i < 5; ++i) notes.insert(Note(b * 120 + i * 24, 72 + i, 24));
  Ready();
  staff->Engrave(1, true);
  for (int b = 1; b <= 4; ++b) EXPECT_EQ(staff->Notation->MicroChords->SavedMicroChordCount[b], 0) << b;
  EXPECT_EQ(staff->MicroCalls, 0);
  for (int s = 0; s < staff->Notation->SlotCount; ++s)
    for (int m = 0; m < 128; ++m) notes.erase(staff->Notation->SlotNotes[s][m]);
  EXPECT_TRUE(notes.empty()) << notes.size() << " notes not engraved";
}

}  // namespace
}  // namespace vx::test
