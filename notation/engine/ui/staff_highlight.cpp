// StaffWinObj2: played notes lit up while the song plays (held per track and
// pitch, so Up and Down can move exactly the sounding notes), and the
// From/Thru region dragged over the staff: a time range between half-peg
// margins and a pitch range, drawn inverted.
#include <algorithm>
#include <cmath>

#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/ui/staff_drawing.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "settings/ini_variables.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

// Keeps three things in step: the notes now sounding, the dragged From/Thru region, and what is
// painted for both. Play events reach HighlightNote, which records each held note in
// SustainedNoteArray by track and pitch; AdjustHighlightedNotes later edits the notes found there.
// Mouse moves feed PossiblyHighlightANewSection, which snaps the drag to pegs of the grid and
// notes when the pointer leaves the client area, and AutoScrollStep then extends the region screen
// by screen. Times and x positions live in the window, while the pitch range sits in this shared
// StaffDraw, where 255 means not set.
VX_CONSTINIT TStaffDrawing StaffDraw;
namespace {
// A note-on with velocity and duration above zero; pitch 0 does not count either.
bool Playable(const EvRec* e) {
  return e && e->EventType >= 0x90 && e->EventType <= 0x9F && e->ByteB > 0 && e->ByteC > 0 && e->Dur > 0;
}
}  // namespace

// Adding 256 sets the second byte of the parameter to 1, which HighlightNote reads as a stop; that
// call also empties the array entry.
void StaffWinObj2::UnHighlightNotes() {
  const int t = TrackNumber;
  if (t >= 1 && t <= kTrackSlotCount)
    for (int n = 0; n < 128; ++n)
      if (EvPntr e = SustainedNoteArray[t][n]) HighlightNote(static_cast<WPARAM>(t + 256), e);
  if (ScrubMode) std::fill(std::begin(ScrubbedNoteOnArray), std::end(ScrubbedNoteOnArray), nullptr);
}

// The low byte of wParam is the track and the second byte is 1 for a stop: on track 3, 3 lights a
// note and 259 puts it out. Notes are matched by event pointer, not by pitch.
void StaffWinObj2::HighlightNote(WPARAM wParam, EvPntr e) {
  const int t = TrackNumber;
  if (static_cast<int>(wParam & 0xFF) != t || !NotationSet.HighlightPlayedNotes || !e) return;
  // A note past the screen while playing: the window turns to it first.
  if (IsPlaying() && CurrentPlayTick() >= FirstQNoteTime + TicksPerWindow) UpdateLocation();
  const bool stopped = ((wParam >> 8) & 0xFF) == 1;
  int32_t found = 0;
  for (int32_t i = 1; i <= NumberOfNotes && i <= kNoteArraySize; ++i) {
    if (NoteArray[i].SeqPtr != e) continue;
    // Left of a look-ahead's divider the next page is shown, not this note.
    if (ScrollAheadOccurred && NoteArray[i].XPosition - HalfofNoteWidth <= ScrollAheadSeamX) continue;
    found = i;
    break;
  }
  const uint8_t pitch = e->ByteB & 0x7F;
  if (!found) {
    // Off the screen: only the held entry changes (the guitar view's chord
    // steps read the held notes of a window that has not drawn them yet).
    if (stopped && SustainedNoteArray[t][pitch] == e) SustainedNoteArray[t][pitch] = nullptr;
    else if (!stopped) SustainedNoteArray[t][pitch] = e;
    return;
  }
  NoteRec& n = NoteArray[found];
  bool wasSustained = false;
  if (stopped) {
    n.Status = 0;
    // Read before the entry is cleared, because the colour choice below needs to know whether the
    // note was lit.
    wasSustained = SustainedNoteArray[t][pitch] != nullptr;
    SustainedNoteArray[t][pitch] = nullptr;
  } else {
    n.Status = 1;
    SustainedNoteArray[t][pitch] = e;
  }
  // In a colour mode a lit note is an inverted box: drawing it once more takes it away.
  const uint8_t color = NoteColorsMode == 0 ? n.Status : (n.Status == 1 || wasSustained ? 1 : 0);
  // Status and the held entry are already updated here, so a minimised window skips only the
  // painting.
  if (Minimised || Printing) return;
  PaintNote(found, color);
}

// Action 1 raises the held notes a semitone, 2 lowers them, and 100 to 105 move them to a channel
// counted from BaseChannel. The events themselves are edited; returns false when nothing changed.
bool StaffWinObj2::AdjustHighlightedNotes(uint8_t action) {
  if (!NotationVars.EditableNotationMode) return false;
  const int t = TrackNumber;
  bool changed = false;
  auto send = [&](const EvRec& e) {
    if (StaffEditHooks.SendEvent) StaffEditHooks.SendEvent(t, e);
  };
  auto wait = [] {
    if (StaffEditHooks.Wait) StaffEditHooks.Wait(40);
  };
  for (int n = 0; n < 128; ++n) {
    EvPntr e = SustainedNoteArray[t][n];
    if (!e || !Playable(e)) continue;
    EvRec c = *e;
    if ((action == 1 && n < 127) || (action == 2 && n > 0)) {
      const int to = action == 1 ? n + 1 : n - 1;
      // Zero velocity silences the old pitch first. The copy still carries that pitch and channel,
      // while the event keeps the velocity for the new note.
      c.ByteC = 0;
      send(c);
      wait();
      c.ByteB = static_cast<uint8_t>(to);
      c.ByteC = e->ByteC;
      send(c);
      e->ByteB = static_cast<uint8_t>(to);
      changed = true;
    } else if (action >= 100 && action <= 105 && n > 0) {
      // With BaseChannel 11, action 102 gives channel 13, stored as 12 in the low four bits of the
      // event type.
      const int channel = std::clamp(Ini.BaseChannel + action - 100, 1, 16);
      c.ByteC = 0;
      send(c);
      wait();
      e->EventType = static_cast<uint8_t>((e->EventType & 0xF0) + channel - 1);
      if (TabNoteText(e->ByteB, static_cast<uint8_t>(channel), -1).empty()) ShowFlashMessage(10000, PS(2499));
      changed = true;
    }
  }
  if (!changed) return false;
  Song.SongModified = true;
  if (action == 1) {
    // Entries must follow their notes' new pitches, since a later stop looks them up by ByteB.
    // Going down from the top moves each entry once; going up would carry one entry along to 127.
    for (int n = 126; n >= 0; --n)
      if (SustainedNoteArray[t][n]) {
        SustainedNoteArray[t][n + 1] = SustainedNoteArray[t][n];
        SustainedNoteArray[t][n] = nullptr;
      }
  } else if (action == 2) {
    // Runs upwards for the same reason, so that each entry moves a single slot.
    for (int n = 1; n <= 127; ++n)
      if (SustainedNoteArray[t][n]) {
        SustainedNoteArray[t][n - 1] = SustainedNoteArray[t][n];
        SustainedNoteArray[t][n] = nullptr;
      }
  }
  RepaintNoteArea();
  return true;
}

// Half the time back to the previous peg, so pegs at 480 and 720 give 120. The first peg, or one
// out of range, uses half a MicroTickLength.
int32_t StaffWinObj2::HalfGapBeforePeg(int32_t peg) const {
  if (peg <= 1 || peg > GridArrayCounter[0]) return StaffDraw.MicroTickLength / 2;
  return (GridArrayTime[0][peg] - GridArrayTime[0][peg - 1]) / 2;
}

// Called for each pointer position of a drag. The first call fixes the anchor; later ones rebuild
// the time and pitch ranges from the anchor to the pointer, then repaint if something moved.
void StaffWinObj2::PossiblyHighlightANewSection(int32_t x, int32_t y) {
  if (CanShowNotation() && !NotationVars.EditableNotationMode) return;
  if (StartedHighlighting && x == LastXLoc && y == LastYLoc) return;
  // Holds the drag back until the pointer has entered the area below the header.
  if (!FinishedVScrolling) {
    if (!(y > HeaderH && y <= HClient)) return;
    FinishedVScrolling = true;
  }
  if (!CurrentlyHighlighting) return;
  MovedMouse = true;
  // Set to 0 for the lookups below, so every exit from here on has to put the clef back.
  const uint8_t keptClef = CurrentClef;
  CurrentClef = 0;
  const int n = GridArrayCounter[0];
  if (n == 0) {
    CurrentClef = keptClef;
    return;
  }
  auto pegX = [&](int p) { return GridArray[0][p]; };
  auto pegT = [&](int p) { return GridArrayTime[0][p]; };
  if (StartedHighlighting) {
    bool cleared = false;
    if (Song.TrackVars) {
      for (int s = 1; s <= kSongTrackCount; ++s) {
        cleared = cleared || Song.TrackVars->Selected[s];
        Song.TrackVars->Selected[s] = false;
      }
      Song.TrackVars->CurrentTrack = TrackNumber;
    }
    if (cleared && StaffEditHooks.SelectionsCleared) StaffEditHooks.SelectionsCleared(StaffHandle());
    const int p = FindNearestPeg(x);
    x = pegX(p);
    HighlightStartXLoc = x;
    HighlightStartYLoc = y;
    FromValue = pegT(p);
    // The anchor's own slot, kept for the whole drag so that reversing direction can't lose it.
    // With pegs 240 ticks apart, a start at 480 covers 360 to 599, and the next slot begins at
    // 600.
    OriginalFromHighlightTime = FromValue - HalfGapBeforePeg(p);
    const int32_t next = p < n ? pegT(p + 1) : FirstQNoteTime + TicksPerScreen;
    OriginalThruHighlightTime = FromValue + (next - FromValue) / 2 - 1;
    LastXLoc = x;
    LastYLoc = y;
    HDirectionBeyondClient = VDirectionBeyondClient = 0;
  } else {
    if (x >= 0 && x <= WClient) {
      const int p = FindNearestPeg(x);
      // Until the pointer is nearer to another peg it counts as not having moved sideways.
      if (std::abs(pegX(p) - HighlightStartXLoc) <= 1) x = HighlightStartXLoc;
    }
    if (std::abs(x - HighlightStartXLoc) <= 1) x = HighlightStartXLoc;
    if (std::abs(y - HighlightStartYLoc) <= 1) y = HighlightStartYLoc;
  }
  // AutoScrollStep reads these two directions to decide which way to scroll.
  HDirectionBeyondClient = x > WClient ? 1 : x < 0 ? -1 : 0;
  VDirectionBeyondClient = y > HClient ? 1 : y < 0 ? -1 : 0;
  const int32_t cx = std::clamp(x, 0, WClient);
  // AutoScrollStep puts the anchor at 30000 or -30000 once it has scrolled off the screen. No peg
  // stands for it then, so the range's value on that side is kept.
  const bool startInside = HighlightStartXLoc >= 0 && HighlightStartXLoc <= WClient;
  const int startPeg = FindNearestPeg(HighlightStartXLoc);
  // Time range: half-slot margins round the pegs of the two edges.
  auto thruMargin = [&](int q) { return q <= 1 ? StaffDraw.MicroTickLength / 2 : HalfGapBeforePeg(q) - 1; };
  // Dragging right with pegs 240 ticks apart, from 240 to 720, gives 120 to 839: half a slot
  // before the first peg and half a slot less one tick after the last.
  if (HighlightStartXLoc < cx) {
    const int q = FindNearestPeg(cx);
    if (startInside) FromValue = pegT(startPeg);
    FromValue = std::min(OriginalFromHighlightTime, FromValue);
    ThruValue = pegT(q) + thruMargin(q);
    FromX = HighlightStartXLoc;
    ThruX = pegX(q) - 1 < HighlightStartXLoc ? HighlightStartXLoc : pegX(q) - 1;
    if (startInside) FromValue = std::min(FromValue, pegT(startPeg) - HalfGapBeforePeg(startPeg));
    FromValue = std::max(0, FromValue);
  } else if (HighlightStartXLoc > cx) {
    const int q = FindNearestPeg(cx);
    FromValue = pegT(q) - HalfGapBeforePeg(q);
    if (startInside) {
      ThruValue = pegT(startPeg);
      // No margin after the screen's first peg when the drag goes left from it.
      if (startPeg > 1) ThruValue += thruMargin(startPeg);
    }
    FromValue = std::max(0, std::min(ThruValue, FromValue));
    ThruX = HighlightStartXLoc;
    FromX = pegX(q);
  } else {
    FromValue = std::max(0, pegT(startPeg) - HalfGapBeforePeg(startPeg));
    ThruValue = pegT(startPeg) + thruMargin(startPeg);
    FromX = ThruX = HighlightStartXLoc;
  }
  FromValue = std::max(0, FromValue);
  ThruValue = std::max(0, ThruValue);
  // Pitch range from the two heights (a height with no note counts as 60).
  auto pitch = [&](int32_t yy) {
    // The lookup takes document heights, hence VPos is added to the client height.
    int32_t v = YPosToNoteNumber(yy + VPos);
    if (v < 0 || v > 127) v = 60;
    return static_cast<uint8_t>(std::clamp(TransposeVisualToActual(v), 0, 127));
  };
  const bool startYInside = HighlightStartYLoc >= 0 && HighlightStartYLoc <= HClient;
  // Heights grow downwards, so a drag down makes the anchor the high note. An anchor outside the
  // client keeps the pitch it had before.
  if (y > HighlightStartYLoc) {
    if (startYInside) StaffDraw.FromThruHighNote = pitch(HighlightStartYLoc);
    StaffDraw.FromThruLowNote = pitch(y);
    StaffDraw.FromThruHighNote = std::max(StaffDraw.FromThruLowNote, StaffDraw.FromThruHighNote);
    FromY = HighlightStartYLoc;
    ThruY = y;
  } else if (y < HighlightStartYLoc) {
    if (startYInside) StaffDraw.FromThruLowNote = pitch(HighlightStartYLoc);
    StaffDraw.FromThruHighNote = pitch(y);
    StaffDraw.FromThruHighNote = std::max(StaffDraw.FromThruLowNote, StaffDraw.FromThruHighNote);
    FromY = y;
    ThruY = HighlightStartYLoc;
  } else {
    // Without vertical movement the range is one pitch, taken from the pointer only if none is set
    // yet.
    if (StaffDraw.FromThruHighNote == 255) StaffDraw.FromThruHighNote = pitch(y);
    StaffDraw.FromThruLowNote = StaffDraw.FromThruHighNote;
    FromY = ThruY = HighlightStartYLoc;
  }
  const bool moved = StartedHighlighting || x != LastXLoc || y != LastYLoc;
  StartedHighlighting = false;
  // Positions outside the client are not remembered, so a pointer held out there still counts as
  // moved on the next call.
  if (x >= 0 && x <= WClient) LastXLoc = x;
  if (y >= 0 && y <= HClient) LastYLoc = y;
  CurrentClef = keptClef;
  if (!moved) return;
  PaintRegion();
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 2, 0);
  if (StaffEditHooks.RegionChanged) StaffEditHooks.RegionChanged();
}

// One scroll step of a drag beyond the client, sideways before vertical. Returns false when the
// view could not move, or when playing or not dragging.
bool StaffWinObj2::AutoScrollStep() {
  if (IsPlaying() || !CurrentlyHighlighting) return false;
  const double ppq = std::max(PPQ(), 1);
  if (HDirectionBeyondClient != 0) {
    const int32_t old = HPos;
    // HPos counts quarter notes: a screen of 7680 ticks at 480 per quarter steps by 16. Going back
    // uses the previous line's own length, which may differ from this one's.
    const int32_t hpos = HDirectionBeyondClient < 0
                             ? std::max(0, HPos - static_cast<int32_t>(std::lround(TicksOfPriorScreen(CalcCurrentMeasure()) / ppq)))
                             : HPos + std::max(1, static_cast<int32_t>(std::lround(TicksPerScreen / ppq)));
    if (hpos == old) return false;
    ScrollScreenTo(hpos);
    if (HPos == old) return false;
    const int32_t q = FirstQNoteTime;
    if (HDirectionBeyondClient < 0) {
      FromValue = std::min(FromValue, q);
      // The end shrinks to just before the new screen but never past the anchor's slot. If the
      // drag began at 7680 and the screen is now at 0, the end stays in that slot and the anchor
      // lies off to the right.
      ThruValue = std::max(0, std::max(std::min(q - 1, ThruValue), OriginalThruHighlightTime));
      HighlightStartXLoc = ThruValue < q ? -30000 : 30000;
      LastXLoc = 0;
    } else {
      const int32_t e = q + TicksPerScreen - 1;
      ThruValue = std::max(e, ThruValue);
      // The mirror case: the start moves towards the anchor's slot as screens pass, but not beyond
      // it.
      FromValue = std::max(0, std::min(OriginalFromHighlightTime, std::max(FromValue, e + 1)));
      HighlightStartXLoc = FromValue > e ? 30000 : -30000;
      LastXLoc = WClient;
    }
    // The song position follows the scroll, so tempo and meter have to be chased to the same tick.
    Now = q;
    if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
    ChaseTempoToTick(Now);
    ChaseMeterToTick(Now);
    // The main window's position displays follow the new screen.
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 4, 1, 0);
  } else if (VDirectionBeyondClient != 0) {
    // Document coordinates while the view moves.
    const int32_t oldV = VPos;
    FromY += oldV;
    ThruY += oldV;
    LastYLoc += oldV;
    HighlightStartYLoc += oldV;
    // A third of the client height per step: 600 pixels move by 200, and only the edge on the
    // drag's side is extended.
    const int32_t s = static_cast<int32_t>(std::lround(HClient / 3.0 * VDirectionBeyondClient));
    if (s > 0) {
      ThruY += s;
      LastYLoc = ThruY;
    } else {
      FromY += s;
      LastYLoc = FromY;
    }
    ScrollVerticallyTo(oldV + s);
    // Back to client coordinates with the new VPos. This comes before the return below, or an
    // unmoved view would keep document values.
    FromY -= VPos;
    ThruY -= VPos;
    LastYLoc -= VPos;
    HighlightStartYLoc -= VPos;
    if (VPos == oldV) return false;
  } else {
    return false;
  }
  PaintRegion();
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 2, 0);
  if (StaffEditHooks.RegionChanged) StaffEditHooks.RegionChanged();
  return true;
}

// Derives the region's heights from its pitches after a zoom, resize or scroll change; the high
// note gives the upper edge.
void StaffWinObj2::RecalcFromThruY() {
  if (StaffDraw.FromThruLowNote == 255 || StaffDraw.FromThruHighNote == 255) return;
  FromY = NoteNumToYPos(StaffDraw.FromThruHighNote, nullptr) - VPos;
  ThruY = NoteNumToYPos(std::max<uint8_t>(StaffDraw.FromThruLowNote, 1), nullptr) - VPos;
}

// Returns an empty rectangle when the range misses the window, no pitch is set or there are no
// pegs. An end past the window reaches to WClient.
QRect StaffWinObj2::FromThruRect() const {
  if (ThruValue < FirstQNoteTime || FromValue > FirstQNoteTime + TotalTicksPerWindow) return {};
  if (StaffDraw.FromThruHighNote == 255 && StaffDraw.FromThruLowNote == 255) return {};
  if (GridArrayCounter[0] == 0) return {};
  const int32_t left = FromValue > FirstQNoteTime ? GridArray[0][std::max(1, TotalPegsOfTIme(FromValue, 0))]
                                                  : GridArray[0][1];
  const int32_t right = ThruValue < FirstQNoteTime + TotalTicksPerWindow
                            ? GridArray[0][std::max(1, TotalPegsOfTIme(ThruValue, 0))]
                            : WClient;
  // Ordered corners, with one extra pixel below so that a single-pitch region still has height.
  return QRect(QPoint(std::min(left, right), std::min(FromY, ThruY)),
               QPoint(std::max(left, right), std::max(FromY, ThruY) + 1));
}

}  // namespace vx

namespace vx {

// Takes a one-based index and redraws only the head. RedrawingNote is set just around the DrawNote
// call, while CurrentChordSymbol keeps this note's chord afterwards.
void StaffWinObj2::RedrawNoteHead(QPainter* dc, int32_t index, uint8_t color) {
  if (!dc || index < 1 || index > NumberOfNotes) return;
  const NoteRec& n = NoteArray[index];
  const uint8_t code = n.NoteHeadType;
  const bool hollow = code == 'w' || code == 'h' || code == 'H' || code == (kGlyphHollowHead & 0xFF);
  // The head is spelled and coloured by the chord it was drawn under.
  CurrentChordSymbol = n.ChordSymbol;
  RedrawingNote = true;
  // XPosition is the head's centre, so half a note width is taken off to get the left edge.
  DrawNote(dc, static_cast<uint8_t>(n.NoteNumber), hollow ? 101 : 100, n.XPosition - HalfofNoteWidth, color, 0,
           n.StaffPosition, 0, false, n.NoteIsTreble, 0, 0, code == 255 /* a grace note */, n.SeqPtr, -1000000);
  RedrawingNote = false;
}

}  // namespace vx
