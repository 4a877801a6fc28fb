/*
 * Checks how chord text and 16-bit chord codes turn into each other, and how codes are transposed
 * and spelled. A code has the chord type in the high byte and, in the low byte, the root plus 18
 * times the bass interval, so C/E is 256 + 4 * 18 + 1 = 329. Text may name two chords split by a
 * comma, and the parser returns a code for each, with 0 for none. Parsing depends on shared state:
 * the alias list, which is reloaded when its file changes, and the beep switch; note spelling also
 * depends on SongKeySig and the tension map.
 */
#include "chords/chord_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/chord_aliases.h"
#include "core/note_names.h"
#include "core/tension_map.h"
#include "platform/beep.h"
#include "platform/paths.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Roots are numbered by spelling, not by pitch: 1 to 12 are naturals and flats, and sharps start
// at 13. Db is 2 and C# is 13 although they sound the same.
constexpr uint16_t kC = 1, kDb = 2, kD = 3, kE = 5, kF = 6, kGb = 7, kG = 8, kAb = 9, kB = 12, kCs = 13, kFs = 15;

std::string AliasFile() { return ProgramFolderPath() + "KVSHORTC.TXT"; }

// The alias file is removed and the list reloaded on both sides of a test, so each one starts with
// the built-in aliases and leaves no user entries behind. Deleting the file alone would not undo
// entries already loaded.
class ChordText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(AliasFile().c_str());
    LoadChordAliases();
    SuppressChordBeep = false;
    SongKeySig = 0;
  }
  void TearDown() override {
    std::remove(AliasFile().c_str());
    LoadChordAliases();
    SuppressChordBeep = false;
    SongKeySig = 0;
  }
  // Parses and reports the beeps it caused.
  static bool Parse(const std::string& text, uint16_t& a, uint16_t& b, uint32_t& beeps) {
    // The beep counter runs on across calls, so only the difference belongs to this parse.
    const uint32_t before = MessageBeepCount();
    const bool ok = ParseChordText(text, a, b);
    beeps = MessageBeepCount() - before;
    return ok;
  }
  static uint16_t First(const std::string& text) {
    uint16_t a = 0, b = 0;
    EXPECT_TRUE(ParseChordText(text, a, b)) << text;
    return a;
  }
};

// Several types can share one printed name, and text then reads back as the lowest of them. This
// gives the type to expect, or -1 when no type has the name.
int LowestTypeNamed(const std::string& name) {
  for (int t = 2; t < kChordTypeCount; ++t)
    if (name == ChordTypeNames[t]) return t;
  return -1;
}

TEST_F(ChordText, EveryChordTypePrintsAndReadsBackOnEveryRoot) {
  int named = 0;
  for (int t = 1; t < kChordTypeCount; ++t) {
    // Type numbers without a name print as a bare root and could not be read back, so they are
    // left out. Type 1, the major triad, is kept because a bare root is its proper text.
    if (t > 1 && std::string(ChordTypeNames[t]).empty()) continue;
    ++named;
    const int expectType = t == 1 ? 1 : LowestTypeNamed(ChordTypeNames[t]);
    for (uint8_t root = 1; root < kChordRootCount; ++root) {
      const uint16_t code = EncodeChord(static_cast<uint8_t>(t), root, 0);
      const std::string text = ChordToText(code);
      uint16_t a = 0, b = 0;
      // As the first chord of a cell, and as the second one (matched exactly).
      ASSERT_TRUE(ParseChordText(text, a, b)) << text;
      EXPECT_EQ(ChordType(a), expectType) << text;
      EXPECT_EQ(ChordRoot(a), root) << text;
      EXPECT_EQ(b, 0);
      ASSERT_TRUE(ParseChordText("," + text, a, b)) << text;
      EXPECT_EQ(a, 0);
      EXPECT_EQ(ChordType(b), expectType) << text;
      EXPECT_EQ(ChordToText(b), text);
    }
  }
  EXPECT_EQ(named, 137);  // 136 named types and the major triad
}

// The bass is stored as an interval above the root, not as a note. Interval 0 means the root
// itself, so it prints without a slash, and C/C comes back as plain C.
TEST_F(ChordText, SlashChordsKeepTheirBassOverEveryRootAndInterval) {
  for (uint8_t root = 1; root < kChordRootCount; ++root)
    for (uint8_t interval = 0; interval < 12; ++interval) {
      const uint16_t code = EncodeChord(19, root, interval);
      const std::string text = ChordToText(code);
      EXPECT_EQ(text.find('/') != std::string::npos, interval > 0) << text;
      EXPECT_EQ(First(text), code) << text;
    }
  struct {
    const char* text;
    uint16_t code;
    const char* printed;
  } cases[] = {
      {"C/E", 329, "C/E"},          {"C/e", 329, "C/E"},
      {"C/C", 257, "C"},            {"Db/B", EncodeChord(1, kDb, 10), "Db/B"},
      {"D/Db", EncodeChord(1, kD, 11), "D/C#"}, {"Am7/G", EncodeChord(19, 10, 10), "Am7/G"},
      {"F/a", EncodeChord(1, kF, 4), "F/A"},  {"C/G3", EncodeChord(1, kC, 8), "C/Ab"},
      {"C/", 257, "C"},
  };
  // Printing does not always repeat the typed spelling, since only the interval is kept. In C/G3
  // the 3 reads as a sharp, giving G#, 8 semitones above C, which prints as Ab.
  for (const auto& c : cases) {
    EXPECT_EQ(First(c.text), c.code) << c.text;
    EXPECT_EQ(ChordToText(c.code), c.printed) << c.text;
  }
}

TEST_F(ChordText, TypedFormsReadAsTheirChords) {
  struct {
    const char* text;
    uint16_t first, second;
  } cases[] = {
      {"", 0, 0},
      {" ", 0, 0},
      {"C", 257, 0},
      {"c", 257, 0},
      {"Cm7", EncodeChord(19, kC, 0), 0},
      {"CM7", EncodeChord(19, kC, 0), 0},
      {"Cmin7", EncodeChord(19, kC, 0), 0},
      {"CMIN7", EncodeChord(19, kC, 0), 0},
      {"C-7", EncodeChord(19, kC, 0), 0},
      {"C7-9", EncodeChord(76, kC, 0), 0},
      {"C13", EncodeChord(65, kC, 0), 0},
      {"Cb7", EncodeChord(64, kB, 0), 0},
      {"Fb", EncodeChord(1, kE, 0), 0},
      {"B#m", EncodeChord(16, kC, 0), 0},
      {"E#7", EncodeChord(64, kF, 0), 0},
      {"c#m7", EncodeChord(19, kCs, 0), 0},
      {"C3m7", EncodeChord(19, kCs, 0), 0},
      {"DF", EncodeChord(76, kD, 0), 0},
      {"CMaj7", EncodeChord(6, kC, 0), 0},
      {"Cmaj7", EncodeChord(6, kC, 0), 0},
      {",G7", 0, EncodeChord(64, kG, 0)},
      {"C,Gmaj7", 257, EncodeChord(6, kG, 0)},
      {"C,G", 257, EncodeChord(1, kG, 0)},
      {"C,", 257, 0},
      {"Am,D7/F#", EncodeChord(16, 10, 0), EncodeChord(64, kD, 4)},
      {"C,Gmaj7lyd", 257, EncodeChord(28, kG, 0)},
      {"CLyd", EncodeChord(27, kC, 0), 0},
      {"Clyd", EncodeChord(27, kC, 0), 0},
      {"CMaj9(no 3)", EncodeChord(11, kC, 0), 0},
      {"C13#11", EncodeChord(68, kC, 0), 0},
      {"Gb13sus#5#9#11", EncodeChord(174, kGb, 0), 0},
      {" m7", 0, 0},
  };
  // The outputs start at 1, so a case expecting 0 passes only if the parser really writes it. An
  // accidental right after the letter belongs to the root: Cb7 is a B7 and E#7 an F7.
  for (const auto& c : cases) {
    uint16_t a = 1, b = 1;
    uint32_t beeps = 0;
    EXPECT_TRUE(Parse(c.text, a, b, beeps)) << c.text;
    EXPECT_EQ(a, c.first) << c.text;
    EXPECT_EQ(b, c.second) << c.text;
    EXPECT_EQ(beeps, 0u) << c.text;
  }
}

TEST_F(ChordText, BuiltInAndFileAliasesReplaceSuffixes) {
  struct {
    const char* text;
    uint8_t type;
  } builtIn[] = {
      {"Csus2", 15}, {"Cadd2", 15}, {"Cm+", 24},    {"Cdim7", 33}, {"C7aug", 56}, {"Csus4", 184},
      {"CSUS4", 184}, {"C11", 134}, {"C9sus4", 134}, {"C13sus4", 129}, {"Cadd9", 15}, {"C7sus4", 128},
      {"Cs", 128},   {"Ch", 32},    {"Cd", 33},     {"CJ", 6},     {"Cf", 76},    {"Cm7+", 25},
      {"Cl", 113},   {"Cu", 59},    {"C7u", 60},    {"Co", 33},
  };
  // Aliases change only the suffix, so the type differs from case to case while the root must stay
  // C.
  for (const auto& c : builtIn) {
    const uint16_t code = First(c.text);
    EXPECT_EQ(ChordType(code), c.type) << c.text;
    EXPECT_EQ(ChordRoot(code), kC) << c.text;
  }

  // The user's file adds entries after the built-in ones; replacements chain.
  test::WriteFileBytes(AliasFile(), "q@yy\r\nyy@7\r\nmaj7+@Maj7#5\r\n@dim\r\n");
  // The new file has no effect until the list is loaded again. Cq then becomes Cyy by the first
  // line and C7 by the second, which is type 64.
  LoadChordAliases();
  EXPECT_EQ(ChordType(First("Cq")), 64);
  EXPECT_EQ(ChordType(First("Cyy")), 64);
  EXPECT_EQ(ChordType(First("Cmaj7+")), 13);
  // An entry with an empty typed form never turns a plain triad into another chord.
  EXPECT_EQ(First("C"), 257);
}

// One bad part refuses the whole text, so C,GM7 yields no first chord either. The second chord
// must match a type name exactly: CM7 and CJ are accepted as first chords, but GM7 and GJ after a
// comma are not.
TEST_F(ChordText, InvalidTextIsRefusedWithOneBeepPerBadPart) {
  struct {
    const char* text;
    uint32_t beeps;
  } cases[] = {
      {"H7", 1},        {"Cxyz", 1},     {"C7#53", 1},    {"C73", 1},     {"C,GM7", 1},
      {"C,Cb7", 1},     {"C,/E", 1},     {"C/H", 1},      {"C,GJ", 1},    {"H,X", 2},
      {"C7,,", 1},      {"\xC3\xA9", 1}, {"Cm7\t", 1},    {"/E", 1},      {"C,Gl", 1},
      {"NC", 1},        {"C#b", 1},      {"Cm7/E/G", 1},
  };
  for (const auto& c : cases) {
    // Starting at 9 shows that a refusal sets both outputs to 0 instead of leaving them alone.
    uint16_t a = 9, b = 9;
    uint32_t beeps = 0;
    EXPECT_FALSE(Parse(c.text, a, b, beeps)) << c.text;
    EXPECT_EQ(a, 0) << c.text;
    EXPECT_EQ(b, 0) << c.text;
    EXPECT_EQ(beeps, c.beeps) << c.text;
  }
  // The switch silences the beep only; the text is still refused.
  SuppressChordBeep = true;
  uint16_t a = 0, b = 0;
  uint32_t beeps = 0;
  EXPECT_FALSE(Parse("H7", a, b, beeps));
  EXPECT_EQ(beeps, 0u);
}

TEST_F(ChordText, AnyTextGivesValidCodesOrIsRefused) {
  const std::string alphabet = "ABCDEFGHabcdefgmijlsu#3-+/,() 1579\xE9";
  // The fixed seed gives the same 20000 texts on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  int accepted = 0;
  SuppressChordBeep = true;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int len = static_cast<int>(rng() % 20);
    for (int i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
    uint16_t a = 0, b = 0;
    if (!ParseChordText(text, a, b)) {
      EXPECT_EQ(a | b, 0) << text;
      continue;
    }
    ++accepted;
    for (uint16_t code : {a, b}) {
      const uint8_t type = ChordType(code);
      EXPECT_TRUE(type <= 1 || !std::string(ChordTypeNames[type]).empty()) << text;
      // The largest low byte is 11 * 18 + 17 = 215: bass interval 11 over root 17.
      EXPECT_LE(code & 0xFF, 215) << text;
      if (ChordRoot(code) > 0) {
        // Only the type is compared after printing and reading back, because the bass can be lost
        // when a long text is cut.
        EXPECT_EQ(ChordType(First(ChordToText(code))), ChordType(code)) << text;
      }
    }
  }
  // Guards against a parser that refuses nearly everything, which would leave the checks above
  // almost unused.
  EXPECT_GT(accepted, 100);
}

TEST_F(ChordText, PrintingCutsLongTextsAndNamesUnknownTypesByRootAlone) {
  EXPECT_EQ(ChordToText(0), " ");
  EXPECT_EQ(ChordToText(EncodeChord(30, kC, 0)), "C");
  EXPECT_EQ(ChordToText(EncodeChord(110, kD, 0)), ChordToText(EncodeChord(112, kD, 0)));
  // The full text ends in /Eb and has 17 characters; printing stops at 16, which drops the final
  // b.
  EXPECT_EQ(ChordToText(EncodeChord(145, kDb, 2)), "Db7susb9#11b13/E");  // "/Eb" cut
  // The counter is wider than a code on purpose: a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would never end.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) ASSERT_LE(ChordToText(static_cast<uint16_t>(code)).size(), 16u);
  EXPECT_EQ(EncodeChord(1, kC, 12), 257);  // a bass interval of 12 or more counts as none
  // Root 19 is out of range and becomes C. Added in unchecked, it would read as 1 * 18 + 1, a C
  // with bass interval 1.
  EXPECT_EQ(EncodeChord(1, 19, 0), EncodeChord(1, kC, 0));
}

// The bass interval is carried over unchanged, so moving the root moves the bass with it: C/E up
// one semitone is Db/F. Whole octaves leave the chord alone, and the key decides the spelling of
// the new root.
TEST(ChordTranspose, ExamplesKeepTypeAndBass) {
  const uint16_t c7 = EncodeChord(64, kC, 0);
  struct {
    uint16_t code;
    int semis, key;
    const char* text;
  } cases[] = {
      {c7, 1, 0, "Db7"},
      {c7, 2, 0, "D7"},
      {c7, -12, 3, "C7"},
      {c7, 24, -4, "C7"},
      {c7, 0, 0, "C7"},
      {EncodeChord(1, kC, 4), 1, 0, "Db/F"},
      {EncodeChord(1, kC, 4), 2, 0, "D/F#"},
      {EncodeChord(64, 11, 0), 2, -2, "C7"},
      {EncodeChord(16, kFs, 0), 1, 2, "Gm"},
      {EncodeChord(1, kAb, 0), 6, 0, "D"},
      {EncodeChord(64, 4, 0), 4, 0, "G7"},
      {EncodeChord(19, kCs, 0), -1, 7, "Cm7"},
      {EncodeChord(1, kG, 0), -13, 0, "F#"},
      {EncodeChord(1, kFs, 0), 5, 0, "B"},
  };
  for (const auto& c : cases) EXPECT_EQ(ChordToText(TransposeChord(c.code, c.semis, c.key)), c.text) << c.text;
  // Code 0 means no chord and must stay 0 rather than gain a root.
  EXPECT_EQ(TransposeChord(0, 5, 0), 0);
}

TEST(ChordTranspose, EveryRootMovesByThePitchAndTakesTheNewKeysAccidentals) {
  auto isFlatOrNatural = [](uint8_t r) { return r >= 1 && r <= 12; };
  auto isSharpOrNatural = [](uint8_t r) { return r == 1 || r == 3 || r == 5 || r == 6 || r == 8 || r == 10 || r == 12 || r >= 13; };
  for (int key = -7; key <= 7; ++key)
    for (int semis = -11; semis <= 11; ++semis)
      for (uint8_t root = 1; root < kChordRootCount; ++root)
        for (uint8_t bass : {0, 7}) {
          const uint16_t code = EncodeChord(70, root, bass);
          const uint16_t moved = TransposeChord(code, semis, key);
          EXPECT_EQ(ChordType(moved), 70);
          EXPECT_EQ(ChordBassInterval(moved), bass);
          // The remainder is taken twice because C++ keeps the sign: C moved by -11 gives -11,
          // then 1 after adding 12.
          EXPECT_EQ(RootPitchClasses[ChordRoot(moved)], ((RootPitchClasses[root] + semis) % 12 + 12) % 12);
          const int newKey = TransposeKeySignature(semis, key);
          // With no movement the root keeps the spelling it had, whatever the key, so only the
          // type, bass and pitch checks above apply.
          if (semis == 0) continue;
          // Negative keys must spell with flats and key 5 with sharps. The keys from 0 to 4 are
          // not held to either spelling here.
          if (newKey < 0) {
            EXPECT_TRUE(isFlatOrNatural(ChordRoot(moved))) << key << " " << semis;
          }
          if (newKey == 5) {
            EXPECT_TRUE(isSharpOrNatural(ChordRoot(moved))) << key << " " << semis;
          }
        }
}

TEST(ChordTranspose, KeySignaturesFollowTheTonic) {
  // New keys stay within -6 to 5, so six semitones above C is Gb with six flats, not F# with six
  // sharps.
  const int fromC[12] = {0, -5, 2, -3, 4, -1, -6, 1, -4, 3, -2, 5};
  for (int s = 0; s < 12; ++s) {
    EXPECT_EQ(TransposeKeySignature(s, 0), fromC[s]) << s;
    EXPECT_EQ(TransposeKeySignature(s - 12, 0), fromC[s]) << s;
  }
  EXPECT_EQ(TransposeKeySignature(6, 0), -6);
  EXPECT_EQ(TransposeKeySignature(1, 0), -5);
  // The same range applies without any movement, so a key outside it is respelled even when
  // transposed by 0.
  EXPECT_EQ(TransposeKeySignature(0, 6), -6);  // F# major reads as Gb
  EXPECT_EQ(TransposeKeySignature(0, -7), 5);  // Cb major reads as B
  EXPECT_EQ(TransposeKeySignature(1, 7), 2);
  EXPECT_EQ(KeyTonicRoot(-7), kB);
  EXPECT_EQ(KeyTonicRoot(6), kFs);
  EXPECT_EQ(KeyTonicRoot(100), kCs);  // out-of-range stored keys are held to -7..7
}

TEST(ChordAccidental, NotesUnderChords) {
  ASSERT_TRUE(AllocTensionMap());
  // Each chord type has its own row, and these entries mark an altered fifth or eleventh. They
  // decide the spelling ahead of the key: note 66 over C is flat with type 88 even in key 0, and
  // sharp with type 67 even in key -6.
  TensionMap[88 * kTensionMapRowBytes + tcFifth] = kTensionFlat;   // 7b5
  TensionMap[99 * kTensionMapRowBytes + tcFifth] = kTensionSharp;  // 7#5
  TensionMap[67 * kTensionMapRowBytes + tcEleventh] = kTensionSharp;  // 7#11
  const uint16_t c7 = EncodeChord(64, kC, 0);
  struct {
    int note;
    uint16_t code;
    int key;
    int expect;
  } cases[] = {
      {61, c7, 0, -1},  {61, c7, 4, 1},   {66, c7, 0, 1},   {66, c7, -5, -1}, {66, c7, -4, 1},
      {66, EncodeChord(88, kC, 0), 0, -1}, {66, EncodeChord(67, kC, 0), -6, 1},
      {68, c7, 0, -1},  {68, c7, 3, 1},   {68, EncodeChord(99, kC, 0), -7, 1},
      {63, c7, 7, -1},  {70, c7, 7, -1},  {60, c7, 0, 0},   {64, c7, 0, 0},   {61, 0, 0, 0},
      {66, EncodeChord(1, kFs, 0), 0, 1}, {66, EncodeChord(1, kGb, 0), 0, -1},
      {61, EncodeChord(1, kB, 0), 0, 1},  {61, EncodeChord(1, kB, 0), -4, -1},
      {70, EncodeChord(1, kB, 0), 0, 1},  {73, EncodeChord(1, kD, 0), 0, 1},
      {68, EncodeChord(1, kE, 0), -3, 1},
  };
  // The result is -1 for a flat, 1 for a sharp and 0 for a natural or when there is no chord. With
  // a plain C7, note 61 turns from flat to sharp as the key goes from 0 to 4.
  for (const auto& c : cases) {
    SongKeySig = static_cast<int8_t>(c.key);
    EXPECT_EQ(ChordAccidentalOfNote(c.note, c.code), c.expect) << c.note << " " << ChordToText(c.code) << " " << c.key;
  }
  SongKeySig = 0;
  // The map outlives this test, so the three entries are set back to 0 to keep them from affecting
  // other spellings.
  TensionMap[88 * kTensionMapRowBytes + tcFifth] = 0;
  TensionMap[99 * kTensionMapRowBytes + tcFifth] = 0;
  TensionMap[67 * kTensionMapRowBytes + tcEleventh] = 0;
}

// Only the first separator splits the text, so later ones stay in the second half. Without a
// separator the whole text counts as the part before it and the part after is empty.
TEST(ChordTextHelpers, BeforeAndAfterTheFirstCharacter) {
  EXPECT_EQ(TextBeforeChar('@', "a@b@c"), "a");
  EXPECT_EQ(TextBeforeChar('@', "abc"), "abc");
  EXPECT_EQ(TextBeforeChar('@', "@bc"), "");
  EXPECT_EQ(TextAfterChar('@', "a@b@c"), "b@c");
  EXPECT_EQ(TextAfterChar('@', "abc"), "");
  EXPECT_EQ(TextAfterChar('@', "abc@"), "");
}

}  // namespace
}  // namespace vx
