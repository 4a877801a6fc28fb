// The fretboard without a window: where notes lie on the strings (hand
// position, index finger, named strings, transpose, capo, banjo, four-string
// boards), the board's layout, names inside notes and bend bars; and the
// note and chord walks over a track.
#include "views/performance/fretboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "views/performance/guitar_stepping.h"

namespace vx {
namespace {

int RoundedPercent(int v, int pct) { return static_cast<int>(std::nearbyint(v * pct / 100.0)); }

TFretboard Board(int index) {
  TFretboard b;
  b.Index = index;
  b.Strings = FretboardStrings(index, 6);
  b.Banjo = index == kBanjoFretboard;
  for (int s = 1; s <= 6; ++s) b.Open[static_cast<size_t>(s)] = Fretboards[static_cast<size_t>(index)].Tuning[static_cast<size_t>(s - 1)];
  return b;
}

TPlacement At(int position, bool indexFinger = false) {
  TPlacement p;
  p.Position = position;
  p.IndexFinger = indexFinger;
  return p;
}

using Cells = std::vector<TFretCell>;

TEST(Fretboard, NotesLieWhereTheHandAndStringsAllowThem) {
  struct Case {
    const char* what;
    int board, capo, transpose, channel, note;
    TPlacement place;
    Cells cells;
  } cases[] = {
      {"standard, position 5, no index finger", 0, 0, 0, 1, 60, At(5), {{3, 5}}},
      {"standard, all positions: every string that reaches it", 0, 0, 0, 1, 60, At(-1),
       {{2, 1}, {3, 5}, {4, 10}, {5, 15}, {6, 20}}},
      {"index finger one fret below position 5", 0, 0, 0, 1, 59, At(5, true), {{3, 4}}},
      {"index finger: no P-1 on a string a third above the next", 0, 0, 0, 1, 63, At(5, true), {{3, 8}}},
      {"channel 12 names string 2", 0, 0, 0, 12, 60, At(-1), {{2, 1}}},
      {"channel 12 ignores the hand position", 0, 0, 0, 12, 60, At(9), {{2, 1}}},
      {"a transpose below the open string moves to string 3", 0, 0, -2, 12, 60, At(-1), {{3, 3}}},
      {"capo 3: nothing below the capo", 0, 3, 0, 1, 61, At(-1), {{2, 5}, {3, 9}, {4, 14}, {5, 19}, {6, 24}}},
      {"banjo's short string starts at fret 5", 4, 0, 0, 15, 64, At(-1), {}},
      {"banjo's short string at fret 5", 4, 0, 0, 15, 67, At(-1), {{5, 5}}},
      {"banjo's short string keeps its frets under a capo", 4, 3, 0, 15, 64, At(-1), {{5, 5}}},
      {"violin: channel 15 is no string, the note is free", 5, 0, 0, 15, 55, At(-1), {{4, 0}}},
      {"violin: a low note is folded up an octave", 5, 0, 0, 1, 50, At(-1), {{3, 0}, {4, 7}}},
      {"a note above every string at a position draws nothing", 0, 0, 0, 1, 100, At(5), {}},
      {"a note past 127 after the capo draws nothing", 0, 11, 0, 11, 127, At(-1), {}},
  };
  for (const Case& c : cases) {
    TFretboard b = Board(c.board);
    b.Capo = c.capo;
    TPlacement p = c.place;
    p.Transpose = c.transpose;
    EXPECT_EQ(PlaceGuitarNote(b, p, c.channel, c.note), c.cells) << c.what;
  }
}

TEST(Fretboard, FretAllowedHoldsIndexFingerCapoAndBanjoRules) {
  const TFretboard g = Board(0);
  EXPECT_TRUE(FretAllowed(g, At(5), 5, 3, true));
  EXPECT_FALSE(FretAllowed(g, At(5), 4, 3, true)) << "below the position";
  EXPECT_TRUE(FretAllowed(g, At(5, true), 4, 3, true)) << "the index finger reaches one below";
  EXPECT_FALSE(FretAllowed(g, At(5), 10, 4, true)) << "string 3 plays it in position";
  EXPECT_TRUE(FretAllowed(g, At(5), 10, 4, false)) << "a named string ignores the position";
  EXPECT_TRUE(FretAllowed(g, At(5), 1, 6, true)) << "string 6 has no lower limit";
  EXPECT_FALSE(FretAllowed(g, At(-1), 25, 1, false)) << "past fret 24";
  EXPECT_FALSE(FretAllowed(g, At(-1), 0, 7, false)) << "no string 7";
  TFretboard capo = g;
  capo.Capo = 3;
  EXPECT_FALSE(FretAllowed(capo, At(-1), 2, 1, false));
  EXPECT_TRUE(FretAllowed(capo, At(-1), 3, 1, false));
  TFretboard banjo = Board(4);
  EXPECT_FALSE(FretAllowed(banjo, At(-1), 4, 5, false));
  EXPECT_TRUE(FretAllowed(banjo, At(-1), 5, 5, false));
}

TEST(Fretboard, LayoutSpacesTheStringsAndGrowsTheFretsNarrower) {
  const TFretGeometry g6 = LayOutFretboard(Board(0), 630 - 81, 80);
  EXPECT_EQ(g6.Height, 81);
  EXPECT_EQ(g6.FretX[0], 45);
  for (int i = 1; i < 24; ++i)
    EXPECT_LE(g6.FretX[static_cast<size_t>(i + 1)] - g6.FretX[static_cast<size_t>(i)],
              g6.FretX[static_cast<size_t>(i)] - g6.FretX[static_cast<size_t>(i - 1)]);
  EXPECT_EQ(g6.Width, g6.FretX[24] + 1);
  EXPECT_EQ(g6.StringY[6] - g6.StringY[1], 5 * g6.Spacing);
  const TFretGeometry g4 = LayOutFretboard(Board(5), 550, 80);
  EXPECT_EQ(g4.StringY[4] - g4.StringY[1], 3 * g4.Spacing);
  EXPECT_EQ(g4.StringY[5], 10000) << "strings past the count lie off the board";
  EXPECT_GT(g4.Spacing, g6.Spacing) << "four strings fill the same height";
  EXPECT_EQ(g4.NoteRect[5][3].Width(), 0);
  for (int f = 0; f < 25; ++f)
    EXPECT_TRUE(g6.NoteRegion[3][static_cast<size_t>(f)].Contains(
        (g6.NoteRect[3][static_cast<size_t>(f)].Left + g6.NoteRect[3][static_cast<size_t>(f)].Right) / 2, g6.StringY[3]));
  EXPECT_EQ(PositionCellText(-1, "All"), "All");
  EXPECT_EQ(PositionCellText(2, "All"), "-");
  EXPECT_EQ(PositionCellText(12, "All"), "12");
}

TEST(Fretboard, NamesAndScaleTones) {
  EXPECT_EQ(GuitarNoteLetter(61, -1), "Db");
  EXPECT_EQ(GuitarNoteLetter(61, 0), "C#");
  EXPECT_EQ(GuitarNoteLetter(60, 2), "C ");
  EXPECT_EQ(NoteNameInNote(66, 1), "F#");   // C
  EXPECT_EQ(NoteNameInNote(66, 2), "Gb");
  EXPECT_EQ(NoteNameInNote(68, 5), "G#");
  EXPECT_EQ(NoteNameInNote(70, 12), "A#");
  EXPECT_FALSE(IsNonScaleNote(64, 1));  // E in C
  EXPECT_TRUE(IsNonScaleNote(63, 1));   // Eb in C
  EXPECT_TRUE(IsNonScaleNote(60, 3));   // C in D
}

TEST(Fretboard, BendBarsStopAtTheBoardsEnds) {
  EXPECT_EQ(BendBarEndFret(23, 8191), 24);
  EXPECT_EQ(BendBarEndFret(5, 4096), 6);
  EXPECT_EQ(BendBarEndFret(1, -8192), 0);
  EXPECT_EQ(BendBarEndFret(5, -4096), 3);
  const TFretGeometry g = LayOutFretboard(Board(0), 550, 80);
  const auto [from, to] = BendBarSpan(g, 23, 8191);
  EXPECT_EQ(from, g.FretX[23]);
  EXPECT_EQ(to, g.FretX[24]);
}

TEST(Fretboard, OctaveChoiceScoresShiftsIntoTheHandPosition) {
  const TFretboard g = Board(0);
  EXPECT_EQ(PositionRange(g, -1, false), (std::pair<int, int>{40, 68}));
  EXPECT_EQ(PositionRange(g, 5, true), (std::pair<int, int>{44, 72}));
  EXPECT_EQ(PositionRange(g, 5, false), (std::pair<int, int>{45, 73}));
  // A bass line below the guitar: one octave up brings all of it in (weight 90 %),
  // two up too (weight 70 %): the setting lowers the display by one octave.
  const std::vector<int> low = {28, 31, 33, 35};
  const auto [lo, hi] = PositionRange(g, 0, false);
  const std::array<int, 11> sc = OctaveScores(low, lo, hi);
  EXPECT_EQ(sc[5], 0) << "unshifted, none is playable";
  EXPECT_EQ(sc[6], RoundedPercent(2 * 4, 90));
  EXPECT_EQ(sc[7], RoundedPercent(2 * 4, 70));
  EXPECT_EQ(sc[8], RoundedPercent(2 * 2, 70)) << "three up: 64 and 67 only";
  EXPECT_EQ(ChooseGuitarOctave(sc, 0), -1);
  // Notes already in range stay at octave 0, even against a bigger weighted tie elsewhere.
  const std::vector<int> mid = {50, 55, 60, 64};
  EXPECT_EQ(ChooseGuitarOctave(OctaveScores(mid, lo, hi), 2), 0);
  // Nothing playable at any shift: the setting stays.
  EXPECT_EQ(ChooseGuitarOctave(std::array<int, 11>{}, 1), 1);
}

TEST(Fretboard, NoteToStringMovesStepAndWrapRoundThePlayableStrings) {
  const TFretboard g = Board(0);
  struct Case {
    int position, channel, note;
    bool lone, ahead;
    int string, message;
  } cases[] = {
      // Channel 16 names string 6; note 45 plays on strings 5 (fret 0) and 6 (fret 5):
      // Nt+ wraps to the lowest-numbered string that plays it, Nt- steps to string 5.
      {-1, 16, 45, true, true, 5, 0},
      {-1, 16, 45, true, false, 5, 0},
      // Note 60 on string 3 (channel 13): Nt+ string 4, Nt- string 2; string 2
      // Nt- wraps to the highest, string 6.
      {-1, 13, 60, true, true, 4, 0},
      {-1, 13, 60, true, false, 2, 0},
      {-1, 12, 60, true, false, 6, 0},
      {-1, 16, 60, true, true, 2, 0},
      // A free channel: at position 5 note 60 lies in string 3's span (55+5 .. +4).
      {5, 1, 60, true, true, 4, 0},
      // Above every span at the position the note counts as on string 1; Nt-
      // wraps to the highest string that plays it.
      {0, 1, 75, true, false, 3, 0},
      // A note of a chord keeps its string.
      {-1, 13, 60, false, true, 3, 0},
      // Below the lowest open string, and more than 23 above string 1.
      {-1, 1, 39, true, true, 0, 5342},
      {-1, 11, 88, true, true, 0, 5343},
  };
  for (const Case& c : cases) {
    const TStringChoice r = ChooseNoteString(g, c.position, c.channel, c.note, c.lone, c.ahead);
    EXPECT_EQ(r.String, c.string) << "note " << c.note << " channel " << c.channel << (c.ahead ? " Nt+" : " Nt-");
    EXPECT_EQ(r.Message, c.message) << "note " << c.note;
  }
  EXPECT_EQ(StringsThatPlay(g, 64), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(StringsThatPlay(Board(5), 55), (std::vector<int>{4})) << "the violin's G string";
  // At position 0, 38 is under every string's span: the lowest string.
  EXPECT_EQ(CurrentStringOfNote(g, 0, 1, 38), 6);
  EXPECT_EQ(CurrentStringOfNote(Board(1), 0, 1, 20), 4) << "a four-string bass has no string 6";
}

TEST(Fretboard, GuideNotesLieAtTheKeysAeolianAndPhrygianPositions) {
  const TFretboard g = Board(0);
  struct Pos {
    int pc, aeolian, phrygian;
  } positions[] = {{0, 5, 12}, {2, 7, 14}, {4, 9, 4}, {9, 14, 9}, {10, 3, 10}, {11, 4, 11}};
  for (const Pos& p : positions) {
    EXPECT_EQ(AeolianPosition(p.pc), p.aeolian) << p.pc;
    EXPECT_EQ(PhrygianPosition(p.pc), p.phrygian) << p.pc;
  }
  const auto at = [](const TGuideMarks& m, int s, int f) { return static_cast<int>(m[static_cast<size_t>(s)][static_cast<size_t>(f)]); };
  // C (root index 1): Aeolian position 5, frets 4..9.
  TGuideOptions o;
  o.Aeolian = true;
  o.IndexFinger = true;
  TGuideMarks m = GuideNoteMarks(g, 1, o);
  struct Mark {
    int s, f, v;
  } aeolian[] = {
      {1, 4, 0}, {1, 5, 2}, {1, 7, 2}, {1, 8, 1},  // (1, position) is a scale tone in a major key
      {2, 5, 1}, {2, 6, 2}, {2, 8, 1},              //
      {3, 4, 2}, {3, 5, 1}, {3, 7, 2},              // the index finger's fret below the position
      {4, 5, 1}, {4, 7, 2}, {4, 9, 0},              // (4, position + 2) too
      {5, 5, 2}, {5, 7, 1}, {5, 8, 2},              //
      {6, 5, 2}, {6, 7, 2}, {6, 8, 1},              // and (6, position)
  };
  for (const Mark& k : aeolian) EXPECT_EQ(at(m, k.s, k.f), k.v) << "string " << k.s << " fret " << k.f;
  // Every mark is a note of C major.
  for (int s = 1; s <= 6; ++s)
    for (int f = 0; f < kFretCells; ++f)
      if (at(m, s, f)) EXPECT_FALSE(IsNonScaleNote(g.Open[static_cast<size_t>(s)] + f, 1)) << s << "/" << f;
  // Without the index finger string 3's mark below the position moves to string 4 at position + 4.
  o.IndexFinger = false;
  m = GuideNoteMarks(g, 1, o);
  EXPECT_EQ(at(m, 3, 4), 0);
  EXPECT_EQ(at(m, 4, 9), 2);
  // Phrygian (position 12) only fills cells still empty; A# (index 17) gets no major-key marks.
  o.Phrygian = true;
  m = GuideNoteMarks(g, 1, o);
  EXPECT_EQ(at(m, 1, 12), 1);
  EXPECT_EQ(at(m, 3, 14), 2) << "(3, position + 2) in a major key";
  EXPECT_EQ(at(m, 5, 12), 2) << "(5, position)";
  EXPECT_EQ(at(m, 1, 5), 2) << "the Aeolian marks stay";
  o.Aeolian = false;
  const TGuideMarks sharp = GuideNoteMarks(g, 17, o);  // A#: Phrygian position 10
  EXPECT_EQ(at(sharp, 3, 12), 1);
  EXPECT_EQ(at(sharp, 5, 10), 1);
  // Other tunings and boards get none.
  EXPECT_FALSE(AnyGuideMark(GuideNoteMarks(Board(6), 1, o)));
  EXPECT_FALSE(AnyGuideMark(GuideNoteMarks(Board(5), 1, o)));
  // Names: 1 the root only, 2 chord tones, 3 every mark.
  EXPECT_TRUE(GuideNameShown(1, 2, true));
  EXPECT_FALSE(GuideNameShown(1, 1, false));
  EXPECT_TRUE(GuideNameShown(2, 1, false));
  EXPECT_FALSE(GuideNameShown(2, 2, true));
  EXPECT_TRUE(GuideNameShown(3, 2, false));
  EXPECT_FALSE(GuideNameShown(0, 1, true));
  // The automatic position and keeping it on a shown guide position.
  EXPECT_EQ(AutoGuidePosition(1, 3, -1), 7);
  EXPECT_EQ(AutoGuidePosition(2, 3, -1), 14);
  EXPECT_EQ(AutoGuidePosition(0, 3, 6), 6);
  EXPECT_EQ(ValidAutoPosition(1, false, true), 2);
  EXPECT_EQ(ValidAutoPosition(2, true, false), 1);
  EXPECT_EQ(ValidAutoPosition(1, false, false), 1);
}

class GuitarWalks : public ::testing::Test {
 protected:
  static constexpr int kTrack = 3;
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ResetEventLists();
    Song.TempoVars->PPQ = 120;
    ClearGuitarStepping();
  }
  void Note(int32_t t, uint8_t n, uint8_t ch = 0) { InsertEvent(kTrack, static_cast<uint8_t>(0x90 + ch), n, 100, t, 60, false); }
  void Control(int32_t t, uint8_t c, uint8_t v, uint8_t ch = 0) {
    InsertEvent(kTrack, static_cast<uint8_t>(0xB0 + ch), c, v, t, 0, false);
  }
  // Notes sounded by a walk, in order.
  std::vector<int> sounded;
  TStepSink Sink() {
    return [this](EvPntr e, int) {
      if ((e->EventType & 0xF0) == 0x90) sounded.push_back(e->ByteB);
    };
  }
  int CursorNote() const { return Song.TrackEventCursors[kTrack] ? Song.TrackEventCursors[kTrack]->ByteB : -1; }
  static constexpr TGroupThresholds kTh{5, 10};
};

TEST_F(GuitarWalks, AdvanceTakesTheFirstEventItselfThenOneNoteAtATime) {
  Control(0, 7, 100);
  Note(0, 60);
  Note(120, 62);
  Song.TrackEventCursors[kTrack] = Song.TrackEventHeads[kTrack];
  int bend = -1;
  ASSERT_TRUE(GuitarAdvance(kTrack, Sink(), bend));
  EXPECT_EQ(sounded, (std::vector<int>{60}));
  ASSERT_TRUE(GuitarAdvance(kTrack, Sink(), bend));
  ASSERT_TRUE(GuitarAdvance(kTrack, Sink(), bend));
  EXPECT_EQ(sounded, (std::vector<int>{60, 62, 62})) << "the last note is sounded again at the end";
  ASSERT_TRUE(GuitarBackup(kTrack, Sink()));
  EXPECT_EQ(CursorNote(), 60);
}

TEST_F(GuitarWalks, GroupsGatherChordsAndLeaveBendMarkedNotesOut) {
  Note(0, 60);
  Note(2, 64);
  Control(4, 85, 35);  // marks 67 as a bend target: a note at an equal time goes before it
  Note(4, 67);
  ASSERT_TRUE(IsBendMarkedNote(Song.TrackEventHeads[kTrack]->next->next));
  Note(120, 72);
  Note(121, 76);
  Song.TrackEventCursors[kTrack] = Song.TrackEventHeads[kTrack];
  ASSERT_TRUE(NewAdvanceGroup(kTrack, kTh, Sink()));
  EXPECT_EQ(sounded, (std::vector<int>{60, 64}));
  EXPECT_EQ(CursorNote(), 64) << "the cursor sits on the group's last note, never the bend-marked one";
  sounded.clear();
  ASSERT_TRUE(NewAdvanceGroup(kTrack, kTh, Sink()));
  EXPECT_EQ(sounded, (std::vector<int>{72, 76}));
  sounded.clear();
  ASSERT_TRUE(NewBackupGroup(kTrack, kTh, false, Sink()));
  EXPECT_EQ(sounded, (std::vector<int>{64, 60})) << "the chord before, walked backwards";
  EXPECT_EQ(CursorNote(), 60);
  EXPECT_TRUE(GuitarStepState.StepAtStart);
  EXPECT_FALSE(NewBackupGroup(kTrack, kTh, false, Sink())) << "nothing before the first event";
  EXPECT_EQ(GuitarStepState.BackupGroupLastTick, 0);
  EXPECT_FALSE(GuitarStepState.StepAtStart);
}

TEST_F(GuitarWalks, AnEmptyTrackIsLeftAlone) {
  int bend = 0;
  EXPECT_FALSE(GuitarAdvance(kTrack, Sink(), bend));
  EXPECT_FALSE(NewAdvanceGroup(kTrack, kTh, Sink()));
  EXPECT_FALSE(NewBackupGroup(kTrack, kTh, true, Sink()));
  EXPECT_TRUE(sounded.empty());
}

TEST_F(GuitarWalks, ThresholdsFromADistanceScaleWithPpq) {
  Song.TempoVars->PPQ = 480;
  const TGroupThresholds t = GroupThresholds(10);
  EXPECT_EQ(t.NoteGap, 40);
  EXPECT_EQ(t.Spread, 60);
}

}  // namespace
}  // namespace vx
