#include "notation/engine/pitch_spelling.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

EvRec NoteWithForced(uint8_t forced) {
  EvRec e{};
  e.EventType = 0x90;
  SetForcedAccidental(&e, forced);
  return e;
}

TEST(PitchSpelling, SpellingStepsAndNamesTable) {
  struct Case {
    int note;
    int key;
    uint8_t forced;
    int step;
    const char* name;
  };
  const Case cases[] = {
      {61, 0, 0, -2, "C#5 "},  // C sharp in C major, the position of C
      {63, 0, 0, 0, "Eb5 "},   // E flat sits on the E line
      {60, 0, 3, -3, "B#5 "},  // forced sharp: B sharp one step below C
      {71, 0, 2, 5, "Cb5 "},   // forced flat: C flat above B
      {60, 0, 1, -2, "C 5 "},  // a forced natural changes nothing
      {64, 0, 0, 0, "E 5 "},   // bottom line of the treble staff
      {67, 0, 0, 2, "G 5 "},
      {66, -1, 0, 2, "Gb5 "},  // flats in F major
      {66, 2, 0, 1, "F#5 "},   // sharps in D major
      {70, 0, 0, 4, "Bb5 "},
      {65, 0, 3, 0, "E#5 "},
      {64, 0, 2, 1, "Fb5 "},
      {48, 0, 0, -9, "C 4 "},
      {108, 0, 0, 26, "C 9 "},
  };
  for (const Case& c : cases) {
    const EvRec e = NoteWithForced(c.forced);
    EXPECT_EQ(StaffPositionOfNote(c.note, 0, &e, c.key), c.step) << c.note << " forced " << int(c.forced);
    EXPECT_EQ(SpelledNoteName(c.note, 0, &e, c.key), c.name) << c.note;
  }
}

TEST(PitchSpelling, KeySignatureRules) {
  // Naturals in F major: B is altered by the key.
  EXPECT_EQ(NoteUnalteredByKeySig(71, -1), 0);
  EXPECT_EQ(NoteUnalteredByKeySig(71, 0), 1);
  EXPECT_EQ(NoteUnalteredByKeySig(61, 0), 0);  // black keys
  EXPECT_EQ(NoteUnalteredByKeySig(65, 1), 0);  // F in G major
  EXPECT_EQ(NoteUnalteredByKeySig(60, 1), 1);
  // D major: C# and F# from the key, G# not.
  EXPECT_EQ(KeySigAccidentalOfNote(61, 2), 1);
  EXPECT_EQ(KeySigAccidentalOfNote(66, 2), 1);
  EXPECT_EQ(KeySigAccidentalOfNote(68, 2), 0);
  EXPECT_EQ(KeySigAccidentalOfNote(70, -2), -1);  // Bb in Bb major
  EXPECT_EQ(KeySigAccidentalOfNote(63, -1), 0);   // Eb is not in F major
  EXPECT_EQ(KeySigAccidentalOfNote(60, 3), 0);    // white keys
  // Default spelling: C#, Eb, F#, Ab, Bb in C; all flats with flats; sharps with sharps.
  const int cMajor[12] = {0, 1, 0, -1, 0, 0, 1, 0, -1, 0, -1, 0};
  for (int pc = 0; pc < 12; ++pc) EXPECT_EQ(DefaultAccidentalOfNote(60 + pc, 0), cMajor[pc]) << pc;
  EXPECT_EQ(DefaultAccidentalOfNote(61, -1), -1);
  EXPECT_EQ(DefaultAccidentalOfNote(63, 1), 1);
}

TEST(PitchSpelling, StepsAndTranspositionEdges) {
  EXPECT_EQ(WhiteNoteOfStep(0), 60);
  EXPECT_EQ(WhiteNoteOfStep(-36), 0);
  EXPECT_EQ(WhiteNoteOfStep(40), 127);
  EXPECT_EQ(WhiteNoteOfStep(2), 64);
  EXPECT_EQ(WhiteNoteOfStep(-1), 59);
  EXPECT_EQ(NoteOfHalfStep(-61), 0);
  EXPECT_EQ(NoteOfHalfStep(100), 127);
  EXPECT_EQ(NoteOfHalfStep(4), 64);
  EXPECT_EQ(EngravedNoteNumber(120, 10), 120);  // above 127: the untransposed note
  EXPECT_EQ(EngravedNoteNumber(5, -10), 5);     // below 0: the pitch class in octave 0
  EXPECT_EQ(EngravedNoteNumber(60, 12), 72);
  EXPECT_EQ(EngravedNoteNumber(200, 0), 127);
  EXPECT_EQ(EngravedNoteNumber(100, 30), 124);  // raised by whole octaves as far as fits
}

TEST(PitchSpelling, ForcedAccidentalBitsAndChordRoots) {
  EvRec e{};
  e.ScoreBits = 0xFFFFFFE7u;  // every other bit set
  for (uint8_t v = 0; v <= 3; ++v) {
    SetForcedAccidental(&e, v);
    EXPECT_EQ(GetForcedAccidental(&e), v);
    EXPECT_EQ(e.ScoreBits | 0x18u, 0xFFFFFFFFu);  // the other bits stay
  }
  SetForcedAccidental(&e, 2);
  EXPECT_EQ(e.ScoreBits & 0x18u, 0x08u);  // bit 3 for Flat
  EXPECT_EQ(ChordRootText("F#m7"), "F#");
  EXPECT_EQ(ChordRootText("Bbmaj7"), "Bb");
  EXPECT_EQ(ChordRootText("C"), "C");
  EXPECT_EQ(ChordRootText("Am"), "A");
  EXPECT_EQ(ChordRootText("Eb"), "Eb");
}

}  // namespace
}  // namespace vx
