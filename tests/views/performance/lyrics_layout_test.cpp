// The lyrics window's logic on real event lists: the highlight time of a
// syllable, hyphens and break marks, chord items and their gaps, chord rows,
// the highlight choice, scrolling, clicks, and the clipboard text.
#include "views/performance/lyrics_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/song_chords.h"
#include "song/text_pool.h"
#include "tests/song/event_list_fixture.h"
#include "views/performance/lyrics_text.h"

namespace vx {
namespace {

class LyricsLayoutTest : public test::EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    ClearSongChordArrays();
    for (int s = 1; s <= kSongTrackCount; ++s) Song.TrackVars->TrackType[s] = 1;
    layout.TrackNumber = 1;
    // Every character is 10 pixels wide; the font is 30 pixels high.
    layout.Env.TextWidth = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 10; };
    layout.Env.FontHeight = 30;
    layout.Env.Ppq = 120;
    layout.Env.SongEnd = 120 * 64;
    layout.WClient = 1000;
    layout.HClient = 50 + 30 * 6;  // six rows
  }
  void TearDown() override {
    ClearSongChordArrays();
    EventListTest::TearDown();
  }
  static EvPntr Note(int slot, int32_t tick, uint8_t pitch = 60) {
    return InsertEvent(slot, 0x90, pitch, 100, tick, 100, false);
  }
  static EvPntr Lyric(int slot, int32_t tick, const char* text) {
    std::string s = text;
    EvPntr e = InsertEvent(slot, kTextEventType, 0, 0, tick, 0, false);
    e->Dur = AddPoolText(s);
    return e;
  }
  static void Chord(int32_t beat, const char* text) {
    uint16_t a = 0, b = 0;
    ASSERT_TRUE(ParseChordText(text, a, b)) << text;
    SongChords[beat] = a;
    UpdateLastChordSlot();
  }
  // The shown words of a line, joined with "|" between items.
  std::string LineText(int line) {
    std::string out;
    for (int k = layout.FirstLyricInLine[line]; k <= layout.LastLyricInLine[line]; ++k) {
      const TLyricRec& it = layout.LyricArray[k];
      if (k > layout.FirstLyricInLine[line]) out += "|";
      out += it.Event ? LyricShownText(StripLyricText(LyricTextOf(it.Event)), k == layout.LastLyricInLine[line])
                      : it.ChordString;
    }
    return out;
  }
  TLyricsLayout layout;
};

TEST_F(LyricsLayoutTest, HighlightTimeTakesANoteOnWithinTheTolerance) {
  // A lyric after a note-on (back), before one (forward), between two
  // (the nearer wins), and with a controller between lyric and note.
  struct Case {
    int32_t ppq;
    int32_t noteBefore, lyric, noteAfter;  // -1: none
    bool controllerBetween;
    int32_t expected;
  } cases[] = {
      {120, 0, 10, -1, false, 0},     {120, 0, 20, -1, false, 20},   {120, 0, 14, -1, false, 0},
      {120, 0, 15, -1, false, 15},    {480, 0, 40, -1, false, 0},    {480, 0, 80, -1, false, 80},
      {480, 0, 59, -1, false, 0},     {480, 0, 60, -1, false, 60},   {120, -1, 100, 110, false, 110},
      {120, -1, 100, 115, false, 100}, {120, 90, 100, 105, false, 105}, {120, 95, 100, 105, false, 105},
      {120, 96, 100, 105, false, 96}, {120, 0, 10, -1, true, 0},     {120, -1, 100, 105, true, 105},
  };
  for (const Case& c : cases) {
    ResetEventLists();
    // An event inserted at a taken tick goes before the events there.
    if (c.noteBefore >= 0) Note(1, c.noteBefore);
    if (c.controllerBetween && c.noteAfter >= 0) InsertEvent(1, 0xB0, 7, 100, c.lyric, 0, false);
    EvPntr lyric = Lyric(1, c.lyric, "la");
    if (c.controllerBetween && c.noteBefore >= 0) InsertEvent(1, 0xB0, 7, 100, c.lyric, 0, false);
    if (c.noteAfter >= 0) Note(1, c.noteAfter);
    EXPECT_EQ(TimeOfLyricInTrack(1, lyric, c.ppq), c.expected)
        << "ppq " << c.ppq << " note " << c.noteBefore << " lyric " << c.lyric << " after " << c.noteAfter;
  }
}

TEST_F(LyricsLayoutTest, HyphensJoinBreakMarksEndLinesAndParagraphs) {
  Note(1, 0);
  Lyric(1, 0, "Hel-");
  Note(1, 120);
  Lyric(1, 120, "lo/");
  Note(1, 240);
  Lyric(1, 240, "@hidden");
  Lyric(1, 240, "there//");
  Note(1, 360);
  Lyric(1, 360, "you");
  layout.UpdateScreen(0);
  ASSERT_EQ(layout.LyricLines, 3);
  EXPECT_EQ(LineText(1), "Hel|lo");
  EXPECT_EQ(LineText(2), "there");
  EXPECT_EQ(LineText(3), "you");
  // "lo" follows "Hel" with no gap: the hyphen's and the blank's widths are taken back.
  const TLyricRec& hel = layout.LyricArray[1];
  const TLyricRec& lo = layout.LyricArray[2];
  EXPECT_EQ(hel.XPos, 5);
  EXPECT_EQ(lo.XPos, 5 + 30);
  EXPECT_TRUE(lo.EOL);
  EXPECT_FALSE(lo.EOP);
  EXPECT_TRUE(layout.LyricArray[3].EOP);
  EXPECT_FALSE(layout.LineHasEOP[1]);
  EXPECT_TRUE(layout.LineHasEOP[2]);
  // The paragraph end leaves an empty row: line 3 is painted on row 4.
  EXPECT_EQ(layout.RowOfLine(2), 2);
  EXPECT_EQ(layout.RowOfLine(3), 4);
  EXPECT_EQ(layout.ActualLyricLines, 2);
}

TEST_F(LyricsLayoutTest, ASyllableEndingALineKeepsItsHyphenAndWideLinesWrap) {
  layout.WClient = 5 + 10 * 12;  // "fulness" does not fit after "Wonder"
  Lyric(1, 0, "Wonder-");
  Lyric(1, 120, "fulness");
  Lyric(1, 240, "is");
  layout.UpdateScreen(0);
  ASSERT_GE(layout.LyricLines, 2);
  EXPECT_EQ(LineText(1), "Wonder-");
  EXPECT_EQ(LineText(2), "fulness|is");
}

TEST_F(LyricsLayoutTest, TaggedTextIsAnEmptyItemAndAtTextsAreNotShown) {
  Lyric(1, 0, "@title");
  EvPntr tagged = InsertEvent(1, kTextEventType, 0, 0, 120, 0, false);
  tagged->Dur = AddTaggedPoolText(1, 2, 3, "chorus");
  Lyric(1, 240, "word");
  layout.UpdateScreen(0);
  ASSERT_EQ(layout.LyricCounter, 2);
  EXPECT_EQ(layout.LyricArray[1].Event, tagged);
  EXPECT_EQ(LineText(1), "|word");
}

TEST_F(LyricsLayoutTest, ChordsStandInBracketsWithGapsOfOneToThreeBlanks) {
  layout.Env.ShowChords = true;
  // Bar 1 (beats 0-3): lyrics on beats 0 and 2, C7 on beat 1. The word after
  // the chord comes at distances of a quarter, and of more than half, one
  // and two beats.
  struct Case {
    int32_t wordTick;
    int32_t blanks;
  } cases[] = {{120 + 60, 0}, {120 + 61, 1}, {120 + 121, 2}, {120 + 241, 3}};
  for (const Case& c : cases) {
    ResetEventLists();
    ClearTextPool();
    ClearSongChordArrays();
    Chord(1, "C7");
    Lyric(1, 0, "one");
    Lyric(1, c.wordTick, "two");
    layout.UpdateScreen(0);
    ASSERT_EQ(layout.LyricCounter, 3) << c.wordTick;
    const TLyricRec& chord = layout.LyricArray[2];
    EXPECT_EQ(chord.ChordString, " [C7] ");
    EXPECT_EQ(chord.HighlightTime, 120);
    EXPECT_FALSE(chord.ChordMode);
    const TLyricRec& word = layout.LyricArray[3];
    EXPECT_EQ(word.XPos, chord.XPos + 60 + 10 * c.blanks) << c.wordTick;
  }
}

TEST_F(LyricsLayoutTest, ChordBoundariesOfRows) {
  layout.Env.DefaultBarsPerRow = 2;  // rows of two 4/4 bars: beats 0-7, 8-15, ...
  Chord(0, "C");
  Chord(3, "F");
  Chord(9, "G");
  struct Case {
    int32_t beat;
    bool starts, ends;
  } cases[] = {{0, true, false}, {3, false, true}, {9, true, true}, {8, true, false}, {12, false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(layout.ChordStartsItsRow(c.beat * 120), c.starts) << c.beat;
    EXPECT_EQ(layout.ChordEndsItsRow(c.beat * 120), c.ends) << c.beat;
  }
}

TEST_F(LyricsLayoutTest, BarsWithChordsButNoLyricsBecomeAChordRowWithCells) {
  layout.Env.ShowChords = true;
  layout.Env.DefaultBarsPerRow = 2;
  // Row 1 (bars 1-2) holds chords only; row 2 (bars 3-4) holds the words.
  Chord(0, "C");
  Chord(4, "F");
  Lyric(1, 8 * 120, "Sing/");
  Lyric(1, 10 * 120, "on");
  layout.UpdateScreen(0);
  ASSERT_GE(layout.LyricLines, 2);
  const TLyricRec& first = layout.LyricArray[layout.FirstLyricInLine[1]];
  EXPECT_TRUE(first.ChordMode);
  EXPECT_EQ(layout.LyricArray[layout.LastLyricInLine[1]].HighlightTime, 4 * 120);
  EXPECT_EQ(LineText(2), "Sing");
  const auto plan = layout.PaintPlan(0);
  int chords = 0, bars = 0;
  for (const TLyricDraw& d : plan) {
    chords += d.What == TLyricDraw::Chord;
    bars += d.What == TLyricDraw::BarLine;
  }
  EXPECT_EQ(chords, 2);
  EXPECT_EQ(bars, 3);
  EXPECT_EQ(layout.TotalBarsOfScreen, 2);
  EXPECT_EQ(layout.BarsOfScreen[1], 1);
  EXPECT_EQ(layout.BarsOfScreen[2], 2);
  EXPECT_EQ(layout.CurrentCell(0), 1);
  EXPECT_EQ(layout.CurrentCell(5 * 120), 2);
  EXPECT_EQ(layout.CurrentCell(9 * 120), 0);
  // A click in the second bar's third beat locates there.
  const TLyricRect cell = layout.BarRectsOfScreen[2];
  const int32_t x = cell.Left + 1 + (cell.Right - cell.Left) * 5 / 8;
  const int32_t tick = layout.ClickTarget(x, cell.Top + 1);
  EXPECT_EQ(tick / 120, 4 + 2);
  // A click on a word locates at its highlight time.
  const TLyricRec& sing = layout.LyricArray[layout.FirstLyricInLine[2]];
  EXPECT_EQ(layout.ClickTarget(sing.Rect.Left + 1, sing.Rect.Top + 1), 8 * 120);
}

TEST_F(LyricsLayoutTest, HighlightChoosesTheNearestLyricNotAfterNow) {
  Lyric(1, 0, "a");
  Lyric(1, 100, "/");
  Lyric(1, 100, "b");  // goes before the "/" at the same tick
  Lyric(1, 200, "c");
  layout.UpdateScreen(0);
  struct Case {
    int32_t now, item;
  } cases[] = {{0, 1}, {99, 1}, {100, 2}, {150, 2}, {250, 4}};
  for (const Case& c : cases) {
    int32_t line;
    EXPECT_EQ(layout.ChooseHighlight(c.now, line), c.item) << c.now;
  }
  ResetEventLists();
  Lyric(1, 500, "late");
  layout.UpdateScreen(0);
  int32_t line;
  EXPECT_EQ(layout.ChooseHighlight(0, line), 0);
}

TEST_F(LyricsLayoutTest, LineScrollingMovesOnWhenPlaybackNearsTheNextLine) {
  // Eight one-word lines a beat apart; six rows show.
  for (int i = 0; i < 8; ++i) Lyric(1, i * 120, ("w" + std::to_string(i) + "/").c_str());
  layout.UpdateScreen(0);
  ASSERT_EQ(layout.LyricLines, 6);
  EXPECT_EQ(layout.FirstLyricOfNextScreenTime, 6 * 120);
  EXPECT_EQ(layout.UpdateLocation(10, true), TLyricFollow::Highlight);
  // Closer to line 2's word than line 1's: one line scrolls away.
  EXPECT_EQ(layout.UpdateLocation(70, true), TLyricFollow::Repaint);
  EXPECT_EQ(LineText(1), "w1");
  EXPECT_EQ(LineText(6), "w6");
  EXPECT_EQ(layout.UpdateLocation(250, true), TLyricFollow::Repaint);
  EXPECT_EQ(LineText(1), "w2");
  EXPECT_EQ(LineText(6), "w7");
  // Jumping back before the screen lays it out anew.
  EXPECT_EQ(layout.UpdateLocation(0, true), TLyricFollow::Rebuild);
}

TEST_F(LyricsLayoutTest, PageScrollingKeepsTheLastLine) {
  layout.Env.ScrollByPage = true;
  for (int i = 0; i < 10; ++i) Lyric(1, i * 120, ("w" + std::to_string(i) + "/").c_str());
  layout.UpdateScreen(0);
  ASSERT_EQ(layout.LyricLines, 6);
  EXPECT_EQ(layout.FnLineBeforeScrollOccurs(), 5);
  // Before the middle between line 5's and line 6's words nothing moves.
  EXPECT_EQ(layout.UpdateLocation(4 * 120 + 50, true), TLyricFollow::Highlight);
  EXPECT_EQ(layout.UpdateLocation(4 * 120 + 70, true), TLyricFollow::Repaint);
  EXPECT_EQ(LineText(1), "w5");
  EXPECT_EQ(LineText(2), "w6");
  EXPECT_EQ(LineText(5), "w9");
}

TEST_F(LyricsLayoutTest, TheHighlightIsPaintedOnTheRowOfItsLineAfterAParagraph) {
  Lyric(1, 0, "one//");
  Lyric(1, 120, "two");
  layout.UpdateScreen(0);
  const auto plan = layout.PaintPlan(120);
  int found = 0;
  for (const TLyricDraw& d : plan)
    if (d.What == TLyricDraw::Highlight) {
      ++found;
      EXPECT_EQ(d.Str, "two");
      EXPECT_EQ(d.Y, layout.RowY(3));  // row 2 is the paragraph's empty row
    }
  EXPECT_EQ(found, 1);
}

TEST_F(LyricsLayoutTest, EmptyTrackAndEndOfLyricsMessages) {
  auto message = [this](int32_t now) {
    for (const TLyricDraw& d : layout.PaintPlan(now))
      if (d.What == TLyricDraw::Message) return d.Str;
    return std::string();
  };
  layout.Env.ShowChords = true;
  Chord(0, "C");
  layout.UpdateScreen(0);
  layout.TrackNumber = 2;
  layout.LyricLines = 0;
  EXPECT_EQ(message(0), "(Track is Empty)");
  layout.TrackNumber = 1;
  Lyric(1, 0, "only");
  layout.UpdateScreen(0);
  EXPECT_EQ(message(0), "(End of lyrics)");
}

TEST_F(LyricsLayoutTest, FindLyricsPicksTheTrackWithTheMostTextEvents) {
  int32_t count = 0;
  EXPECT_EQ(TrackWithMostLyrics(count), 0);
  Lyric(3, 0, "a");
  Lyric(5, 0, "a");
  Lyric(5, 10, "b");
  Lyric(7, 0, "a");
  Lyric(7, 10, "b");
  EXPECT_EQ(TrackWithMostLyrics(count), 5);
  EXPECT_EQ(count, 2);
  Song.TrackVars->TrackType[5] = 2;
  EXPECT_EQ(TrackWithMostLyrics(count), 7);
}

TEST_F(LyricsLayoutTest, ClipboardTextOfTheExample) {
  Chord(0, "C");
  Lyric(1, 0, "Hap-");
  Lyric(1, 120, "py/");
  Lyric(1, 240, "day//");
  std::string text;
  ASSERT_TRUE(BuildLyricsText(1, "MY SONG", true, text));
  EXPECT_EQ(text, "MY SONG\r\n\r\n[C] Happy\r\nday/\r\n\r\n");
  text.clear();
  ASSERT_TRUE(BuildLyricsText(1, "MY SONG", false, text));
  EXPECT_EQ(text, "MY SONG\r\n\r\nHappy\r\nday/\r\n\r\n");
}

TEST_F(LyricsLayoutTest, ClipboardTextChordsBeforeTheirWordsAndNothingWithoutLyrics) {
  std::string text;
  EXPECT_FALSE(BuildLyricsText(1, "T", true, text));  // no events
  Note(1, 0);
  Lyric(1, 0, "@header");
  EXPECT_FALSE(BuildLyricsText(1, "T", true, text));  // only an "@" text
  EXPECT_TRUE(text.empty());
  Chord(1, "F");
  Chord(2, "G7");
  Chord(9, "Am");  // after the last lyric: not copied
  Lyric(1, 300, "Sing");
  Lyric(1, 476, "loud");  // a chord up to 4 ticks after a word is written before it
  Chord(4, "E");
  ASSERT_TRUE(BuildLyricsText(1, "T", true, text));
  EXPECT_EQ(text, "T\r\n\r\n[F] [G7] Sing [E]loud ");
}

}  // namespace
}  // namespace vx
