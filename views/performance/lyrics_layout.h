#pragma once
// The big lyrics window's logic: the walk over a track's lyric events, the
// highlight time of a syllable, the chord search over the song's beat slots,
// the layout of words and chord rows into screen lines, following playback
// (highlight, line or page scrolling) and what a click means. No Qt: the
// window supplies text widths and the font height, and draws the plan.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/shared_records.h"

namespace vx {

constexpr int kMaxLyricItems = 500;
constexpr int kMaxLyricLayoutLines = 200;
constexpr int kMaxLyricRows = 40;
constexpr int kMaxLyricBarCells = 200;
constexpr int kMaxLyricBarsPerRow = 16;
constexpr int kMaxLyricChordChars = 12;

// Line feed, carriage return, "/" and "\" end a line.
bool IsLyricBreakMark(char c);
// Leading blanks and "-", and trailing blanks, removed.
std::string StripLyricText(const std::string& text);
// What a stripped lyric shows: without its trailing break marks (one, or two
// together) and without a trailing "-" unless it is the last item of its line.
std::string LyricShownText(const std::string& stripped, bool lastOfLine);
// The lyric text of an event (empty for a tagged text, "" for none).
std::string LyricTextOf(EvPntr e);
// The highlight tolerance: Round(ppq / 120 x 15).
int32_t LyricTolerance(int32_t ppq);
// A lyric's highlight time: its own time, or that of a note-on just before or
// after it (within the tolerance). before/beforeBefore are the events before
// it in its list (nil at the start); last is the list's last event.
int32_t TimeOfLyric(EvPntr lyric, EvPntr before, EvPntr beforeBefore, EvPntr last, int32_t ppq);
// The same, finding the events before the lyric by walking the track.
int32_t TimeOfLyricInTrack(int slot, EvPntr lyric, int32_t ppq);
// The chord of a beat slot as text (trimmed); empty when the slot has none.
std::string ChordSlotText(int32_t slot);
// The first (or, with last, the latest) chord in the slots whose ticks lie in
// [time1, time2]; its tick, or -1 (text empty) when none.
int32_t FindChordBetween(int32_t time1, int32_t time2, std::string& chord, bool last = false);

// The walker over one track's events, with the two events before its pointer
// kept so that the highlight time of a found lyric needs no search.
struct TLyricWalker {
  int Slot = 1;
  EvPntr TrackPointer = nullptr;
  EvPntr PriorLyric = nullptr;
  EvPntr LastChasedLyric = nullptr;
  bool BeforeEnd = false;
  int32_t LastLyricEventTime = 0;
  EvPntr Prev1 = nullptr, Prev2 = nullptr;            // the events before TrackPointer
  EvPntr FoundPrev1 = nullptr, FoundPrev2 = nullptr;  // those of the lyric FindNextLyric returned

  EvPntr Head() const;
  EvPntr Tail() const;
  // Moves to the first event at or after searchTime.
  void ChaseTime(int32_t searchTime);
  // The next lyric whose text does not begin with "@"; nil at the end.
  EvPntr FindNextLyric();
};

struct TLyricRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

struct TLyricRec {
  EvPntr Event = nullptr;   // nil for a chord item
  std::string ChordString;  // at most 12 characters
  int32_t XPos = 0;
  int32_t Width = 0;
  bool EOL = false;
  bool EOP = false;
  bool ChordMode = false;
  int32_t HighlightTime = 0;
  TLyricRect Rect;
  EvPntr Prev1 = nullptr, Prev2 = nullptr;  // the walker's events before Event
};

// What the window measures and the settings it reads.
struct TLyricEnv {
  std::function<int32_t(const std::string&)> TextWidth;
  int32_t FontHeight = 31;
  bool ShowChords = false;
  bool ScrollByPage = false;
  bool Centered = false;
  int32_t DefaultBarsPerRow = 4;
  int32_t Ppq = 120;
  int32_t SongEnd = 0;
};

// One thing to draw.
struct TLyricDraw {
  enum Kind { Text, Highlight, BarLine, Chord, Message } What = Text;
  std::string Str;
  int32_t X = 0, Y = 0;
  double Scale = 1.0;  // a chord drawn in a smaller font
};

// What following playback asks of the window.
enum class TLyricFollow { Nothing, Highlight, Repaint, Rebuild };

class TLyricsLayout {
 public:
  TLyricEnv Env;
  int32_t TrackNumber = 1;
  int32_t FontMetricsHeight = 31;
  int32_t LineHeight = 31;
  int32_t YCenterOffset = 0;
  int32_t WClient = 496, HClient = 129;
  bool DrewEndOfLyricsMessage = false;
  int32_t LyricCounter = 0;
  int32_t CurrentlyHighlightedLyric = 0;
  int32_t CurrentlyHighlightedLine = 0;
  int32_t LyricLines = 0;
  int32_t StartLineToFillWithLyrics = 1;
  int32_t MaxLyricLines = 1;
  int32_t ActualLyricLines = 0;
  std::array<int32_t, kMaxLyricLayoutLines + 1> FirstLyricInLine{};
  std::array<int32_t, kMaxLyricLayoutLines + 1> LastLyricInLine{};
  std::array<bool, kMaxLyricLayoutLines + 1> LineHasEOP{};
  std::array<int32_t, kMaxLyricLayoutLines + 1> LineWidth{};
  int32_t FirstLyricTime = 0;
  int32_t PriorLyricTime = -1;
  int32_t NextLyricTime = -1;
  int32_t FirstLyricOfNextScreenTime = -1;
  int32_t ActualFirstLyricOfNextScreenTime = 0;
  int32_t StartTime = 0;
  TLyricWalker Walker;
  std::vector<TLyricRec> LyricArray = std::vector<TLyricRec>(kMaxLyricItems + 1);
  int32_t MostRecentChordTime = -1;
  std::array<int32_t, 2 * kMaxLyricBarsPerRow + 1> BarXPos{};
  std::array<int32_t, kMaxLyricBarCells + 1> BarsOfScreen{};
  std::array<TLyricRect, kMaxLyricBarCells + 1> BarRectsOfScreen{};
  int32_t OldNumLyrics = -1;
  int32_t OldHighestChordIndex = -2;
  int32_t TotalBarsOfScreen = 0;
  int32_t CurrentlyHighlightedCell = -1;
  int32_t NumBarsOfFirstRow = 0;
  int32_t NumHighlightableBars = 0;
  int32_t CenteredLyricPageStart = 0;

  bool ChordsTakePart() const;
  bool TrackHasEvents() const;
  // The layout is out of date: the lyric or chord count changed, or the song has neither.
  bool LayoutStale() const;

  int32_t DefaultBars() const { return Env.DefaultBarsPerRow > 0 ? Env.DefaultBarsPerRow : 4; }
  // Rows of bars: the row of a tick, a row's first bar and first tick, and
  // the bars of the row at a tick (controller-88 marks of the track, else
  // the default).
  int32_t RowOfTick(int32_t tick) const;
  int32_t RowFirstBar(int32_t row) const;
  int32_t RowFirstTick(int32_t row) const;
  int32_t BarsPerRowAt(int32_t tick) const;
  bool ChordStartsItsRow(int32_t tick) const;
  bool ChordEndsItsRow(int32_t tick) const;
  bool LyricsInThisRow(int32_t row);

  // The layout pass from StartTime into lines StartLineToFillWithLyrics on.
  void DetermineLyricsToBeDrawn(bool allowHighlighting, int32_t now);
  void CalcActualLyricLines();
  int32_t FnLineBeforeScrollOccurs() const;
  // A fresh layout from the position (WM_USER+1).
  void UpdateScreen(int32_t now);
  // A fresh layout from the screen's first lyric (a new window size).
  void AdjustToNewScreenSize(int32_t now);
  // Follows playback; what the window must do.
  TLyricFollow UpdateLocation(int32_t now, bool clockRunning);
  // Moves the lines before the scroll line off the screen and fills the freed ones.
  void ScrollOnce(int32_t now);

  // The item to highlight at now (0 = none) and its line.
  int32_t ChooseHighlight(int32_t now, int32_t& line) const;
  // The painted row of a line: one empty row follows each paragraph end.
  int32_t RowOfLine(int32_t line) const;
  int32_t RowY(int32_t row) const { return YCenterOffset + (row - 1) * LineHeight + 24; }
  // The current bar's cell (0 = none) among the highlightable cells.
  int32_t CurrentCell(int32_t now) const;

  // What Paint draws (item rectangles and bar cells are recorded); the
  // highlighted item is the one chosen for now.
  std::vector<TLyricDraw> PaintPlan(int32_t now);
  // Where a click at (x, y) moves playback; -1 for none.
  int32_t ClickTarget(int32_t x, int32_t y) const;

 private:
  int32_t Width(const std::string& s) const { return Env.TextWidth && !s.empty() ? Env.TextWidth(s) : 0; }
  static int32_t MeasureToTickOf(int32_t measure);
  // Without controller-88 marks in the track every row holds the default
  // bars, and rows are found by arithmetic instead of a walk from bar 1.
  bool UniformRows() const;
  mutable EvPntr marksHead_ = nullptr, marksTail_ = nullptr;
  mutable int32_t marksCount_ = -1, marksSlot_ = -1;
  mutable bool marksFound_ = false;
  void FillBarXPos(int32_t bars, int32_t client) const;
  mutable std::array<int32_t, 2 * kMaxLyricBarsPerRow + 1> clickBarX_{};
};

// The track among 1..48 (MIDI, with events) with the most text events, and
// their number; 0 when no track has any. The lowest track wins a tie.
int32_t TrackWithMostLyrics(int32_t& count);

// Colours (COLORREF) of the drawing; centred line mode changes them with the beat.
int32_t LyricTextColorOf(bool centered, int32_t now);
int32_t LyricHighlightColorOf(bool centered, int32_t track, int32_t now);
int32_t LyricBackgroundColorOf(bool centered, int32_t track, int32_t now);

}  // namespace vx
