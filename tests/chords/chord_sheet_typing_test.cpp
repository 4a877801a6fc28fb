// Typing on the chord sheet without a window: which keys start and extend
// the text, how a cell entry is written into the beats, the repeat command
// with its undo, and boxed section texts in the current track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chords/chord_sheet_typing.h"
#include "chords/chord_undo_copies.h"
#include "core/dialog_globals.h"
#include "core/note_names.h"
#include "editing/undo_history.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/text_pool.h"
#include "tests/chords/chord_song_fixture.h"

namespace vx {
namespace {

// Gives the code of the first chord in the text and drops the second. Tests compare slots with the
// parser's own result, so they need no literal codes.
uint16_t Code(const std::string& text) {
  uint16_t a = 0, b = 0;
  EXPECT_TRUE(ParseChordText(text, a, b)) << text;
  return a;
}

// The text a run of keys types, starting from not typing; each key is a
// code and whether Shift is held.
std::string Typed(const std::vector<std::pair<int32_t, bool>>& keys, bool* typingOut = nullptr) {
  bool typing = false, boxed = false;
  std::string text;
  for (const auto& [key, shift] : keys) TypeChordSheetKey(key, shift, typing, text, boxed);
  if (typingOut) *typingOut = typing;
  return text;
}

TEST(ChordSheetKeys, WhatKeysType) {
  // Codes 97, 104 and 107 are the characters a, h and k, which is why keypad 1 can start a chord
  // and keypad plus a repeat, while keypad 8 starts nothing. Once typing has begun, keypad plus
  // gives a plus sign instead.
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, bool>> keys;
    std::string text;
    bool typing;
  } const cases[] = {
      {"C m 7: letters after the first are lower case", {{'C', false}, {'M', false}, {'7', false}}, "Cm7", true},
      {"Shift keeps a capital", {{'C', false}, {'M', true}, {'A', true}, {'J', true}}, "CMAJ", true},
      {"a comma starts typing with a space in front", {{SheetKey::Comma, false}, {'G', false}, {'7', false}}, " ,g7",
       true},
      {"Shift+6 starts typing and types a push", {{'6', true}, {'C', false}, {'7', false}}, "^c7", true},
      {"Shift+3 types a sharp", {{'F', false}, {'3', true}, {'M', false}}, "F#m", true},
      {"periods and instrument letters", {{'C', false}, {SheetKey::Period, false}, {SheetKey::Period, false},
        {'B', false}, {'S', false}}, "C..bs", true},
      {"append-only keys do nothing before typing", {{'M', false}, {'7', false}, {SheetKey::Period, false}}, "", false},
      {"K starts a repeat command", {{'K', false}, {'4', false}}, "K4", true},
      {"backslash and bar start a section text", {{SheetKey::Backslash, true}, {'V', false}}, "|v", true},
      // Key codes 96..123 the translation leaves alone act as those characters.
      {"keypad digits type the letters of their codes", {{'C', false}, {96 + 8, false}, {96, false}}, "Ch`", true},
      {"keypad 1 before typing starts a chord A", {{96 + 1, false}, {'7', false}}, "a7", true},
      {"keypad 8 before typing starts nothing", {{96 + 8, false}}, "", false},
      {"keypad plus before typing starts a repeat", {{SheetKey::PadPlus, false}, {'4', false}}, "k4", true},
      {"keypad minus before typing starts nothing", {{SheetKey::PadMinus, false}}, "", false},
      {"keypad star, point and slash", {{'C', false}, {106, false}, {110, false}, {111, false}}, "Cjno", true},
      {"F1 and F12 type p and {", {{'C', false}, {112, false}, {123, false}}, "Cp{", true},
      {"keypad plus and the = key type a plus", {{'C', false}, {SheetKey::PadPlus, false}, {SheetKey::Plus, false}},
       "C++", true},
  };
  for (const Case& c : cases) {
    bool typing = false;
    EXPECT_EQ(Typed(c.keys, &typing), c.text) << c.what;
    EXPECT_EQ(typing, c.typing) << c.what;
  }
  bool typing = true, boxed = false;
  std::string text(49, 'x');
  EXPECT_TRUE(TypeChordSheetKey('C', true, typing, text, boxed));
  // The key past the limit still returns true, though its character is dropped.
  EXPECT_TRUE(TypeChordSheetKey('C', true, typing, text, boxed));
  EXPECT_EQ(text.size(), 50u) << "the text stops at 50 characters";
}

TEST(ChordSheetKeys, PartsCarryPushesRestsAndFlags) {
  TChordEntryPart a, b;
  // The comma parts the two chords. In each, leading ^ signs count into Push and the periods after
  // the chord into Rest; letters after those set flags, here the first and the fifth.
  SplitChordEntry("^^C7..bs,G.x", a, b);
  EXPECT_EQ(a.Push, 2);
  EXPECT_EQ(a.Rest, 2);
  EXPECT_EQ(a.Chord, "C7");
  const uint8_t flags[5] = {1, 0, 0, 0, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Flags[i], flags[i]) << i;
  EXPECT_EQ(b.Chord, "G");
  EXPECT_EQ(b.Rest, 1);
  // The same two parts are filled again, so the split has to replace what the last entry left. A
  // single space stands for a beat without a chord.
  SplitChordEntry(" ,G7", a, b);
  EXPECT_EQ(a.Chord, " ");
  EXPECT_EQ(b.Chord, "G7");
}

class ChordSheetEntry : public test::ChordSongTest {
 protected:
  void SetUp() override {
    ChordSongTest::SetUp();
    SongKeySig = 0;
  }
  void AddMeter(uint16_t bar, uint8_t num, uint8_t den) {
    const int32_t time = MeasureToTick(bar);
    MeterRec* m = AllocMeterRec();
    ASSERT_NE(m, nullptr);
    m->Measure = bar;
    m->Time = time;
    m->Numerator = num;
    m->Denominator = den;
    m->last = MeterTail;
    MeterTail->next = m;
    MeterTail = m;
  }
};

TEST_F(ChordSheetEntry, EntriesFillTheTwoBeatsOfTheGroup) {
  ASSERT_TRUE(WriteChordEntry("cm7", 0, 0));
  EXPECT_EQ(SongChords[0], Code("Cm7"));
  EXPECT_EQ(SongChords[1], 0);
  // Tick 240 is slot 2 at 120 ticks a slot. The blank before the comma leaves slot 2 empty, and G7
  // goes to the group's second beat, slot 3.
  ASSERT_TRUE(WriteChordEntry(" ,G7", 240, 0));
  EXPECT_EQ(SongChords[2], 0);
  EXPECT_EQ(SongChords[3], Code("G7"));
  EXPECT_EQ(LastChordSlot, 3);

  ASSERT_TRUE(WriteChordEntry("^C7..bs", 480, 0));
  EXPECT_EQ(SongChords[4], Code("C7"));
  EXPECT_EQ(ChordMarks[4][cmPush], 1);
  EXPECT_EQ(ChordMarks[4][cmRest], 2);
  EXPECT_EQ(ChordExceptions[4][0], 1);
  EXPECT_EQ(ChordExceptions[4][4], 1);
  EXPECT_EQ(ChordExceptions[4][1], 0);

  SongChords[7] = Code("F");
  EXPECT_FALSE(WriteChordEntry("Xq9", 720, 0)) << "an invalid text writes nothing";
  EXPECT_EQ(SongChords[7], Code("F"));
  ASSERT_TRUE(WriteChordEntry("", 720, 0)) << "an empty entry clears the group";
  EXPECT_EQ(SongChords[7], 0);
  // Slots 5 to 7 are empty again, so the last used slot falls back to 4, the C7.
  EXPECT_EQ(LastChordSlot, 4);
}

TEST_F(ChordSheetEntry, TheLastBeatOfAnOddBarLeavesTheNextBarAlone) {
  AddMeter(2, 3, 4);  // bar 2: slots 4, 5, 6; bar 3 starts at slot 7
  SongChords[7] = Code("A");
  // Tick 720 is slot 6, the bar's third beat, and its group has no second beat in this bar. One
  // chord must therefore leave slot 7 as it is; only a second typed chord goes there.
  ASSERT_TRUE(WriteChordEntry("F", 480 + 240, 0));
  EXPECT_EQ(SongChords[6], Code("F"));
  EXPECT_EQ(SongChords[7], Code("A")) << "F alone";
  ASSERT_TRUE(WriteChordEntry("F,G", 480 + 240, 0));
  EXPECT_EQ(SongChords[7], Code("G")) << "F and G";
}

TEST_F(ChordSheetEntry, ChordsTypedOverAVisualTranspositionAreStoredUntransposed) {
  // The typed D is read as the chord shown two semitones up, so C is stored.
  ASSERT_TRUE(WriteChordEntry("D", 0, 2));
  EXPECT_EQ(SongChords[0], Code("C"));
  ASSERT_TRUE(WriteChordEntry("D", 240, 12));
  EXPECT_EQ(SongChords[2], Code("D")) << "a whole octave changes nothing";
}

class ChordSheetRepeat : public test::ChordSongTest {
 protected:
  void SetUp() override {
    ChordSongTest::SetUp();
    // Parts left registered are cleared before the chord part is installed, so each test starts
    // with just that one.
    ClearUndoSongParts();
    UndoHooks = TUndoHooks{};
    CreateUndoHistory();
    InstallChordUndoPart();
    BarNumberOffset = 0;
    // The first slot of each of these bars names its bar: bar 9 has 0x1309 in slot 32. A copied
    // bar can thus be traced to its source.
    for (int32_t bar = 1; bar <= 12; ++bar) Fill((bar - 1) * 4, static_cast<uint16_t>(0x1300 + bar));
    PartMarkers[4] = 1;  // bar 5
    UpdateLastChordSlot();
    UpdateLastPartMarkerBar(100);
  }
  void TearDown() override {
    // The history goes first, while the parts and their Free callbacks are still registered.
    DestroyUndoHistory();
    ClearUndoSongParts();
    BarNumberOffset = 0;
    ChordSongTest::TearDown();
  }
  static uint16_t BarChord(int32_t bar) { return SongChords[(bar - 1) * 4]; }
};

TEST_F(ChordSheetRepeat, CopiesBarsToTheCursorAsOneUndoLevel) {
  // Without a source bar the copy starts as many bars back as it is long: 9 - 4 = 5. On bar 3 that
  // would be -1, so it starts at bar 1. There source and target overlap: bars 3 and 4 must be read
  // before they are overwritten, or bar 5 would get bar 1 again.
  struct Case {
    const char* what;
    std::string text;
    int32_t cursorBar;
    int32_t bars;
    int32_t firstSource;
  } const cases[] = {
      {"K4 on bar 9 copies bars 5-8", "K4", 9, 4, 5},
      {"K4,1 copies bars 1-4", "k4,1", 9, 4, 1},
      {"K alone repeats the previous 8 bars", "K", 9, 8, 1},
      {"K4 on bar 3 copies bars 1-4 over 3-6", "K4", 3, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint16_t> before;
    for (int32_t b = 1; b <= 20; ++b) before.push_back(BarChord(b));
    int32_t copied = 0;
    ASSERT_EQ(RunChordRepeatCommand(c.text, Bar(c.cursorBar), copied), TRepeatResult::Ran);
    EXPECT_EQ(copied, c.bars);
    for (int32_t i = 0; i < c.bars; ++i) EXPECT_EQ(BarChord(c.cursorBar + i), before[c.firstSource + i - 1]) << i;
    // A marker keeps its distance from the start of the copy: with source 1 and cursor 9, bar 5
    // goes to bar 13, index 12. Sources without bar 5 skip the check.
    if (c.firstSource <= 5 && 5 < c.firstSource + c.bars)
      EXPECT_EQ(PartMarkers[c.cursorBar + 5 - c.firstSource - 1], 1) << "the part marker goes along";
    // One undo must restore the whole copy, and it also hands the next case the same song.
    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
    for (int32_t b = 1; b <= 20; ++b) EXPECT_EQ(BarChord(b), before[b - 1]) << "undo brings back bar " << b;
  }
}

TEST_F(ChordSheetRepeat, LeadInBarsCountInTheSourceBarAndARefusedLevelChangesNothing) {
  BarNumberOffset = -1;  // one lead-in bar: shown bar 1 is bar 2
  int32_t copied = 0;
  // The cursor is given as a tick and needs no offset; only the typed source bar 1 is turned into
  // bar 2.
  ASSERT_EQ(RunChordRepeatCommand("K2,1", Bar(10), copied), TRepeatResult::Ran);
  EXPECT_EQ(BarChord(10), 0x1302);
  EXPECT_EQ(BarChord(11), 0x1303);

  // A part whose Save fails makes the history refuse the level. The other callbacks do nothing but
  // are set, so they can be called. It stays registered until TearDown, so the copy that must
  // succeed comes before it.
  TUndoSongPart failing;
  failing.Save = [](uint8_t, uint8_t) { return false; };
  failing.Restore = [](uint8_t) {};
  failing.Free = [](uint8_t) {};
  failing.Move = [](uint8_t, uint8_t) {};
  RegisterUndoSongPart(failing);
  const uint16_t kept = BarChord(7);
  EXPECT_EQ(RunChordRepeatCommand("K2", Bar(7), copied), TRepeatResult::Refused);
  EXPECT_EQ(BarChord(7), kept);
  EXPECT_EQ(RunChordRepeatCommand("Cm7", Bar(7), copied), TRepeatResult::NotRepeat);
}

class BoxedSectionTexts : public test::ChordSongTest {
 protected:
  void SetUp() override {
    ChordSongTest::SetUp();
    ASSERT_TRUE(InitTextPool());
    for (int t = 1; t <= kSongTrackCount; ++t) FreeTrackEvents(t);
    Song.TrackVars->TrackType[3] = 1;
    Song.TrackVars->TrackType[4] = 2;
  }
  void TearDown() override {
    // Events go before the pool, since text events refer to pool entries through Dur.
    for (int t = 1; t <= kSongTrackCount; ++t) FreeTrackEvents(t);
    ClearTextPool();
    ChordSongTest::TearDown();
  }
  static std::vector<std::string> Texts(int track) {
    std::vector<std::string> out;
    // The walk stops at the tail by comparing pointers, so it does not rely on what the tail's
    // next holds.
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      if (e->EventType == 127) out.push_back(std::to_string(e->TimeStamp) + ":" + GetDisplayPoolText(e->Dur));
    return out;
  }
};

TEST_F(BoxedSectionTexts, ATextReplacesTheOneThereAndAnEmptyOneDeletesIt) {
  // The note makes the count below tell: one note and one text give 2, where a second text beside
  // the first would give 3.
  InsertEvent(3, 0x90, 60, 100, 0, 10, false);
  EXPECT_EQ(WriteBoxedSectionText("Verse", 480, 3), TBoxedTextResult::Inserted);
  EXPECT_EQ(WriteBoxedSectionText("Chorus", 480, 3), TBoxedTextResult::Inserted);
  EXPECT_EQ(Texts(3), (std::vector<std::string>{"480:Chorus"}));
  EXPECT_EQ(Song.TrackVars->EventCount[3], 2);
  EXPECT_EQ(WriteBoxedSectionText("", 480, 3), TBoxedTextResult::Deleted);
  EXPECT_TRUE(Texts(3).empty());
  EXPECT_EQ(WriteBoxedSectionText("", 480, 3), TBoxedTextResult::NothingToDelete);
  EXPECT_EQ(WriteBoxedSectionText("Verse", 0, 4), TBoxedTextResult::AudioTrack);
  EXPECT_TRUE(Texts(4).empty());
}

}  // namespace
}  // namespace vx
