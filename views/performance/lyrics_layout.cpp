/*
 * Lays one track's lyrics and the song's chords out into screen lines, decides when to scroll or
 * rebuild as the song moves, and lists what to draw. TLyricWalker steps through the track's
 * events; DetermineLyricsToBeDrawn merges its lyrics with chords from FindChordBetween and fills
 * LyricArray and the line arrays, which count from 1. UpdateScreen and AdjustToNewScreenSize start
 * that pass afresh, while ScrollOnce keeps the lower lines and continues below them.
 * UpdateLocation tells the caller what is due. PaintPlan has to run before ClickTarget, because it
 * stores the rectangles that clicks are tested against.
 */
#include "views/performance/lyrics_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "settings/ini_variables.h"
#include "song/chord_codes.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/text_pool.h"

namespace vx {

namespace {

bool IsNoteOn(EvPntr e) { return e && e->EventType >= 0x90 && e->EventType <= 0x9F; }

// Round to nearest, halves to the even neighbour.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The first beat slot whose tick is at or after tick.
int32_t SlotAtOrAfter(int32_t tick) {
  int32_t s = TickToBeatNumber(std::max(tick, 0));
  if (BeatNumberToTick(s) < tick) ++s;
  return s;
}

// The last beat slot whose tick is at or before tick (-1 before the song).
int32_t SlotAtOrBefore(int32_t tick) {
  if (tick < 0) return -1;
  int32_t s = TickToBeatNumber(tick);
  while (s > 0 && BeatNumberToTick(s) > tick) --s;
  return s;
}

bool SlotHasChord(int32_t s) { return s >= 0 && s <= kLastChordSlotIndex && SongChords[s] != 0; }

}  // namespace

bool IsLyricBreakMark(char c) { return c == 10 || c == 13 || c == '/' || c == '\\'; }

// Leading blanks and dashes go, but a trailing dash stays because it tells the layout that the
// word continues: " - la- " becomes "la-". Trailing break marks stay too, since the layout reads
// them as line ends.
std::string StripLyricText(const std::string& text) {
  size_t a = 0;
  while (a < text.size() && (text[a] == ' ' || text[a] == '-')) ++a;
  size_t b = text.size();
  while (b > a && text[b - 1] == ' ') --b;
  return text.substr(a, b - a);
}

// Drops up to two closing break marks, then the dash if more text follows on the line: "Hel-" and
// "lo" read "Hello", while a syllable at the line's end keeps its dash.
std::string LyricShownText(const std::string& stripped, bool lastOfLine) {
  std::string s = stripped;
  if (!s.empty() && IsLyricBreakMark(s.back())) {
    s.pop_back();
    if (!s.empty() && IsLyricBreakMark(s.back())) s.pop_back();
  }
  if (!lastOfLine && !s.empty() && s.back() == '-') s.pop_back();
  return s;
}

std::string LyricTextOf(EvPntr e) {
  if (!e || e->EventType != 127) return {};
  const char* t = GetLyricPoolText(e->Dur);
  return t ? std::string(t) : std::string();
}

// 15 ticks at 120 PPQ, thus 60 at 480.
int32_t LyricTolerance(int32_t ppq) { return RoundEven(ppq / 120.0 * 15); }

// Moves a lyric's time onto a neighbouring note-on that lies closer than the tolerance, so that
// the highlight falls together with the note. At 120 PPQ, where the tolerance is 15, a lyric at
// 100 between notes at 92 and 106 gets 106, since 6 is less than 8. Without a near note its own
// time stays.
int32_t TimeOfLyric(EvPntr lyric, EvPntr before, EvPntr beforeBefore, EvPntr last, int32_t ppq) {
  const int32_t t = lyric->TimeStamp;
  const int32_t tolerance = LyricTolerance(ppq);
  int32_t result = t;
  int32_t d = 0xFFFFFF;
  if (before) {
    EvPntr e = before;
    if (!IsNoteOn(e) && beforeBefore) e = beforeBefore;
    if (IsNoteOn(e)) {
      d = t - e->TimeStamp;
      if (d < tolerance) result = e->TimeStamp;
    }
  }
  if (lyric != last && lyric->next) {
    EvPntr e = lyric->next;
    if (!IsNoteOn(e) && e != last && e->next) e = e->next;
    if (IsNoteOn(e)) {
      const int32_t f = e->TimeStamp - t;
      // On equal distances the following note wins.
      if (f < tolerance && f <= d) result = e->TimeStamp;
    }
  }
  return result;
}

int32_t TimeOfLyricInTrack(int slot, EvPntr lyric, int32_t ppq) {
  EvPntr p1 = nullptr, p2 = nullptr;
  for (EvPntr e = Song.TrackEventHeads[slot]; e && e != lyric; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    p2 = p1;
    p1 = e;
  }
  return TimeOfLyric(lyric, p1, p2, Song.TrackEventTails[slot], ppq);
}

std::string ChordSlotText(int32_t slot) {
  if (!SlotHasChord(slot)) return {};
  return TrimBoth(ChordToText(SongChords[slot]));
}

// Returns the tick of the first chord in the span, or of the final one with last set, and its name
// in chord; -1 with an empty name when there is none. The first slot has to lie before time2, so a
// caller that wants a chord on a given tick passes a later end.
int32_t FindChordBetween(int32_t time1, int32_t time2, std::string& chord, bool last) {
  chord.clear();
  if (LastChordSlot < 0) return -1;
  const int32_t a = SlotAtOrAfter(time1);
  const int32_t c = std::min(SlotAtOrBefore(time2), LastChordSlot);
  if (BeatNumberToTick(a) >= time2 || c < a) return -1;
  if (!last) {
    for (int32_t s = a; s <= c; ++s)
      if (std::string t = ChordSlotText(s); !t.empty()) {
        chord = t;
        return BeatNumberToTick(s);
      }
  } else {
    for (int32_t s = c; s >= a; --s)
      if (std::string t = ChordSlotText(s); !t.empty()) {
        chord = t;
        return BeatNumberToTick(s);
      }
  }
  return -1;
}

// ---------------------------------------------------------------------------
// The walker.

EvPntr TLyricWalker::Head() const { return Slot >= 1 && Slot <= kTrackSlotCount ? Song.TrackEventHeads[Slot] : nullptr; }
EvPntr TLyricWalker::Tail() const { return Slot >= 1 && Slot <= kTrackSlotCount ? Song.TrackEventTails[Slot] : nullptr; }

// Places the walker on the first event at or after searchTime and remembers the last lyric
// strictly before it. BeforeEnd tells whether such an event exists; when it does not, the time of
// the track's last lyric is kept as the end of the lyrics.
void TLyricWalker::ChaseTime(int32_t searchTime) {
  LastLyricEventTime = 0;
  BeforeEnd = false;
  EvPntr e = Head();
  const EvPntr last = Tail();
  TrackPointer = e;
  Prev1 = Prev2 = nullptr;
  if (!e) return;
  PriorLyric = nullptr;
  LastChasedLyric = nullptr;
  bool atEnd = false;
  for (;;) {
    if (e->EventType == 127) {
      LastChasedLyric = e;
      if (e->TimeStamp < searchTime) PriorLyric = e;
    }
    if (e->TimeStamp >= searchTime) {
      BeforeEnd = true;
      break;
    }
    if (e == last || !e->next) {
      atEnd = true;
      break;
    }
    Prev2 = Prev1;
    Prev1 = e;
    e = e->next;
    TrackPointer = e;
  }
  if (atEnd && LastChasedLyric) LastLyricEventTime = LastChasedLyric->TimeStamp;
}

EvPntr TLyricWalker::FindNextLyric() {
  const EvPntr last = Tail();
  EvPntr result = nullptr;
  while (TrackPointer) {
    EvPntr e = TrackPointer;
    // Saved before the step, as the fields then describe the following event.
    const EvPntr p1 = Prev1, p2 = Prev2;
    const bool isLast = e == last || !e->next;
    // The pointer does not leave the tail, so the layout has to notice a returned tail itself or
    // it would get the same lyric again.
    if (!isLast) {
      Prev2 = Prev1;
      Prev1 = e;
      TrackPointer = e->next;
    }
    if (e->EventType == 127) {
      const char* t = GetLyricPoolText(e->Dur);
      // Texts starting with '@' are passed over; a lyric without a text still counts.
      if (!t || t[0] != '@') {
        result = e;
        FoundPrev1 = p1;
        FoundPrev2 = p2;
      }
    }
    if (isLast) {
      if (EvPntr r = result ? result : LastChasedLyric) LastLyricEventTime = r->TimeStamp;
      break;
    }
    if (result) break;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Rows of bars and the chord search of the layout.

bool TLyricsLayout::ChordsTakePart() const { return Env.ShowChords && LastChordSlot != -1; }

bool TLyricsLayout::TrackHasEvents() const { return Walker.Head() != nullptr; }

bool TLyricsLayout::LayoutStale() const {
  return TextPoolLiveCount != OldNumLyrics || LastChordSlot != OldHighestChordIndex ||
         (TextPoolLiveCount == 0 && LastChordSlot == -1);
}

int32_t TLyricsLayout::MeasureToTickOf(int32_t measure) { return MeasureToTick(measure); }

bool TLyricsLayout::UniformRows() const {
  const int slot = TrackNumber;
  const EvPntr head = slot >= 1 && slot <= kTrackSlotCount ? Song.TrackEventHeads[slot] : nullptr;
  const EvPntr tail = head ? Song.TrackEventTails[slot] : nullptr;
  const int32_t count = head && Song.TrackVars ? Song.TrackVars->EventCount[slot] : 0;
  // The scan for controller 88 is repeated only when the slot, its ends or its event count differ
  // from the last call; one such event switches the row functions to their varying-length forms.
  if (slot != marksSlot_ || head != marksHead_ || tail != marksTail_ || count != marksCount_) {
    marksSlot_ = slot;
    marksHead_ = head;
    marksTail_ = tail;
    marksCount_ = count;
    marksFound_ = false;
    for (EvPntr e = head; e && !marksFound_; e = e == tail ? nullptr : e->next)
      marksFound_ = (e->EventType & 0xF0) == 0xB0 && e->ByteB == 88;
  }
  return !marksFound_;
}

int32_t TLyricsLayout::RowOfTick(int32_t tick) const {
  // With 4 bars per row measure 6 gives (6 - 1) / 4 + 1 = row 2, which RowFirstBar maps back to
  // bar 5.
  if (UniformRows()) return (TickToMeasure(std::max(tick, 0)) - 1) / DefaultBars() + 1;
  return BarOfTickVarying(TrackNumber, tick, DefaultBars());
}

int32_t TLyricsLayout::RowFirstBar(int32_t row) const {
  if (UniformRows()) return (std::max(row, 1) - 1) * DefaultBars() + 1;
  return BarAfterBars(TrackNumber, row, DefaultBars());
}

int32_t TLyricsLayout::RowFirstTick(int32_t row) const {
  if (UniformRows()) return MeasureToTickOf(RowFirstBar(row));
  return TickAfterBars(TrackNumber, row, DefaultBars());
}

int32_t TLyricsLayout::BarsPerRowAt(int32_t tick) const {
  if (UniformRows()) return std::clamp(DefaultBars(), 1, kMaxLyricBarsPerRow);
  return std::clamp(BarLengthInBeats(TrackNumber, tick, DefaultBars()), 1, kMaxLyricBarsPerRow);
}

// Tests that no earlier chord lies in the row; with ChordEndsItsRow it lets the layout pass open
// and close a chord row.
bool TLyricsLayout::ChordStartsItsRow(int32_t tick) const {
  const int32_t row = RowOfTick(tick);
  const int32_t first = SlotAtOrAfter(RowFirstTick(row));
  const int32_t own = TickToBeatNumber(tick);
  for (int32_t s = first; s < own; ++s)
    if (SlotHasChord(s)) return false;
  return true;
}

bool TLyricsLayout::ChordEndsItsRow(int32_t tick) const {
  const int32_t row = RowOfTick(tick);
  const int32_t next = SlotAtOrAfter(RowFirstTick(row + 1));
  const int32_t own = TickToBeatNumber(tick);
  for (int32_t s = own + 1; s < next && s <= LastChordSlot; ++s)
    if (SlotHasChord(s)) return false;
  return true;
}

bool TLyricsLayout::LyricsInThisRow(int32_t row) {
  if (!TrackHasEvents()) return false;
  // The layout pass calls this in mid-walk, so the walker's place has to be restored before
  // returning.
  const TLyricWalker saved = Walker;
  const int32_t first = RowFirstTick(row);
  const int32_t end = RowFirstTick(row + 1) - 1;
  Walker.ChaseTime(first);
  bool found = false;
  const EvPntr last = Walker.Tail();
  for (EvPntr e = Walker.BeforeEnd ? Walker.TrackPointer : nullptr; e; e = e == last ? nullptr : e->next) {
    if (e->EventType == 127 && e->TimeStamp >= first && e->TimeStamp <= end) {
      const char* t = GetLyricPoolText(e->Dur);
      if (!t || t[0] != '@') {
        found = true;
        break;
      }
    }
    if (e->TimeStamp >= end) break;
  }
  Walker = saved;
  return found;
}

// ---------------------------------------------------------------------------
// The layout pass.

void TLyricsLayout::DetermineLyricsToBeDrawn(bool allowHighlighting, int32_t now) {
  // Each round of the loop places one item, a chord or a lyric, at the end of the current line. A
  // chord found before the pending lyric goes first and leaves the lyric waiting;
  // MostRecentChordTime other than -1 marks that state. Lines up to StartLineToFillWithLyrics - 1
  // are kept from an earlier pass.
  Walker.Slot = TrackNumber;
  const bool chords = ChordsTakePart();
  if (!TrackHasEvents() && !chords) return;
  const int32_t ppq = Env.Ppq > 0 ? Env.Ppq : 120;
  LyricLines = StartLineToFillWithLyrics - 1;
  FontMetricsHeight = std::max(1, Env.FontHeight);
  const int32_t spaceW = Width(" "), dashW = Width("-");
  // 50 pixels stay free of rows. With a height of 470 and a font of 40 there are 420 / 40 = 10
  // rows, each 42 high, so the remainder is spread over them.
  MaxLyricLines = std::max(1, std::min(kMaxLyricRows, (HClient - 50) / FontMetricsHeight));
  LineHeight = std::max(1, (HClient - 50) / MaxLyricLines);
  YCenterOffset = MaxLyricLines == 1 ? std::max(0, RoundEven((LineHeight - FontMetricsHeight) * 0.5)) : 0;
  NextLyricTime = -1;
  FirstLyricOfNextScreenTime = -1;
  FirstLyricTime = 0;
  bool chordRow = false, afterChord = false;
  if (StartLineToFillWithLyrics == 1) Walker.ChaseTime(StartTime);
  if (StartTime < PriorLyricTime) {
    PriorLyricTime = -1;
    Walker.PriorLyric = nullptr;
  }
  MostRecentChordTime = -1;
  EvPntr theLyric = nullptr;
  EvPntr lyricPrev1 = nullptr, lyricPrev2 = nullptr;
  const EvPntr tail = Walker.Tail();
  // At 120 PPQ a distance of 130 gives two spaces and one of 250 three; up to 60 there is none.
  auto gapAfter = [&](int32_t distance) {
    int32_t g = 0;
    if (distance > ppq / 2) g += spaceW;
    if (distance > ppq) g += spaceW;
    if (distance > 2 * ppq) g += spaceW;
    return g;
  };

  do {
    if (LyricCounter >= kMaxLyricItems) break;
    bool forceBreak = false;
    // 1. The next lyric, unless a chord was placed in the last step.
    if (MostRecentChordTime == -1) {
      if (theLyric && theLyric == tail) Walker.BeforeEnd = false;
      if (Walker.BeforeEnd) {
        theLyric = Walker.FindNextLyric();
        lyricPrev1 = Walker.FoundPrev1;
        lyricPrev2 = Walker.FoundPrev2;
      }
    }
    // 2. A chord before it.
    std::string chord;
    if (chords) {
      // The 3 extra ticks let in a chord on the lyric's own beat, which FindChordBetween could
      // refuse if the span ended there.
      const int32_t end = Walker.BeforeEnd && theLyric ? theLyric->TimeStamp + 3 : Env.SongEnd;
      int32_t start;
      // One tick past the last chord, so that the same chord is not found again.
      if (MostRecentChordTime != -1) start = MostRecentChordTime + 1;
      else if (LyricCounter >= 2) start = LyricArray[LyricCounter - 1].HighlightTime + 4;
      else if (Walker.PriorLyric && Walker.BeforeEnd) start = Walker.PriorLyric->TimeStamp + 4;
      else start = StartTime;
      MostRecentChordTime = FindChordBetween(std::max(start, StartTime), end, chord);
      if (MostRecentChordTime != -1) {
        const bool priorInRow = PriorLyricTime != -1 && RowOfTick(PriorLyricTime) == RowOfTick(MostRecentChordTime);
        // A row with chords and no lyrics is drawn as a grid of bars. It opens only at the row's
        // first chord, and the item before it has to end its line, since a grid takes the whole
        // width.
        if (!priorInRow && !chordRow && ChordStartsItsRow(MostRecentChordTime) &&
            !LyricsInThisRow(RowOfTick(MostRecentChordTime))) {
          chordRow = true;
          if (LyricCounter >= 1) LyricArray[LyricCounter].EOL = true;
        }
        if (chordRow && ChordEndsItsRow(MostRecentChordTime)) forceBreak = true;
        Walker.PriorLyric = nullptr;
      }
    }
    // With neither left, continue jumps to the loop's condition, which is then false and ends the
    // pass.
    const bool isChord = MostRecentChordTime != -1;
    // 3. Nothing to place.
    if (!isChord && !(theLyric && Walker.BeforeEnd)) continue;
    // 4. The first line of the pass.
    if (LyricLines == StartLineToFillWithLyrics - 1) {
      ++LyricLines;
      LineHasEOP[LyricLines] = false;
      if (LyricLines == 1) {
        EvPntr prior = Walker.PriorLyric;
        // PriorLyricTime is the last time before the screen's first item; UpdateLocation answers
        // with a plain highlight only for times after it.
        PriorLyricTime = prior && prior != theLyric ? prior->TimeStamp : -1;
        if (isChord) {
          std::string before;
          const int32_t found =
              FindChordBetween(PriorLyricTime == -1 ? 0 : PriorLyricTime, MostRecentChordTime - 1, before, true);
          if (found != -1) PriorLyricTime = found;
          else if (PriorLyricTime <= 2) PriorLyricTime = -1;
        }
      }
      FirstLyricInLine[LyricLines] = 0;
      LineWidth[LyricLines] = 5;
      FirstLyricTime = LyricLines == 1 ? (isChord ? MostRecentChordTime : theLyric->TimeStamp)
                                       : LyricArray[FirstLyricInLine[1]].HighlightTime;
    }
    // 5. The new item.
    const int32_t k = ++LyricCounter;
    TLyricRec& item = LyricArray[k];
    // Clears the flags and rectangle of an earlier pass; an old EOL would break the line after
    // this item.
    item = TLyricRec{};
    const int32_t lyricTime = isChord ? MostRecentChordTime : TimeOfLyric(theLyric, lyricPrev1, lyricPrev2, tail, ppq);
    int32_t line = LyricLines;
    if (FirstLyricInLine[line] == 0) {
      FirstLyricInLine[line] = k;
      CurrentlyHighlightedLine = 1;
      CurrentlyHighlightedLyric = !isChord && allowHighlighting && lyricTime <= now ? 1 : 0;
    }
    // 6. The text and its width.
    const std::string text = isChord ? std::string() : StripLyricText(LyricTextOf(theLyric));
    const bool hyphen = !text.empty() && text.back() == '-';
    int32_t w = Width(text);
    if (!text.empty() && IsLyricBreakMark(text.back())) w -= Width(std::string(1, text.back()));
    // 7. The gap after a chord.
    int32_t gap = 0;
    if (isChord) {
      if (!chordRow) chord = " [" + chord + "] ";
      item.ChordMode = chordRow;
      if (afterChord && k >= 2) gap = gapAfter(MostRecentChordTime - LyricArray[k - 1].HighlightTime);
      afterChord = true;
    } else {
      if (afterChord && k >= 2) gap = gapAfter(lyricTime - LyricArray[k - 1].HighlightTime);
      afterChord = false;
    }
    // 8. Place it.
    item.ChordString = chord.substr(0, kMaxLyricChordChars);
    const int32_t chordW = Width(item.ChordString);
    item.Event = isChord ? nullptr : theLyric;
    item.Prev1 = lyricPrev1;
    item.Prev2 = lyricPrev2;
    item.XPos = gap + LineWidth[line];
    item.HighlightTime = lyricTime;
    LineWidth[line] += gap + w + chordW;
    LastLyricInLine[line] = k;
    // 9. A line break.
    const bool firstOfLine = FirstLyricInLine[line] == k;
    // The break is made when the following item arrives, which then starts the new line. The first
    // item of a line never triggers it, so one wider than the window still gets placed. Chord
    // grids may exceed the width because PaintPlan positions their chords by beat; centred mode
    // gives every item its own line.
    if (!firstOfLine && ((LineWidth[line] > WClient - 2 && !chordRow) || LyricArray[k - 1].EOL || Env.Centered)) {
      LineWidth[line] -= gap + w + chordW;
      LastLyricInLine[line] = k - 1;
      if (Env.Centered) {
        const int32_t shift = (WClient - 1 - LineWidth[line]) / 2;
        for (int32_t i = FirstLyricInLine[line]; i <= k - 1; ++i) LyricArray[i].XPos += shift;
      }
      if (LyricArray[k - 1].EOP) LineHasEOP[line] = true;
      if (LyricLines < MaxLyricLines) {
        line = ++LyricLines;
        LineHasEOP[line] = false;
        LineWidth[line] = 5;
        item.XPos = 5;
        FirstLyricInLine[line] = k;
        LineWidth[line] += w + chordW + (text.empty() ? 0 : spaceW);
        LastLyricInLine[line] = k;
      } else {
        // The screen is full: the item is dropped and the walk resumes at it next time.
        if (theLyric) {
          // FindNextLyric has already stepped past the lyric, so the pointer and its two
          // predecessors are put back.
          Walker.TrackPointer = theLyric;
          Walker.Prev1 = lyricPrev1;
          Walker.Prev2 = lyricPrev2;
        }
        FirstLyricOfNextScreenTime = isChord ? MostRecentChordTime : theLyric->TimeStamp;
        --LyricCounter;
        theLyric = nullptr;
        MostRecentChordTime = -1;
        break;
      }
    } else if (!text.empty()) {
      LineWidth[line] += spaceW;
    }
    // 10. A hyphen joins the next syllable.
    if (hyphen) LineWidth[line] -= spaceW + dashW;
    // 11. Break marks end the line (two end the paragraph).
    if ((!text.empty() && IsLyricBreakMark(text.back())) || forceBreak) {
      // This only marks the item; the next round reads EOL and moves on to a new line.
      item.EOL = true;
      chordRow = false;
      if (text.size() >= 2 && IsLyricBreakMark(text[text.size() - 2])) item.EOP = true;
      // 12. A line of one item is highlighted a little after the line before it.
      if (k >= 2 && LyricArray[k - 1].EOL) item.HighlightTime = std::max(item.HighlightTime, LyricArray[k - 1].HighlightTime + 2);
    }
  } while (((Walker.BeforeEnd && theLyric) || MostRecentChordTime != -1) && LyricCounter < kMaxLyricItems);

  if (LyricLines >= 1) {
    CalcActualLyricLines();
    NextLyricTime = LyricLines > 1 ? LyricArray[FirstLyricInLine[FnLineBeforeScrollOccurs() + 1]].HighlightTime
                                   : FirstLyricOfNextScreenTime;
    if (ActualLyricLines >= LyricLines) ActualFirstLyricOfNextScreenTime = FirstLyricOfNextScreenTime;
    else {
      const EvPntr e = LyricArray[FirstLyricInLine[ActualLyricLines + 1]].Event;
      ActualFirstLyricOfNextScreenTime = e ? e->TimeStamp : 0;
    }
  }
  OldNumLyrics = TextPoolLiveCount;
  OldHighestChordIndex = LastChordSlot;
}

void TLyricsLayout::CalcActualLyricLines() {
  ActualLyricLines = LyricLines;
  // Each paragraph end adds an empty row below its line, so 10 lines with 2 such ends leave 8 that
  // count as visible; an end on the last line costs nothing.
  for (int32_t i = 1; i <= LyricLines - 1; ++i)
    if (LineHasEOP[i]) --ActualLyricLines;
}

int32_t TLyricsLayout::FnLineBeforeScrollOccurs() const {
  // With 8 visible lines a page scroll removes 7, so the last one moves to the top.
  return Env.ScrollByPage ? std::max(1, ActualLyricLines - 1) : 1;
}

void TLyricsLayout::UpdateScreen(int32_t now) {
  // In centred mode the start comes from UpdateLocation, which stores the next page's time; it is
  // used once and then falls back to 0.
  StartTime = Env.Centered ? CenteredLyricPageStart : now;
  StartLineToFillWithLyrics = 1;
  LyricCounter = 0;
  LyricLines = 0;
  DetermineLyricsToBeDrawn(true, now);
  CenteredLyricPageStart = 0;
}

void TLyricsLayout::AdjustToNewScreenSize(int32_t now) {
  StartTime = FirstLyricTime;
  StartLineToFillWithLyrics = 1;
  LyricCounter = 0;
  LyricLines = 0;
  DetermineLyricsToBeDrawn(false, now);
}

void TLyricsLayout::ScrollOnce(int32_t now) {
  const int32_t l = FnLineBeforeScrollOccurs();
  const int32_t first = FirstLyricInLine[l + 1];
  const TLyricRec& lastKept = LyricArray[LastLyricInLine[l]];
  // lastKept is the last item to leave the screen; it becomes the prior lyric. It refers into
  // LyricArray, so it has to be read before the items are moved down below.
  Walker.PriorLyric = lastKept.Event;
  PriorLyricTime = lastKept.HighlightTime;
  for (int32_t i = l + 1; i <= LyricLines; ++i) {
    const int32_t j = i - l;
    FirstLyricInLine[j] = FirstLyricInLine[i] - (first - 1);
    LastLyricInLine[j] = LastLyricInLine[i] - (first - 1);
    LineWidth[j] = LineWidth[i];
    LineHasEOP[j] = LineHasEOP[i];
  }
  for (int32_t i = first; i <= LyricCounter; ++i) LyricArray[i - first + 1] = LyricArray[i];
  StartTime = Env.ScrollByPage && ActualLyricLines < LyricLines ? ActualFirstLyricOfNextScreenTime
                                                                 : FirstLyricOfNextScreenTime;
  StartLineToFillWithLyrics = Env.ScrollByPage ? LyricLines - ActualLyricLines + 2 : LyricLines;
  LyricCounter -= first - 1;
  DetermineLyricsToBeDrawn(true, now);
  CurrentlyHighlightedLyric = 0;
}

// Decides from the clock what the caller has to do: highlight on the same screen, repaint after
// scrolling done here, rebuild, or nothing.
TLyricFollow TLyricsLayout::UpdateLocation(int32_t now, bool clockRunning) {
  Walker.Slot = TrackNumber;
  if (!TrackHasEvents() && !ChordsTakePart()) return TLyricFollow::Nothing;
  if (LayoutStale()) LyricLines = 0;
  if (LyricLines == 0 && !clockRunning) return TLyricFollow::Rebuild;
  auto lastBeforeScroll = [this] { return LyricArray[LastLyricInLine[FnLineBeforeScrollOccurs()]].HighlightTime; };
  if (LyricLines > 0 && PriorLyricTime < now) {
    const int32_t last = lastBeforeScroll();
    // The screen stays while the clock is at least as near to the last item before the scroll as
    // to the next line. With those at 400 and 480, time 430 highlights and 450 goes on to scroll.
    if ((NextLyricTime == -1 || std::abs(now - NextLyricTime) >= std::abs(now - last)) && last != NextLyricTime &&
        (!Env.Centered || now < FirstLyricOfNextScreenTime))
      return TLyricFollow::Highlight;
  }
  if (now < FirstLyricTime) return TLyricFollow::Rebuild;
  if (LyricLines > 1 && now <= FirstLyricOfNextScreenTime) {
    // Each scroll moves on by at least one line; a screen holds at most 40.
    for (int guard = 0; guard < kMaxLyricLayoutLines && LyricLines > FnLineBeforeScrollOccurs() &&
                        NextLyricTime != -1 && std::abs(now - NextLyricTime) < std::abs(now - lastBeforeScroll());
         ++guard)
      ScrollOnce(now);
    return TLyricFollow::Repaint;
  }
  if (!Env.Centered) {
    // Without this test a rebuild would be asked for on each call after the last lyric.
    if (DrewEndOfLyricsMessage && Walker.LastLyricEventTime < now) return TLyricFollow::Nothing;
    return TLyricFollow::Rebuild;
  }
  if (!DrewEndOfLyricsMessage && now >= FirstLyricOfNextScreenTime) {
    CenteredLyricPageStart = FirstLyricOfNextScreenTime;
    return TLyricFollow::Rebuild;
  }
  return TLyricFollow::Nothing;
}

// ---------------------------------------------------------------------------
// Highlight, painting and clicks.

int32_t TLyricsLayout::ChooseHighlight(int32_t now, int32_t& line) const {
  int32_t best = 0, bestD = 0xFFFFFF;
  for (int32_t i = 1; i <= LyricCounter; ++i) {
    const TLyricRec& it = LyricArray[i];
    // Chords carry no event and are not highlighted here; items still to come are passed over.
    if (!it.Event || it.HighlightTime > now) continue;
    const std::string s = StripLyricText(LyricTextOf(it.Event));
    if (s.empty() || (s.size() == 1 && IsLyricBreakMark(s[0]))) continue;
    const int32_t d = std::abs(it.HighlightTime - now);
    if (d <= bestD) {
      best = i;
      bestD = d;
    }
  }
  line = 0;
  if (best) {
    for (int32_t l = 1; l <= LyricLines; ++l)
      if (FirstLyricInLine[l] <= best) line = l;
    line = std::max(line, 1);
  }
  return best;
}

int32_t TLyricsLayout::RowOfLine(int32_t line) const {
  int32_t row = line;
  for (int32_t i = 1; i < line; ++i)
    if (LineHasEOP[i]) ++row;
  return row;
}

int32_t TLyricsLayout::CurrentCell(int32_t now) const {
  if (TotalBarsOfScreen <= 0 || NumHighlightableBars <= 0) return 0;
  const int32_t bar = TickToMeasure(now);
  for (int32_t c = 1; c <= NumHighlightableBars && c <= TotalBarsOfScreen; ++c)
    if (BarsOfScreen[c] == bar) return c;
  return 0;
}

void TLyricsLayout::FillBarXPos(int32_t bars, int32_t client) const {
  const int32_t charW = Env.TextWidth ? Env.TextWidth("|") : 0;
  // For 4 bars, a width of 810 and a bar sign of 10, barW is 790 / 4 = 197 and the lines stand at
  // 5, 202, 399, 596 and 793; the fifth closes the last bar.
  const int32_t barW = (client - charW - 10) / std::max(bars, 1);
  for (int32_t i = 1; i <= bars + 1; ++i) clickBarX_[i] = 5 + (i - 1) * barW;
}

std::vector<TLyricDraw> TLyricsLayout::PaintPlan(int32_t now) {
  std::vector<TLyricDraw> out;
  CurrentlyHighlightedCell = -1;
  NumBarsOfFirstRow = NumHighlightableBars = TotalBarsOfScreen = 0;
  DrewEndOfLyricsMessage = false;
  Walker.Slot = TrackNumber;
  if (LayoutStale()) LyricLines = 0;
  if (LyricLines == 0) {
    out.push_back({TLyricDraw::Message, TrackHasEvents() ? PS(1321) : PS(1331), 5, YCenterOffset + 24});
    DrewEndOfLyricsMessage = true;
    return out;
  }
  int32_t line;
  CurrentlyHighlightedLyric = ChooseHighlight(now, line);
  CurrentlyHighlightedLine = line;
  const int32_t h = FontMetricsHeight;
  const int32_t charW = Width("|");
  bool firstChordRow = true;
  int32_t row = 0;
  for (int32_t l = 1; l <= LyricLines; ++l) {
    ++row;
    const int32_t y = RowY(row);
    TLyricRec& first = LyricArray[FirstLyricInLine[l]];
    // The first item decides for the whole line: a chord grid is filled from the song's chord
    // slots, not from the items stored for the line.
    if (first.ChordMode) {
      const int32_t bars = BarsPerRowAt(first.HighlightTime);
      const int32_t firstBar = RowFirstBar(RowOfTick(first.HighlightTime));
      const bool highlightable = l <= FnLineBeforeScrollOccurs();
      const int32_t barW = (WClient - charW - 10) / bars;
      for (int32_t i = 1; i <= bars + 1; ++i) {
        BarXPos[i] = 5 + (i - 1) * barW;
        out.push_back({TLyricDraw::BarLine, "|", BarXPos[i], y - RoundEven(h * 0.08)});
      }
      // Bars past kMaxLyricBarCells are drawn but get no cell, so they cannot be highlighted.
      for (int32_t i = 1; i <= bars && TotalBarsOfScreen < kMaxLyricBarCells; ++i) {
        const int32_t c = ++TotalBarsOfScreen;
        BarRectsOfScreen[c] = {BarXPos[i] - 1, y, BarXPos[i] + barW + charW + 1, y + h};
        BarsOfScreen[c] = firstBar + i - 1;
        if (firstChordRow) ++NumBarsOfFirstRow;
        if (highlightable) ++NumHighlightableBars;
      }
      firstChordRow = false;
      // The chords at their beats, smaller where the room to the next chord is short.
      for (int32_t i = 1; i <= bars; ++i) {
        const int32_t bar = firstBar + i - 1;
        const int32_t beats = std::max(1, BeatsPerMeasureAt(bar));
        const int32_t beatW = (BarXPos[i + 1] - BarXPos[i]) / beats;
        const int32_t slot0 = TickToBeatNumber(MeasureToTick(bar));
        for (int32_t j = 1; j <= beats; ++j) {
          const std::string text = ChordSlotText(slot0 + j - 1);
          if (text.empty()) continue;
          // Beats up to the next chord or the bar's end: in a 4-beat bar with chords on 1 and 3
          // the first has 2.
          int32_t dist = beats - j + 1;
          for (int32_t n = j + 1; n <= beats; ++n)
            if (SlotHasChord(slot0 + n - 1)) {
              dist = n - j;
              break;
            }
          const int32_t need = RoundEven(Width(text) * 1.2);
          const int32_t room = beatW * dist;
          TLyricDraw d{TLyricDraw::Chord, text, BarXPos[i] + (j - 1) * beatW + charW + 2, y};
          // A chord 40 wide needs 48; with room for 30 it is scaled by 0.625.
          if (room < need && need > 0) d.Scale = static_cast<double>(room) / need;
          out.push_back(d);
        }
      }
      first.Rect.Top = y;
      first.Rect.Bottom = y + h;
    } else if (row <= MaxLyricLines) {
      for (int32_t k = FirstLyricInLine[l]; k <= LastLyricInLine[l] && k >= 1; ++k) {
        TLyricRec& it = LyricArray[k];
        std::string s = it.Event ? LyricShownText(StripLyricText(LyricTextOf(it.Event)), k == LastLyricInLine[l])
                                 : it.ChordString;
        if (s.empty()) {
          // Clears the rectangle of an earlier paint, so a click cannot hit an item that is not
          // drawn.
          it.Rect = {};
          continue;
        }
        const bool lit = it.Event && k == CurrentlyHighlightedLyric;
        out.push_back({lit ? TLyricDraw::Highlight : TLyricDraw::Text, s, it.XPos, y});
        it.Rect = {it.XPos, y, it.XPos + Width(s), y + h};
      }
    }
    if (LineHasEOP[l]) ++row;
  }
  // The end message needs a free row, and is left out when the item limit rather than the song's
  // end may have stopped the pass.
  if (LyricLines + 1 < MaxLyricLines && LyricCounter < kMaxLyricItems)
    out.push_back({TLyricDraw::Message, PS(1321), 5, RowY(row + 1)});
  CurrentlyHighlightedCell = CurrentCell(now);
  if (CurrentlyHighlightedCell == 0) CurrentlyHighlightedCell = -1;
  return out;
}

// Turns a click into a tick, or -1. In a grid the bar comes from x and the beat from the share of
// its width: with 4 beats between 5 and 205, x = 110 gives 4 * 105 / 200 = 2, the third beat.
// Elsewhere the item's highlight time is returned.
int32_t TLyricsLayout::ClickTarget(int32_t x, int32_t y) const {
  if (LyricCounter == 0) return -1;
  for (int32_t l = 1; l <= LyricLines; ++l) {
    const TLyricRec& first = LyricArray[FirstLyricInLine[l]];
    if (!first.ChordMode || y < first.Rect.Top || y >= first.Rect.Bottom || x < 0 || x > WClient) continue;
    const int32_t bars = BarsPerRowAt(first.HighlightTime);
    const int32_t firstBar = RowFirstBar(RowOfTick(first.HighlightTime));
    // BarXPos holds the last painted grid, which may have another bar count, so the positions are
    // worked out anew for this row.
    FillBarXPos(bars, WClient - 1);
    for (int32_t i = 1; i <= bars; ++i) {
      if (clickBarX_[i + 1] < x) continue;
      const int32_t bar = firstBar + i - 1;
      const int32_t span = std::max(1, clickBarX_[i + 1] - clickBarX_[i]);
      const int32_t beat = std::max(0, BeatsPerMeasureAt(bar) * (x - clickBarX_[i]) / span);
      return MeasureToTick(bar) + beat * TicksPerBeatAtMeasure(bar);
    }
    return -1;
  }
  for (int32_t k = 1; k <= LyricCounter; ++k)
    if (LyricArray[k].Rect.Contains(x, y)) return LyricArray[k].HighlightTime;
  return -1;
}

int32_t TrackWithMostLyrics(int32_t& count) {
  int32_t best = 0;
  count = 0;
  for (int32_t t = 1; t <= kSongTrackCount; ++t) {
    if (!Song.TrackEventHeads[t] || (Song.TrackVars && Song.TrackVars->TrackType[t] != 1)) continue;
    int32_t n = 0;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) n += e->EventType == 127;
    // On equal counts the lower track number stays; without lyrics the result is 0.
    if (n > count) {
      count = n;
      best = t;
    }
  }
  return best;
}

int32_t LyricTextColorOf(bool centered, int32_t now) {
  if (!centered) return Ini.LyricTextColor;
  // Odd beat numbers take the text colour, even ones black.
  return TickToBeat(now) % 2 ? Ini.LyricTextColor : 0;
}

int32_t LyricHighlightColorOf(bool centered, int32_t track, int32_t now) {
  if (!centered) return Ini.LyricHighlightColor;
  if (track == (TickToBeat(now) & 0xFF) + 24) return Ini.LyricHighlightColor;
  return TickToMeasure(now) % 2 ? Ini.LyricTextColor : 0x808080;
}

int32_t LyricBackgroundColorOf(bool centered, int32_t track, int32_t now) {
  // The same test as in LyricHighlightColorOf, so highlight and background change together.
  if (centered && track == (TickToBeat(now) & 0xFF) + 24) return 0x000050;
  return Ini.LyricBackgroundColor;
}

}  // namespace vx
