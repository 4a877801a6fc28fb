// The big piano's arithmetic: range limits and the automatic range, key
// rectangles, folding, guide notes and out-of-scale notes by key, colour
// indexes and the names written into keys by key and by chord.
#include <gtest/gtest.h>

#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "views/performance/big_piano_keys.h"

namespace vx {
namespace {

// The expected counts are the whole octaves that fit between the lowest note and 127, with a
// minimum of one: from 36 there are 92 notes, so 7, while 120 leaves only 8 notes and still gives
// 1.
TEST(BigPianoKeys, OctaveLimitOfTheLowestNote) {
  struct Case {
    int lowest, max;
  } cases[] = {{0, 10}, {12, 9}, {36, 7}, {60, 5}, {96, 2}, {108, 1}, {120, 1}};
  for (const Case& c : cases) EXPECT_EQ(MaxOctavesFrom(c.lowest), c.max) << c.lowest;
}

TEST(BigPianoKeys, AutomaticRangeRunsFromTheCBelowToTheBOfTheHighestOctave) {
  // The low note drops to its C and the high note rises to its B: 40..70 becomes 36..71, three
  // octaves. 59..60 crosses a C, so two notes need two octaves. 0..127 gives 11, more than
  // MaxOctavesFrom(0) allows, so that limit is not applied here.
  struct Case {
    int low, high, lowest, octaves;
  } cases[] = {{40, 70, 36, 3}, {60, 60, 60, 1}, {0, 127, 0, 11}, {59, 60, 48, 2}};
  for (const Case& c : cases) {
    int lowest = -1, octaves = -1;
    ASSERT_TRUE(AutoRangeOfNotes(c.low, c.high, lowest, octaves));
    EXPECT_EQ(lowest, c.lowest) << c.low << ".." << c.high;
    EXPECT_EQ(octaves, c.octaves) << c.low << ".." << c.high;
  }
  // 7 is not a C, so a range start written by mistake could not pass for the untouched value.
  int lowest = 7, octaves = 7;
  EXPECT_FALSE(AutoRangeOfNotes(127, 0, lowest, octaves)) << "a track without notes changes nothing";
  EXPECT_EQ(lowest, 7);
}

TEST(BigPianoKeys, RangeFollowsTheAutomaticSwitchAndNeverPassesNote127) {
  TMainOptionsRec o;
  // Both pairs are stored before either call, so the switch alone decides which one is read.
  o.SetByte(BigPianoOpt::AutoLowestNote, 36);
  o.SetByte(BigPianoOpt::AutoOctaves, 3);
  o.SetByte(BigPianoOpt::BigPianoLowestNote, 108);
  o.SetByte(BigPianoOpt::BigPianoOctaves, 10);
  int lowest = 0, octaves = 0;
  o.SetByte(BigPianoOpt::AutoSetRange, 1);
  BigPianoRange(o, lowest, octaves);
  EXPECT_EQ(lowest, 36);
  EXPECT_EQ(octaves, 3);
  o.SetByte(BigPianoOpt::AutoSetRange, 0);
  BigPianoRange(o, lowest, octaves);
  EXPECT_EQ(lowest, 108);
  EXPECT_EQ(octaves, 1) << "note 108 leaves room for one octave";
}

TEST(BigPianoKeys, KeyRectanglesOfTheUnitOctave) {
  // 210 pixels an octave and 160 high: one unit is one pixel.
  TKeyLayout k;
  // Two octaves share 420 pixels, so each of the seven white keys in an octave is 30 wide.
  LayoutKeys(k, 36, 2, 40, 50, 420, 160);
  EXPECT_EQ(k.Lowest, 36);
  EXPECT_EQ(k.Highest, 59);
  EXPECT_EQ(k.Outer[36], (TKeyRect{40, 50, 70, 210})) << "C: the first white key";
  // The lit part of a white key starts 90 units down, just under the black keys, which end at 138.
  // It is inset by 2 at the sides and bottom.
  EXPECT_EQ(k.Lit[36], (TKeyRect{42, 140, 68, 208}));
  EXPECT_EQ(k.Outer[37], (TKeyRect{58, 50, 82, 138})) << "C#: 12 units either side of the C-D line";
  EXPECT_EQ(k.Lit[37], (TKeyRect{60, 56, 80, 136}));
  EXPECT_EQ(k.Outer[47], (TKeyRect{220, 50, 250, 210})) << "B: the seventh white key";
  EXPECT_EQ(k.Outer[48], (TKeyRect{250, 50, 280, 210})) << "the next octave follows at 210";
  EXPECT_TRUE(k.Outer[39].Left > k.Outer[37].Left);
  // The rectangles are indexed by note number, and notes outside 36..59 keep empty ones.
  EXPECT_TRUE(k.Outer[35].Empty());
  EXPECT_TRUE(k.Outer[60].Empty());
  EXPECT_TRUE(k.Outer[59].Empty() == false);
  // Black keys are found before the white keys they cover.
  EXPECT_EQ(KeyAtPoint(k, 60, 60), 37);
  // x = 60 lies in both C (40..70) and C# (58..82); at y = 180 the black key has ended, so C is
  // found.
  EXPECT_EQ(KeyAtPoint(k, 60, 180), 36);
  EXPECT_EQ(KeyAtPoint(k, 20, 100), -1);
}

TEST(BigPianoKeys, ScaledUnitsRoundHalvesToEven) {
  TKeyLayout k;
  LayoutKeys(k, 36, 1, 0, 0, 105, 80);  // half a unit a pixel
  EXPECT_EQ(k.WA(30), 15);
  EXPECT_EQ(k.WA(2), 1);
  EXPECT_EQ(k.WA(12), 6);
  EXPECT_EQ(k.HA(90), 45);
  EXPECT_EQ(k.HA(6), 3);
  // Rounding halves up would give 1 here, and cutting the fraction would give 1 on the next line,
  // so the pair pins down the rule.
  EXPECT_EQ(k.WA(1), 0) << "0.5 rounds to even";
  EXPECT_EQ(k.WA(3), 2) << "1.5 rounds to even";
}

// A note 1 to 11 above the range lights the key an octave lower, one exactly
// 12 above it two octaves lower; below the range likewise upwards.
TEST(BigPianoKeys, FoldingMovesNotesIntoTheRangeByOctaves) {
  // The shift is one octave plus one more for each full 12 notes of distance. 83 is 12 above 71,
  // so it moves by 24 to 59, although 71 would already be in range.
  struct Case {
    int note, folded;
  } cases[] = {{60, 60}, {48, 48}, {71, 71}, {72, 60}, {82, 70}, {83, 59}, {84, 60},
               {47, 59}, {36, 60}, {35, 59}, {24, 60}, {23, 59}};
  for (const Case& c : cases) EXPECT_EQ(FoldIntoRange(c.note, 48, 71), c.folded) << c.note;
}

TEST(BigPianoKeys, GuideNotesAndOutOfScaleNotesFollowTheKey) {
  // C major: C the tonic, the white keys scale notes, the black keys out of scale.
  for (int n = 60; n < 72; ++n) {
    // Category 1 is the tonic, 2 another note of the scale and 0 a note outside it.
    const bool white = IsWhiteKey(n);
    EXPECT_EQ(GuideCategory(n, 0), n == 60 ? 1 : white ? 2 : 0) << n;
    EXPECT_EQ(OutOfScale(n, 0), !white) << n;
  }
  // D major (tonic pitch class 2): F# is in the scale, F is not.
  EXPECT_EQ(GuideCategory(62, 2), 1);
  EXPECT_EQ(GuideCategory(66, 2), 2);
  EXPECT_TRUE(OutOfScale(65, 2));
  EXPECT_FALSE(OutOfScale(66, 2));
  EXPECT_EQ(GuideCategory(2, 2), 1) << "low notes wrap the same way";
}

TEST(BigPianoKeys, ColourIndexByPitchClassKeyOrChord) {
  // The mode picks what the note is counted from: 0 gives no colour, 1 counts from C (61 % 12 =
  // 1), 2 from the key (61 - 7 = 54, so 6) and 3 from the chord (61 - 9 = 52, so 4).
  EXPECT_EQ(PitchClassColourIndex(0, 61, 0, 0), -1);
  EXPECT_EQ(PitchClassColourIndex(1, 61, 7, 9), 1);
  EXPECT_EQ(PitchClassColourIndex(2, 61, 7, 9), 6);
  EXPECT_EQ(PitchClassColourIndex(3, 61, 7, 9), 4);
  EXPECT_EQ(PitchClassColours[0], 0x0000FFu) << "red, as 0x00BBGGRR";
}

TEST(BigPianoKeys, NamesBySpellingOfTheKeyAndByDegree) {
  // Tonic roots count from 1 for C, while chordPc counts from 0. Mode 1 writes letters, 2 degrees
  // of the key and 3 degrees above the chord root: F over G is 10 semitones up, "7b".
  const int cRoot = 1, fRoot = 6, eRoot = 5;
  struct Case {
    int mode, note, tonicRoot, chordPc;
    const char* name;
  } cases[] = {
      {0, 60, cRoot, 0, ""},   {1, 60, cRoot, 0, "C"},  {1, 70, fRoot, 5, "Bb"}, {1, 68, eRoot, 4, "G#"},
      {1, 66, cRoot, 0, "F#"}, {2, 65, fRoot, 5, "1"},  {2, 64, fRoot, 5, "7"},  {2, 63, cRoot, 0, "3b"},
      {3, 67, cRoot, 7, "1"},  {3, 71, cRoot, 7, "3"},  {3, 65, cRoot, 7, "7b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BigPianoNoteName(c.mode, c.note, c.tonicRoot, c.chordPc), c.name) << c.mode << " " << c.note;
}

TEST(BigPianoKeys, ChordInForceIsTheLastChordUpToTheBeat) {
  // The chord slots are global, so they are cleared before and after to keep this test independent
  // of others.
  ClearSongChordArrays();
  SongChords[4] = EncodeChord(2, 6, 0);   // F on beat 4
  SongChords[8] = EncodeChord(64, 8, 0);  // G7 on beat 8
  EXPECT_EQ(ChordRootPitchClassAtBeat(0, 0), 0) << "before any chord: the key's tonic";
  EXPECT_EQ(ChordRootPitchClassAtBeat(4, 0), 5);
  EXPECT_EQ(ChordRootPitchClassAtBeat(7, 0), 5);
  EXPECT_EQ(ChordRootPitchClassAtBeat(9, 0), 7);
  EXPECT_EQ(ChordRootPitchClassAtBeat(20000, 0), 7) << "beats past the last slot stay in range";
  ClearSongChordArrays();
}

TEST(BigPianoKeys, SmallKeyboardRangeFollowsTheMainWindowWidth) {
  struct Case {
    int client, window, lowest, octaves, margin;
    bool changed;
  } cases[] = {
      {1300, 1310, 0, 10, 0, false},  // notes 0..119 as it starts
      {1400, 1410, 0, 10, 140, true},  {1259, 1270, 0, 10, 0, true},  // no rule matches: the note stays
      {1150, 1160, 12, 9, 0, true},    {1100, 1110, 24, 8, 0, true},  {1260, 1270, 0, 10, 0, true},
  };
  // One record runs through all the rows, so their order matters: at 1259 the flag is true only
  // because the margin falls from the previous row's 140 to 0.
  TSmallKeyboardRange r;
  for (const Case& c : cases) {
    EXPECT_EQ(RecalcSmallKeyboardRange(c.client, c.window, r), c.changed) << c.client;
    EXPECT_EQ(r.Lowest, c.lowest) << c.client;
    EXPECT_EQ(r.Octaves, c.octaves) << c.client;
    EXPECT_EQ(r.MarginLeft, c.margin) << c.client;
    EXPECT_EQ(r.Lowest + 12 * r.Octaves - 1, 119) << "the picture always ends at note 119";
  }
}

TEST(BigPianoKeys, SizePresetsOfTheScreenWidth) {
  // The expected widths are the percentage of the screen width less 5, and the heights a fifth of
  // that with the fraction dropped: 1280 * 40 / 100 = 512, and 512 / 5 gives 102.
  struct Case {
    int screen, percent;
    int32_t width, height;
  } cases[] = {{1285, 40, 512, 102}, {1285, 100, 1280, 256}, {1925, 50, 960, 192}, {1925, 75, 1440, 288}};
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    BigPianoPresetSize(c.screen, c.percent, w, h);
    EXPECT_EQ(w, c.width) << c.screen << " " << c.percent;
    EXPECT_EQ(h, c.height) << c.screen << " " << c.percent;
  }
}

TEST(BigPianoKeys, KeyNameFontGrowsAboveEightyPixels) {
  EXPECT_EQ(KeyNameFontBase(40), 12);
  // 80 itself still belongs to the flat part.
  EXPECT_EQ(KeyNameFontBase(80), 12);
  EXPECT_EQ(KeyNameFontBase(256), 29);
}

}  // namespace
}  // namespace vx
