// Reading a track: the staff-roll note list, notation controllers, line
// arithmetic, peg lookups, and whole fixture songs engraved bar by bar.
#include "tests/notation/engine/engrave_fixture.h"

#include "song/text_pool.h"

namespace vx::test {
namespace {

class TrackReading : public NotationSong {};

TEST_F(TrackReading, StaffRollNotesSpellingAndAccidentalState) {
  staff->ShowsEngravedNotation = false;
  staff->TicksPerScreen = staff->TotalTicksPerScreen = 16 * 120;
  staff->NoteRollWidth = 1600;
  staff->SignatureWidth = 40;
  Note(0, 70, 60);    // Bb
  Note(60, 71, 60);   // B: a white key after a flat on its step -> written
  Note(120, 71, 60);  // B again: the step holds a natural now -> not written
  Note(180, 70, 60);  // Bb after the natural -> written
  Note(240, 61, 60);  // C#
  Lyric(300, 7);
  Ready();
  staff->FillNoteArray();
  ASSERT_EQ(staff->NumberOfNotes, 5);
  struct Expect {
    int x;
    int step;
    int fsn;
  };
  const Expect expect[] = {{40, 4, 0}, {90, 4, 2}, {140, 4, 0}, {190, 4, 2}, {240, -2, 0}};
  for (int i = 0; i < 5; ++i) {
    const NoteRec& n = staff->NoteArray[i + 1];
    EXPECT_EQ(n.XPosition, expect[i].x) << i;
    EXPECT_EQ(n.StaffPosition, expect[i].step) << i;
    EXPECT_EQ(n.FSNValue, expect[i].fsn) << i;
    EXPECT_EQ(n.TrNum, 1);
  }
  ASSERT_EQ(staff->NumberOfLyrics, 1);
  EXPECT_EQ(staff->LyricArray[1].Num, 7);
  EXPECT_EQ(staff->LyricArray[1].Time, 300);
  // In engraved views only the accidental state is cleared.
  staff->ShowsEngravedNotation = true;
  staff->NumberOfNotes = 3;
  staff->FillNoteArray();
  EXPECT_EQ(staff->NumberOfNotes, 3);
}

TEST_F(TrackReading, TheNoteArrayIsBounded) {
  staff->ShowsEngravedNotation = false;
  staff->TicksPerScreen = staff->TotalTicksPerScreen = 100000;
  for (int i = 0; i < 1100; ++i) Note(i * 10, 60 + i % 12, 5);
  for (int i = 0; i < 160; ++i) Lyric(i * 10 + 5, 1);
  Ready();
  staff->FillNoteArray();
  EXPECT_EQ(staff->NumberOfNotes, kNoteArraySize);
  EXPECT_EQ(staff->NumberOfLyrics, kLyricArraySize);
}

TEST_F(TrackReading, ChordsOfScreenCarryTheLastChord) {
  SongChords[2] = 0x0101;
  SongChords[6] = 0x0202;
  uint16_t table[105] = {};
  StaffWinObj1::FillChordsOfScreen(table, 4 * 120, 0, 0);  // line from beat 4
  EXPECT_EQ(table[4 + 4], 0x0101);  // beat 4 carries the chord of beat 2
  EXPECT_EQ(table[6 + 4], 0x0202);
  EXPECT_EQ(table[100 + 4], 0x0202);
  EXPECT_EQ(table[3 + 4], 0);       // before the start tick nothing is filled
}

TEST_F(TrackReading, BarsPerLineMarkersAndLineLength) {
  Controller(4 * 480, kBarsPerLineController, 36);  // start of bar 5
  Controller(0, kBarsPerLineController, 32);        // ignored
  Controller(480, kBarsPerLineController, 49);      // ignored
  Ready();
  EXPECT_EQ(staff->CalcTicksPerScreen(3, 4, false), 2);  // bars 3 and 4
  EXPECT_EQ(staff->TicksPerScreen, 2 * 480);
  EXPECT_EQ(staff->CalcTicksPerScreen(3, 4, true), 4);
  EvPntr bpl = nullptr, res = nullptr;
  uint8_t div = 4;
  EXPECT_EQ(staff->LookForBarsPerLineMarker(4 * 480, false, bpl, res, div), 4);
  EXPECT_EQ(staff->LookForBarsPerLineMarker(0, false, bpl, res, div), 0);
  EXPECT_EQ(staff->LookForBarsPerLineMarker(10 * 480, true, bpl, res, div), 4);
  EXPECT_EQ(BarsPerLineOfValue(33), 1);
  EXPECT_EQ(BarsPerLineOfValue(48), 16);
  // The song resolution marker.
  Controller(100, kBarsPerLineController, kSongResolutionMarker);
  Ready();
  staff->LookForBarsPerLineMarker(0, false, bpl, res, div);
  EXPECT_EQ(div, 128);
  EXPECT_EQ(res->TimeStamp, 100);
}

TEST_F(TrackReading, ControllersFillScreenResolutions) {
  Controller(120, kTrebleResolutionController, 6);
  Controller(240, kBassResolutionController, 3);
  Ready();
  staff->FirstQNoteTime = 0;
  staff->Engrave(1, true);
  EXPECT_EQ(staff->MicroResolutionsofScreen[0][2], 6);
  EXPECT_EQ(staff->MicroResolutionsofScreen[1][3], 0);
  staff->Engrave(1, false);
  EXPECT_EQ(staff->MicroResolutionsofScreen[1][3], 3);
  EXPECT_TRUE(staff->Notation->BeatIsMicro[1][3]);
}

TEST_F(TrackReading, PegLookups) {
  staff->GridArrayCounter[0] = 3;
  staff->GridArray[0][1] = 10;
  staff->GridArray[0][2] = 30;
  staff->GridArray[0][3] = 50;
  EXPECT_EQ(staff->FindNearestPeg(20), 1);  // ties: the first wins
  EXPECT_EQ(staff->FindNearestPeg(45), 3);
  staff->GridArrayCounter[0] = 0;
  EXPECT_EQ(staff->FindNearestPeg(45), 1);
  // Tick pegs: within half a slot (15 ticks at 120 PPQ), the later of equals.
  staff->GridArrayCounter[1] = 3;
  staff->GridArrayTime[1][1] = 0;
  staff->GridArrayTime[1][2] = 20;
  staff->GridArrayTime[1][3] = 40;
  EXPECT_EQ(staff->TotalPegsOfTIme(10, 1), 2);
  EXPECT_EQ(staff->TotalPegsOfTIme(80, 1), 0);
  // The nearest peg by time answers full indexes beyond 255, borrowing the other clef's pegs.
  staff->GridArrayCounter[1] = 400;
  for (int i = 1; i <= 400; ++i) staff->GridArrayTime[1][i] = i * 10;
  EXPECT_EQ(staff->NearestPegToTime(3000, 0), 300);
  EXPECT_EQ(staff->GridArrayCounter[0], 400);
  EXPECT_EQ(staff->BeatNumOfTime(-50), 1);
  staff->TheQNotesPerScreen = 16;
  EXPECT_EQ(staff->BeatNumOfTime(100000), 17);
}

TEST_F(TrackReading, NoteTypesAndSymbolGroups) {
  EvPntr a = Note(0, 60, 10);
  MarkNoteType(a, kNoteTypeGuitarBend);
  EvPntr b = Note(10, 62, 10);
  Controller(10, kNoteTypeController, 36);  // not a note type value
  EvPntr c = Note(20, 64, 10);
  Controller(20, 7, 34);  // another controller
  Ready();
  EXPECT_EQ(NoteTypeOf(a, Song.TrackEventTails[1]), kNoteTypeGuitarBend);
  EXPECT_EQ(NoteTypeOf(b, Song.TrackEventTails[1]), 0);
  EXPECT_EQ(NoteTypeOf(c, Song.TrackEventTails[1]), 0);
  // A slur with only two of its four data values: the rest read as 0.
  Note(100, 60, 10);
  EvPntr g = Controller(100, kSymbolGroupController, nsSlur - 1);
  ControllerAfter(ControllerAfter(g, kSymbolDataController, 1), kSymbolDataController, 3);
  TSymbolGroup group;
  ASSERT_TRUE(ReadSymbolGroup(g, Song.TrackEventTails[1], group));
  EXPECT_EQ(group.Type, nsSlur);
  EXPECT_EQ(group.Data[0], 1);
  EXPECT_EQ(group.Data[1], 3);
  EXPECT_EQ(group.Data[2], 0);
  EXPECT_EQ(group.Data[3], 0);
}

// Fixture songs built at 120 and at 480 PPQ (times scaled), engraved on both
// staves bar by bar; the groups, notes and lyrics match a table per song.
struct FixtureBar {
  const char* treble;
  const char* bass;
};

class FixtureSongs : public NotationSong, public ::testing::WithParamInterface<int> {
 protected:
  int q = 120;  // quarter note
  int T(double quarters) { return static_cast<int>(quarters * q + 0.5); }
  void Check(const std::vector<FixtureBar>& bars, const std::vector<std::string>& notes) {
    Ready();
    std::vector<std::string> all;
    for (size_t b = 0; b < bars.size(); ++b) {
      staff->Notes.clear();
      EXPECT_EQ(staff->Engrave(static_cast<int>(b + 1), true), bars[b].treble) << "bar " << b + 1 << " at " << q;
      for (auto& n : staff->Notes) all.push_back(n);
      staff->Notes.clear();
      EXPECT_EQ(staff->Engrave(static_cast<int>(b + 1), false), bars[b].bass) << "bar " << b + 1 << " at " << q;
      for (auto& n : staff->Notes) all.push_back(n);
    }
    EXPECT_EQ(all, notes) << q;
  }
  void SetUp() override {
    NotationSong::SetUp();
    q = GetParam();
    SetPPQ(q);
  }
};

TEST_P(FixtureSongs, CMajorScaleWithTiesAndRests) {
  const int scale[8] = {60, 62, 64, 65, 67, 69, 71, 72};
  for (int i = 0; i < 8; ++i) Note(T(i * 0.5), scale[i], T(0.5));
  Note(T(4), 74, T(3));    // dotted half tied... then a quarter rest
  Note(T(7.5), 76, T(1));  // an eighth over the bar line
  Note(T(9), 48, T(2));    // bass: a half note on beat 2 of bar 3
  Check({{"0:8~ 2:8~ 4:8~ 6:8~ | 8:8~ 10:8~ 12:8~ 14:8~", "0:101"},
         {"0:2. | 12:108 14:8", "0:101"},
         {"0:8^ 2:108 | 4:104 | 8:102", "0:104 | 4:2 | 12:104"}},
        {"0=C5", "2=D5", "4=E5", "6=F5", "8=G5", "10=A5", "12=B5", "14=C6", "0=D6", "14=E6", "0=E6", "4=C4"});
}

TEST_P(FixtureSongs, ChordsWithAccidentalsAndAKeyChange) {
  // Bar 1 in C: a D major chord (F#) and an Eb-G-Bb chord; bar 2 changes to D major.
  for (int n : {62, 66, 69}) Note(T(0), n, T(2));
  for (int n : {63, 67, 70}) Note(T(2), n, T(2));
  TBarChangeRec rec;
  InitBarChangeRec(rec);
  rec.KeySigChange = 2;
  SetBarChange(2, rec);
  for (int n : {61, 66}) Note(T(4), n, T(4));
  MarkNoteType(Note(T(6), 63, T(1)), 0);  // D# under the new key
  Check({{"0:2 | 8:2", "0:101"}, {"0:2 | 8:4 | 12:104", "0:101"}},
        {"0=D5,F#5!,A5", "8=Eb5!,G5,Bb5!", "0=C#5,F#5", "8=D#5!"});
}

TEST_P(FixtureSongs, TripletsAndLyrics) {
  staff->CurrentDivisionsPerBeat = 3;
  for (int i = 0; i < 3; ++i) Note(T(i / 3.0), 72 + 2 * i, T(1 / 3.0));
  Lyric(T(0), 1);
  Lyric(T(1 / 3.0), 2);
  Note(T(1), 79, T(1));  // a quarter in triplet feel: four slots, no tied remainder
  Lyric(T(1), 3);
  Lyric(T(5), 4);  // bar 2
  Check({{"T3 0:8~ 1:8~ 2:8~ | 4:4 | 8:102", "0:101"}, {"0:101", "0:101"}}, {"0=C6", "1=D6", "2=E6", "4=G6"});
  ASSERT_EQ(staff->NumberOfLyrics, 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(staff->LyricArray[i].Num, i);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, FixtureSongs, ::testing::Values(120, 480));

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

TEST_F(TrackReading, RecentControllersLeadInBarsAndWindowSizes) {
  Controller(4 * 120, kBarsPerLineController, 35);  // start of bar 2: 3 bars per line
  Ready();
  Song.Switches->SyncMode = 1;
  Song.TimeVars->CurrentTick = 10 * 120;
  staff->ChaseRecentControllers();
  EXPECT_EQ(staff->MostRecentChasedTime, 1200);
  EXPECT_EQ(staff->MostRecentBarsPerLineController, 3);
  Song.Switches->SyncMode = 2;
  staff->ChaseRecentControllers();
  EXPECT_EQ(staff->MostRecentChasedTime, 0);
  EXPECT_EQ(staff->MostRecentBarsPerLineController, 0);
  // When printing with a lead-in first bar, the marker counts one bar more there.
  EvPntr bpl = nullptr, res = nullptr;
  uint8_t div = 4;
  staff->Printing = true;
  NotationVars.PrintFirstBarIsLeadIn = true;
  NotationVars.PrintFromBar = 2;
  staff->CurrentMeasure = 2;
  EXPECT_EQ(staff->LookForBarsPerLineMarker(4 * 120, false, bpl, res, div), 4);
  staff->CurrentMeasure = 3;
  EXPECT_EQ(staff->LookForBarsPerLineMarker(4 * 120, false, bpl, res, div), 3);

  staff->NoteRollWidth = 800;
  staff->ExtraMeasureWidth = 200;
  staff->CurrentNoteRollWidth = 900;
  staff->TicksPerScreen = 1920;
  staff->WidthRatio = 0.5;
  staff->ReComputeWindowSizeParameters();
  EXPECT_EQ(staff->TotalTicksPerScreen, 2400);
  EXPECT_EQ(staff->TicksPerWindow, 960);
  EXPECT_EQ(staff->QNotesPerWindow, 8);
  EXPECT_EQ(staff->TotalTicksPerWindow, 1440);
  staff->CurrentNoteRollWidth = 600;
  staff->ReComputeWindowSizeParameters();
  EXPECT_EQ(staff->TotalTicksPerScreen, 1920);
}

}  // namespace
}  // namespace vx::test
