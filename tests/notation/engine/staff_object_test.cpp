// The staff object's services: transposition, clef split, tablature and
// guitar recognition, keys and chords, time offsets, glitches, meters.
#include "tests/notation/engine/engrave_fixture.h"

#include "core/song_texts.h"
#include "song/chord_codes.h"
#include "song/mixer_table.h"

namespace vx::test {
namespace {

class StaffObject : public NotationSong {};

TEST_F(StaffObject, StaffTransposeOfTablatureAndGuitarTracks) {
  NotationSet.NotationTranspose = 5;
  MainOptions.SetByte(MainOpt::GuitarTuningType, 1);  // guitar tablature
  staff->UpdateStaffTrackPointers();
  EXPECT_EQ(staff->StaffTranspose(), 12);
  MainOptions.SetShortInt(MainOpt::GuitarCapoFret, 3);
  EXPECT_EQ(staff->StaffTranspose(), 5);
  MainOptions.SetShortInt(MainOpt::GuitarCapoFret, 0);
  MainOptions.SetByte(MainOpt::GuitarTuningType, 4);  // mandolin keeps the setting
  EXPECT_EQ(staff->StaffTranspose(), 5);
  NotationSet.NotationTranspose = 12;
  EXPECT_EQ(staff->Transpose(120), 120);
  NotationSet.NotationTranspose = -12;
  EXPECT_EQ(staff->Transpose(5), 5);
  EXPECT_EQ(staff->Transpose(60), 48);
}

TEST_F(StaffObject, MidiGuitarAndChartRecognition) {
  struct Case {
    std::vector<std::pair<int, int>> notes;  // channel nibble, note
    bool guitar;
  };
  const Case cases[] = {
      {{{10, 60}, {10, 62}, {10, 64}, {10, 65}, {10, 67}, {10, 69}}, false},  // one channel only
      {{{10, 60}, {11, 62}, {10, 64}, {11, 65}, {10, 67}}, true},
      {{{10, 60}, {11, 62}, {9, 64}, {10, 65}, {11, 67}, {10, 69}, {11, 70}}, false},  // a drum note first
      {{{10, 60}, {11, 62}, {10, 64}, {11, 90}, {10, 67}}, false},  // out of the guitar's range
      {{{10, 60}, {11, 62}, {10, 64}, {11, 65}}, false},            // four notes only
  };
  for (const Case& c : cases) {
    SetUp();
    int t = 0;
    for (auto [ch, note] : c.notes) Note(t += 10, note, 10, 100, ch);
    EXPECT_EQ(IsMidiGuitarTrack(1), c.guitar) << c.notes.size();
  }
  TrackNames[2] = "VS Chords";
  Song.MixerTable.GeneratedMark[2] = 3;
  EXPECT_TRUE(IsChartTrack(2));
  Song.MixerTable.GeneratedMark[2] = 2;
  EXPECT_FALSE(IsChartTrack(2));
}

TEST_F(StaffObject, TablatureClefsAndPrinting) {
  MainOptions.SetByte(MainOpt::GuitarTuningType, 2);  // bass tablature: on the upper staff
  EXPECT_TRUE(staff->ClefIsTablature(0));
  EXPECT_FALSE(staff->ClefIsTablature(1));
  EXPECT_EQ(staff->FnTabClef(), 0);
  EXPECT_EQ(staff->NumGtrStrings(), 4);
  EXPECT_EQ(staff->FnBassTrebleClefSplitAt(), ClefSplit);
  MainOptions.SetByte(MainOpt::GuitarTuningType, 1);  // guitar: lower staff, split at the low string + 12
  EXPECT_FALSE(staff->ClefIsTablature(0));
  EXPECT_TRUE(staff->ClefIsTablature(1));
  EXPECT_EQ(staff->FnBassTrebleClefSplitAt(), 40 + 12);
  MainOptions.SetByte(MainOpt::GuitarTuningType, 5);  // banjo: next-to-last string
  EXPECT_EQ(staff->FnBassTrebleClefSplitAt(), 50 + 0);
  MainOptions.SetByte(MainOpt::GuitarTuningType, 18);  // the user's tuning
  MainOptions.SetByte(MainOpt::GuitarStringCount, 4);  // set by the guitar settings dialog
  MainOptions.SetByte(MainOpt::GuitarOpenStrings + 3, 45);
  EXPECT_EQ(staff->NumGtrStrings(), 4);
  EXPECT_EQ(staff->FnBassTrebleClefSplitAt(), 45 + NotationSet.NotationTranspose);
  // Printing three tracks uses each track's own choices, and refreshes the screen setting.
  MainOptions.SetByte(MainOpt::GuitarTuningType, 0);
  NotationSet.ShowTablatureSetting = 1;
  staff->Printing = true;
  staff->NumTracksSelected = 3;
  MainOptions.SetByte(MainOpt::TrackTabType + 1, 2);
  EXPECT_TRUE(staff->FNShowTablature());
  EXPECT_EQ(NotationSet.ShowTablatureSetting, 0);
  EXPECT_EQ(staff->FnTablatureType(), 2);
  MainOptions.SetByte(MainOpt::TrackSwitches1, 1);
  EXPECT_TRUE(staff->FNIncludeTrebleClef());
  EXPECT_FALSE(staff->FNIncludeBassClef());
  EXPECT_TRUE(staff->OneClef());
}

TEST_F(StaffObject, TickOffsetLimitsAndGlitches) {
  TickOffset = -20;
  EXPECT_EQ(480 + staff->NotationTickOffset(480), 471);
  EXPECT_EQ(500 + staff->NotationTickOffset(500), 480);
  EXPECT_EQ(5 + staff->NotationTickOffset(5), 0);
  TickOffset = 30;
  SetPPQ(480);
  EXPECT_EQ(staff->NotationTickOffset(100), 120);
  // Glitches at 120 BPM and 480 PPQ: 30 ms = 29 ticks.
  NotationSet.CleanMode = 1;
  EXPECT_TRUE(staff->IsGlitchNote(10, 100, 120));   // soft and shorter than 120 ms
  EXPECT_FALSE(staff->IsGlitchNote(10, 120, 120));
  EXPECT_TRUE(staff->IsGlitchNote(50, 20, 120));    // very short and below 3 x 20
  EXPECT_FALSE(staff->IsGlitchNote(70, 20, 120));
  EXPECT_TRUE(staff->IsGlitchNote(30, 50, 120));    // below 2 x 20 and shorter than 60 ms
  NotationVars.EditableNotationMode = true;
  EXPECT_FALSE(staff->IsGlitchNote(10, 1, 120));
  NotationVars.EditableNotationMode = false;
  NotationSet.CleanMode = 0;
  EXPECT_FALSE(staff->IsGlitchNote(10, 1, 120));
}

TEST_F(StaffObject, MetersKeysAndChords) {
  MeterRec* m = AllocMeterRec();
  m->Measure = 9;
  m->Time = 8 * 4 * 120;
  m->Numerator = 3;
  m->Denominator = 4;
  m->last = MeterHead;
  MeterHead->next = m;
  MeterTail = m;
  EXPECT_TRUE(staff->TimeSigChangeThisMeasure(9));
  EXPECT_FALSE(staff->TimeSigChangeThisMeasure(10));
  EXPECT_FALSE(staff->TimeSigChangeThisMeasure(1));

  SongKeySig = 0;
  TBarChangeRec rec;
  InitBarChangeRec(rec);
  rec.KeySigChange = 2;
  SetBarChange(3, rec);
  EXPECT_EQ(staff->KeySigOfBar(2), 0);
  EXPECT_EQ(staff->KeySigOfBar(3), 2);
  EXPECT_EQ(staff->KeySigOfBar(7), 2);
  staff->CurrentMeasure = 5;
  EXPECT_EQ(staff->CurrentKeySig(), 2);

  staff->ChordsOfScreen[0 - kChordsOfScreenLow] = 0x0101;
  staff->ChordsOfScreen[100 - kChordsOfScreenLow] = 0x0102;
  EXPECT_EQ(staff->ChordSymbolOfTime(50), 0x0101);
  EXPECT_EQ(staff->ChordSymbolOfTime(100 * 120), 0x0102);
  EXPECT_EQ(staff->ChordSymbolOfTime(101 * 120), 0);
}

TEST_F(StaffObject, ChasingStopsAtTheFirstEventAtOrAfterATime) {
  Note(0, 60, 10);
  Lyric(100, 1);
  Note(200, 62, 10);
  Ready();
  staff->NEChaseTime(150);
  EXPECT_EQ(staff->TrackPointer->TimeStamp, 200);
  EXPECT_TRUE(staff->BeforeEnd);
  staff->NEChaseTime(1000);
  EXPECT_EQ(staff->TrackPointer->TimeStamp, 200);
  EXPECT_FALSE(staff->BeforeEnd);
  // The event just before a click, text events skipped.
  staff->NEChaseRecentTime(150);
  EXPECT_EQ(staff->TrackPointer->TimeStamp, 0);
  staff->TrackPointer = Song.TrackEventTails[1];
  EXPECT_EQ(staff->ReturnLast()->TimeStamp, 100);
}

TEST_F(StaffObject, PitchUnderTheMouse) {
  staff->StaffHeight = 56;
  staff->StaffTop[0] = 100;
  staff->StaffTop[1] = 300;
  // Base: 100 + 56 + round(3.5 x 4) = 170, one half step per 4 pixels.
  EXPECT_EQ(staff->YHalfStepPosToNoteNum(170), 60);
  EXPECT_EQ(staff->YHalfStepPosToNoteNum(150), 65);
  EXPECT_EQ(staff->YHalfStepPosToNoteNum(300), 57);
  EXPECT_EQ(staff->YHalfStepPosToNoteNum(220), -1);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

TEST_F(StaffObject, ShownNotesGoBackToSoundingNotesWithinTheMidiRange) {
  struct Case {
    int transpose;
    int shown;
    int sounding;
  };
  const Case cases[] = {
      {12, 72, 60},     // an octave down
      {12, 125, 113},   // in range
      {12, 5, 5},       // below 0: the shown pitch class in the lowest octave
      {12, 11, 11},     //
      {-12, 120, 120},  // above 127: the highest note of the shown pitch class
      {-12, 116, 116},
      {-12, 130, 127},  // a shown note above 127 counts as 127
      {7, -1, -1},      // no note
  };
  for (const Case& c : cases) {
    NotationSet.NotationTranspose = static_cast<int8_t>(c.transpose);
    EXPECT_EQ(staff->TransposeVisualToActual(c.shown), c.sounding) << c.transpose << " " << c.shown;
  }
}

TEST_F(StaffObject, PegStepsGoFromTheNearestPegAndBeforeTheFirstOne) {
  // Pegs of the treble staff at 0, 30, 60, 120 (120 ticks a quarter: half a
  // slot, 15 ticks, is near).
  const int32_t pegs[] = {0, 30, 60, 120};
  staff->GridArrayCounter[0] = 4;
  for (int i = 0; i < 4; ++i) staff->GridArrayTime[0][i + 1] = pegs[i];
  staff->GridArrayCounter[1] = 1;
  staff->GridArrayTime[1][1] = 45;  // the bass staff's pegs do not count
  struct Case {
    int32_t from;
    int direction;
    bool moved;
    int32_t to;
  };
  const Case cases[] = {
      {30, 1, true, 60},    {30, -1, true, 0},
      {55, 1, true, 120},   // near the peg at 60: the next one after it
      {70, -1, true, 30},   // near 60 as well
      {0, -1, true, -30},   // one peg interval before the first peg
      {90, 1, true, 120},   // near no peg: the next one
      {90, -1, true, 60},   // and back, the one before
      {120, 1, false, 120},  // past the last peg
      {130, 1, false, 130},
  };
  for (const Case& c : cases) {
    int32_t t = c.from;
    EXPECT_EQ(staff->MoveNowToNextOrLastPeg(t, static_cast<int8_t>(c.direction)), c.moved) << c.from << " " << c.direction;
    EXPECT_EQ(t, c.to) << c.from << " " << c.direction;
  }
  staff->GridArrayCounter[0] = 1;
  int32_t t = 0;
  EXPECT_FALSE(staff->MoveNowToNextOrLastPeg(t, -1)) << "one peg gives no interval";
  EXPECT_EQ(t, 0);
}

TEST_F(StaffObject, ChordTextsAndHighestNotesNearChordSlots) {
  staff->ChordsOfScreen[0 - kChordsOfScreenLow] = EncodeChord(0, 1, 0);
  EXPECT_EQ(staff->ChordTextOfBeat(2), "");
  EXPECT_EQ(staff->ChordTextOfBeat(1), ChordToText(EncodeChord(0, 1, 0)));
  NotationSet.NotationTranspose = 2;
  EXPECT_EQ(staff->ChordTextOfBeat(1), ChordToText(TransposeChord(EncodeChord(0, 1, 0), 2, 0)));
  NotationSet.NotationTranspose = 0;
  Note(110, 79, 10);  // within 15 ticks before beat 1
  Note(120, 72, 10);
  Note(200, 84, 10);
  Note(240, 90, 10);  // the next slot
  Ready();
  EXPECT_EQ(staff->HighestNoteNearChordSlot(1, 1, 0, false), 84);
  EXPECT_EQ(staff->HighestNoteNearChordSlot(1, 1, 84, true), 79);
  EXPECT_EQ(staff->HighestNoteNearChordSlot(1, 5, 0, false), 0);
}

TEST(MicroPegSpacing, GapsGrowForUsedPegsAndMeasureTheBeat) {
  TMicroESInfo e;
  e.PixelWidthOfThisBeat = 200;
  e.Resolution = 4;
  e.BeatNumber = 2;
  e.BeatsPerBar = 4;
  e.PixelsPerInch = 100;
  double x[kMicroSlots] = {};
  NotationEng.BeatNeed[2] = 0;
  ComputeMicroPegSpacing(e, x, false);
  EXPECT_DOUBLE_EQ(x[0], 25.0);
  EXPECT_DOUBLE_EQ(x[3], 25.0 + 1.5 / 4);  // unused pegs get the smallest gap
  EXPECT_EQ(NotationEng.BeatNeed[2], 1);
  for (int i = 1; i < 4; ++i) e.PegsUsed[i] = 1;
  NotationEng.BeatNeed[2] = 0;
  ComputeMicroPegSpacing(e, x, false);
  EXPECT_DOUBLE_EQ(x[1], 25.125);
  EXPECT_NEAR(x[2], 25.0 + (0.5 + 98.0 / 6) / 4, 1e-9);
  EXPECT_EQ(NotationEng.BeatNeed[2], 16);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

TEST_F(StaffObject, TablatureFretsAndStrings) {
  MainOptions.SetByte(MainOpt::GuitarTuningType, 1);
  Ini.BaseChannel = 11;
  struct Case {
    int capo;
    int sounding;  // the note as it sounds
    int channel;
    int hand;
    const char* text;
  };
  const Case cases[] = {
      {0, 64, 0, -1, "0 1"},  {0, 63, 0, -1, "4 2"},  {0, 40, 0, -1, "0 6"},  {0, 89, 0, -1, ""},
      {0, 69, 0, 5, "5 1"},   {0, 68, 0, 5, "9 2"},   {0, 60, 13, -1, "5 3"}, {0, 54, 13, -1, ""},
      {3, 69, 0, 5, "2 1"},   {3, 65, 0, -1, "1 1"},
  };
  for (const Case& c : cases) {
    MainOptions.SetShortInt(MainOpt::GuitarCapoFret, static_cast<int8_t>(c.capo));
    std::string text = staff->TabNoteText(c.sounding + staff->StaffTranspose(), static_cast<uint8_t>(c.channel), c.hand);
    std::replace(text.begin(), text.end(), '\0', ' ');
    std::string expected = c.text;
    if (!expected.empty()) expected.insert(expected.find(' '), " ");  // the NUL before the blank
    EXPECT_EQ(text, expected) << c.sounding << " capo " << c.capo;
  }
  // Tuned down by 2: the shown note is raised by 2 before the search.
  MainOptions.SetShortInt(MainOpt::GuitarCapoFret, -2);
  EXPECT_EQ(staff->StaffTranspose(), NotationSet.NotationTranspose);
  int32_t fret = 0, string = 0;
  ASSERT_TRUE(staff->TabFretOfNote(62, 0, -1, fret, string));
  EXPECT_EQ(string, 1);
  EXPECT_EQ(fret, 0);
}

}  // namespace
}  // namespace vx::test
