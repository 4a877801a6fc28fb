// StaffWinObj2: the notation symbols of a track (controller 89 groups with
// their controller 90 data): the time a point symbol belongs to, their
// upkeep when symbols or ranges change (deleting, shortening, orphans), and
// putting one on the staff through the "Notation Event" dialog. Groups leave
// the track through the window's one removal routine.
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/dialog_globals.h"
#include "editing/engine_suspension.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/ui/notation_event_dialog.h"
#include "notation/engine/ui/staff_drawing.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int32_t kNearNote = 120;  // ticks within which a point symbol belongs to a note

// A snapshot in track order: events inserted later do not appear in it. The walk ends at the
// track's tail, not at a null next pointer.
std::vector<EvPntr> TrackEvents(int t) {
  std::vector<EvPntr> v;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) v.push_back(e);
  return v;
}

// Gives v.size() when the event is not in the list.
size_t IndexOf(const std::vector<EvPntr>& v, const EvRec* e) {
  return static_cast<size_t>(std::find(v.begin(), v.end(), e) - v.begin());
}


// The controller 90 events directly after a group's controller 89 (at most four).
int GroupData(const std::vector<EvPntr>& v, size_t i, EvPntr data[4]) {
  int n = 0;
  for (size_t j = i + 1; j < v.size() && n < 4 && IsControllerEvent(v[j], kSymbolDataController); ++j) data[n++] = v[j];
  return n;
}

// The group event stores the type code less one, so type code 4 is found as value 3.
bool IsGroupOf(const EvRec* e, uint8_t typeCode) {
  return IsControllerEvent(e, kSymbolGroupController) && e->ByteC + 1 == typeCode;
}

}  // namespace

// Removes a controller 89 event with the whole run of controller 90 events directly after it.
// Returns the event that followed the run, or null at the track's end, so that a loop can go on
// from there without touching a removed event.
EvPntr StaffWinObj2::RemoveSymbolGroup(EvPntr group) {
  const int t = TrackNumber;
  if (!group || t < 1 || t > kTrackSlotCount) return nullptr;
  std::vector<EvPntr> doomed{group};
  EvPntr e = group;
  while (e != Song.TrackEventTails[t] && IsControllerEvent(e->next, kSymbolDataController)) {
    e = e->next;
    doomed.push_back(e);
  }
  // Must be read before the removals, after which e can no longer be followed.
  EvPntr after = e == Song.TrackEventTails[t] ? nullptr : e->next;
  TEngineOffLists off;
  for (EvPntr d : doomed) RemoveTrackEvent(d);
  return after;
}

// Writes values[0] as the controller 89 event and the others as controller 90 events at the same
// tick. Each is inserted directly after the one before, because GroupData and RemoveSymbolGroup
// recognise a group only by this adjacency. beforeEqual puts the group ahead of events already at
// that tick, otherwise it goes behind them. Returns the group's first event, or null if nothing
// was inserted.
EvPntr StaffWinObj2::InsertSymbolGroup(int32_t time, const std::vector<uint8_t>& values, bool beforeEqual) {
  const int t = TrackNumber;
  if (values.empty() || IsPlaying() || t < 1 || t > kTrackSlotCount) return nullptr;
  time = std::clamp(time, 0, 16777215);
  TEngineOffLists off;
  // The neighbour: the first event at or after the time (before it), or the
  // last event at or before it (after it).
  EvPntr prev = nullptr, at = nullptr;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (beforeEqual ? e->TimeStamp >= time : e->TimeStamp > time) {
      at = e;
      break;
    }
    prev = e;
  }
  const EvRec* near = at ? at : prev;
  // The group takes the channel of its neighbour. Events from 0xF0 up carry no channel, so then,
  // or on an empty track, the insert setting is used; it counts from 1, so 10 becomes 9, and 0 is
  // treated as 1.
  const uint8_t channel = near && near->EventType < 0xF0 ? near->EventType & 0x0F
                                                         : static_cast<uint8_t>((std::max<int>(NotationSet.NotationInsertChannel, 1) - 1) & 0x0F);
  EvRec v{};
  v.TimeStamp = time;
  v.EventType = static_cast<uint8_t>(0xB0 | channel);
  EvPntr first = nullptr, last = nullptr;
  for (size_t i = 0; i < values.size(); ++i) {
    v.ByteB = i == 0 ? kSymbolGroupController : kSymbolDataController;
    v.ByteC = values[i] & 0x7F;
    v.next = nullptr;
    // Only the first event needs the neighbour: it goes after prev, or before at when nothing
    // precedes it.
    if (!last) last = prev ? InsertEventCopy(&v, t, prev, false) : InsertEventCopy(&v, t, at, true);
    else last = InsertEventCopy(&v, t, last, false);
    if (!last) break;
    if (!first) first = last;
  }
  // A symbol placed past the song's end moves the end out to it.
  if (time > Song.TimeVars->EndTick) Song.TimeVars->EndTick = time;
  UpdateHighestMidiTrack();
  UpdateStaffTrackPointers();
  return first;
}

// Decides by drawn height rather than by note number: y grows downwards, so a note drawn lower
// than the split note belongs to staff 1. One at the same height as the split belongs to staff 0.
int StaffWinObj2::ClefOfNote(uint8_t noteNum, const EvRec* theEvent) const {
  const auto split = static_cast<uint8_t>(std::clamp<int32_t>(FnBassTrebleClefSplitAt(), 0, 127));
  return NoteNumToYPos(noteNum, theEvent) > NoteNumToYPos(split, nullptr) ? 1 : 0;
}

bool StaffWinObj2::OnStaff(const EvRec* n, int clef) const {
  return IsNoteOnEvent(n) && ClefOfNote(static_cast<uint8_t>(EngravedNoteNumber(n->ByteB)), n) == clef;
}

// Codes up to 3 keep their own time. For the others the track is searched backwards for the
// nearest note of the staff: a symbol at 500 after a note at 480 yields 480, while with the note
// at 370 it stays at 500, being more than 120 ticks away. Nothing is changed in the track.
int32_t StaffWinObj2::PossiblyAdjustedEventTime(EvPntr theEvent, int clef, uint8_t typeCode) {
  const int t = TrackNumber;
  if (!theEvent) return 0;
  if (typeCode <= 3 || theEvent == Song.TrackEventHeads[t]) return theEvent->TimeStamp;
  const std::vector<EvPntr> v = TrackEvents(t);
  const size_t i = IndexOf(v, theEvent);
  for (size_t j = i; j-- > 0;) {
    const EvRec* e = v[j];
    if (e->TimeStamp < theEvent->TimeStamp - kNearNote) break;
    // An accent or staccatissimo of the same staff before it: the symbol keeps its time.
    if (IsControllerEvent(e, kSymbolGroupController) && e->ByteC >= 4 && e->ByteC <= 7 && j + 1 < v.size() &&
        IsControllerEvent(v[j + 1], kSymbolDataController) && v[j + 1]->ByteC == clef)
      break;
    if (OnStaff(e, clef)) return theEvent->TimeStamp - e->TimeStamp <= kNearNote ? e->TimeStamp : theEvent->TimeStamp;
  }
  return theEvent->TimeStamp;
}

// Takes the stored value, that is the type code less one. Each match replaces the candidate, so at
// most one group is removed: the last in track order between startTime and endTime. A controller
// 89 event without data after it does not count.
void StaffWinObj2::DeleteNearestGroupOfType(uint8_t value, int32_t theNow, int32_t startTime, int32_t endTime) {
  const int t = TrackNumber;
  EvPntr candidate = nullptr;
  for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp <= endTime; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->TimeStamp >= startTime && IsControllerEvent(e, kSymbolGroupController) && e->ByteC == value &&
        e != Song.TrackEventTails[t] && IsControllerEvent(e->next, kSymbolDataController) &&
        std::abs(e->TimeStamp - theNow) <= 999999)
      candidate = e;
  if (candidate) RemoveSymbolGroup(candidate);
}

void StaffWinObj2::DeleteNearestBoxedSectionLetterEventInThisRange(int32_t theNow, int32_t startTime, int32_t endTime) {
  DeleteNearestGroupOfType(nsSectionLetter - 1, theNow, startTime, endTime);
}

void StaffWinObj2::DeleteNearestChordHeightAdjustMentEventInThisRange(int32_t theNow, int32_t startTime, int32_t endTime) {
  DeleteNearestGroupOfType(nsChordHeightAdjustment - 1, theNow, startTime, endTime);
}

// Cuts back lines of this type and staff that begin before startTime and reach beyond it, so that
// they end there. Lines beginning at startTime or later are left to
// DeleteNotationEventsInThisRange.
int32_t StaffWinObj2::ShortenNotationEventsInThisRange(int32_t startTime, int32_t endTime, int clef, uint8_t typeCode) {
  (void)endTime;
  const int t = TrackNumber;
  if (GridArrayCounter[clef & 1] > 0 || GridArrayCounter[1 - (clef & 1)] > 0) {
    const int32_t p = NearestPegToTime(startTime, clef);
    // Pegs count from 1, so 0 means that none was found and the time stays as given.
    if (p > 0) startTime = GridArrayTime[clef & 1][p];
  }
  const std::vector<EvPntr> v = TrackEvents(t);
  // Lines that began more than 3840 ticks earlier are not looked at.
  const int32_t from = std::max(0, startTime - 3840);
  TEngineOffLists off;
  // Walking the snapshot keeps the remainder events inserted below out of the loop.
  for (size_t i = 0; i < v.size() && v[i]->TimeStamp < startTime; ++i) {
    EvPntr g = v[i];
    if (g->TimeStamp < from || !IsGroupOf(g, typeCode)) continue;
    EvPntr data[4] = {};
    const int n = GroupData(v, i, data);
    // With fewer than two data events there is no length to cut.
    if (n < 2 || data[0]->ByteC != clef) continue;
    // The third data event holds the ticks left over from whole length units; a group without it
    // has none.
    const int32_t extra = n >= 3 ? data[2]->ByteC : 0;
    if (g->TimeStamp + data[1]->ByteC * kSymbolLengthUnit + extra <= startTime) continue;
    // A line from 960 cut at 1200 keeps 240 ticks, stored as 240 / kSymbolLengthUnit and the
    // remainder.
    const int32_t keep = startTime - g->TimeStamp;
    data[1]->ByteC = static_cast<uint8_t>(std::min(keep / kSymbolLengthUnit, 127));
    const uint8_t rest = static_cast<uint8_t>(keep % kSymbolLengthUnit);
    if (n >= 3) {
      data[2]->ByteC = rest;
    } else {
      // Copying the length event gives the added remainder the same time, channel and controller,
      // and placing it directly after keeps it in the group.
      EvRec x = *data[1];
      x.ByteC = rest;
      x.next = nullptr;
      InsertEventCopy(&x, t, data[1], false);
    }
  }
  UpdateStaffTrackPointers();
  return 0;
}

// Both ends of the range are included, and only a group's start counts: a line reaching in from
// before stays.
int32_t StaffWinObj2::DeleteNotationEventsInThisRange(int32_t startTime, int32_t endTime, int clef, uint8_t typeCode) {
  const int t = TrackNumber;
  TEngineOffLists off;
  EvPntr e = Song.TrackEventHeads[t];
  // The head is tested again each time round, since a removal may have emptied the track.
  while (e && Song.TrackEventHeads[t] && e->TimeStamp <= endTime) {
    // A chord height's first data event is an offset, not a staff, so it must not be compared with
    // clef.
    if (e->TimeStamp >= startTime && IsGroupOf(e, typeCode) && e != Song.TrackEventTails[t] &&
        (typeCode == nsChordHeightAdjustment ||
         (IsControllerEvent(e->next, kSymbolDataController) && e->next->ByteC == clef))) {
      e = RemoveSymbolGroup(e);
      continue;
    }
    e = e == Song.TrackEventTails[t] ? nullptr : e->next;
  }
  return 0;
}

// Only type codes 4 to 9 can be orphans. For a symbol at 1000, a note of its staff at 900 keeps
// it; if the search reaches an event at 870 first, it is an orphan. A symbol at the head of the
// track has no note before it.
bool StaffWinObj2::IsEventOrphaned(EvPntr theEvent, int clef, uint8_t typeCode) {
  const int t = TrackNumber;
  if (typeCode < 4 || typeCode > 9 || !theEvent) return false;
  if (theEvent == Song.TrackEventHeads[t]) return true;
  const std::vector<EvPntr> v = TrackEvents(t);
  const size_t i = IndexOf(v, theEvent);
  // Other symbols stored at the same note (a staccato with an accent, in
  // either order) are passed over: the symbol stands at a note when one of
  // its staff lies at most 120 ticks before it.
  for (size_t j = i; j-- > 0;) {
    const EvRec* e = v[j];
    if (e->TimeStamp < theEvent->TimeStamp - kNearNote) return true;
    if (OnStaff(e, clef)) return false;
  }
  return false;
}

// Tests the stored values 3 to 8, which are type codes 4 to 9, whatever typeCode says. Returns the
// number of groups removed and repaints only if there were some.
int32_t StaffWinObj2::DeleteOrphanedNotationEvents(int clef, uint8_t typeCode) {
  (void)typeCode;
  const int t = TrackNumber;
  int32_t removed = 0;
  TEngineOffLists off;
  EvPntr e = Song.TrackEventHeads[t];
  while (e) {
    if (IsControllerEvent(e, kSymbolGroupController) && e->ByteC >= 3 && e->ByteC <= 8) {
      const uint8_t code = static_cast<uint8_t>(e->ByteC + 1);
      // Only the symbols of this staff (chord heights carry no staff).
      const bool ofStaff = code == nsChordHeightAdjustment ||
                           (e != Song.TrackEventTails[t] && IsControllerEvent(e->next, kSymbolDataController) && e->next->ByteC == clef);
      if (ofStaff && IsEventOrphaned(e, clef, code)) {
        e = RemoveSymbolGroup(e);
        ++removed;
        continue;
      }
    }
    e = e == Song.TrackEventTails[t] ? nullptr : e->next;
  }
  if (removed) RepaintNoteArea();
  return removed;
}

// Pegs run from 1 to the staff's count. Outside that the caller's fallback is returned, so callers
// may ask for the peg before the first or after the last.
int32_t StaffWinObj2::PegTick(int clef, int32_t peg, int32_t fallback) const {
  clef &= 1;
  if (peg < 1 || peg > std::min<int32_t>(GridArrayCounter[clef], kMaxPegsPerClef)) return fallback;
  return GridArrayTime[clef][peg];
}

// Works out staff, start and length from the pointer, Now and the selected region, then lets the
// dialog alter them before it removes or inserts. Section letters skip the dialog. Returns false
// during playback, after a cancelled dialog or when RequestUndo fails; the track is unchanged
// then.
bool StaffWinObj2::InsertDynamics(uint8_t eventType, int32_t theYLoc) {
  if (IsPlaying()) return false;
  const int32_t docY = theYLoc + VPos;
  const int32_t note = YPosToNoteNumber(docY);
  // Where the pointer gives no note number, the middle of the gap between the staves decides. With
  // StaffTop[1] 200, StaffDistance 120 and StaffHeight 40, anything below y = 160 belongs to staff
  // 1.
  int clef = note >= 0 ? (note < ClefSplit ? 1 : 0) : (docY > StaffTop[1] - (StaffDistance - StaffHeight) / 2 ? 1 : 0);
  const int32_t ppq = PPQ();
  const int32_t pegLen = std::max(ppq / 4, 1);
  int32_t start = Now;
  int32_t beats = 0, ticks = 0;
  const bool region = FromValue != ThruValue && !(StaffDraw.FromThruHighNote == 255 && StaffDraw.FromThruLowNote == 255);
  // Without a region the symbol goes to a note at the current peg. If the peg has none, a note
  // from 40 ticks before Now to 40 after the peg is taken, else Now stays the start.
  if (!region) {
    const int32_t p = NearestPegToTime(Now, clef);
    const int32_t pegTime = PegTick(clef, p, Now);
    const int32_t nextTime = PegTick(clef, p + 1, pegTime + pegLen);
    if (!LastNoteInThisRange(pegTime, nextTime, clef)) {
      if (EvPntr n = LastNoteInThisRange(std::max(0, Now - 40), pegTime + 40, clef)) start = n->TimeStamp;
    } else if (eventType != nsSectionLetter) {
      if (EvPntr n = LastNoteInThisRange(pegTime, nextTime - 1, clef)) start = n->TimeStamp;
    }
  } else {
    start = FromValue;
    const int32_t len = ThruValue - FromValue;
    beats = len / kSymbolLengthUnit;
    ticks = len % kSymbolLengthUnit;
    const int32_t pf = NearestPegToTime(FromValue, clef), pt = NearestPegToTime(ThruValue, clef);
    // A region shorter than one unit whose ends fall on the same or neighbouring pegs is widened
    // to the peg after it.
    if (len < kSymbolLengthUnit && std::abs(pt - pf) < 2) ticks = PegTick(clef, pt + 1, ThruValue + pegLen) - PegTick(clef, pf, FromValue);
  }

  if (eventType == nsSectionLetter) {
    int32_t at = RightClickTime;
    const int32_t m = TickToMeasure(at);
    const int32_t s2 = MeasureToTick(m), s3 = MeasureToTick(m + 1);
    // A letter just before a bar line goes to the bar line.
    if (std::abs(s3 - at) <= std::abs(s2 - at) && std::abs(s3 - at) < 15) {
      at = s3;
      Now = s3;
    }
    if (!RequestUndo()) return false;
    // The value 27 removes a letter within a quarter note of the spot; other values are stored as
    // the letter's last data.
    if (BoxedLetterInsertionVal == 27) {
      DeleteNearestBoxedSectionLetterEventInThisRange(at, at - ppq, at + ppq);
    } else {
      // Heights are stored around 64 to fit a controller's range of 0 to 127: -10 becomes 54.
      const int32_t height = std::clamp(YPosToLyricY(docY) + 64, 0, 127);
      InsertSymbolGroup(at, {static_cast<uint8_t>(nsSectionLetter - 1), static_cast<uint8_t>(height), BoxedLetterInsertionVal},
                        false);
    }
    NotifySongChanged();
    RepaintNoteArea();
    return true;
  }

  uint8_t type = eventType;
  bool insert = true;
  bool snap = SnapToNotesSetting != 0;
  int32_t offset = 0;
  if (!RunNotationEventDialog(type, start, beats, insert, snap, offset, clef, ticks, dynamic_cast<QWidget*>(this))) {
    RepaintNoteArea();
    return false;
  }
  SnapToNotesSetting = snap ? 1 : 0;
  clef &= 1;
  // Computed only now, because the dialog may have changed start, beats and ticks.
  int32_t end = start + kSymbolLengthUnit * beats + ticks;
  if (!RequestUndo()) return false;
  if (!insert) {
    if (type == nsChordHeightAdjustment) {
      DeleteNearestChordHeightAdjustMentEventInThisRange(start, start - ppq, start + ppq);
    } else {
      // Removal covers the peg's surroundings up to halfway to its neighbours: with pegs at 480,
      // 960 and 1440, a start at 960 clears 720 to 1200. At the first peg it begins at the peg
      // itself.
      const int32_t p = NearestPegToTime(start, clef);
      const int32_t at = PegTick(clef, p, start);
      const int32_t from = p > 1 ? (PegTick(clef, p - 1, at) + at) / 2 : at;
      const int32_t to = (at + PegTick(clef, p + 1, at + pegLen)) / 2;
      DeleteNotationEventsInThisRange(from, to, clef, type);
    }
    NotifySongChanged();
    RepaintNoteArea();
    return true;
  }
  // Makes room for the new symbol. A line first cuts back those of its type that reach in, then
  // removes those starting inside.
  if (type <= nsDecrescendo) {
    ShortenNotationEventsInThisRange(start, end, clef, type);
    DeleteNotationEventsInThisRange(start, end, clef, type);
  } else if (type <= nsMarcatoAccent) {
    // The point symbols from nsStaccato to nsMarcatoAccent replace one another, so each of these
    // types is cleared, not only the new one.
    for (uint8_t c = nsStaccato; c <= nsMarcatoAccent; ++c) DeleteNotationEventsInThisRange(start, end, clef, c);
  }
  // True when a single group is written at start further down. Snapped point symbols and chord
  // heights are inserted one by one in the branch below instead.
  bool ranged = type <= nsDecrescendo || !snap;
  if (snap) {
    if (type <= nsDecrescendo) {
      NotesInThisRange(start, end, clef, true);
      // The line ends at the peg after the last one, so that it spans the last note, and its
      // length is split anew.
      end = PegTick(clef, NearestPegToTime(end, clef) + 1, end + pegLen);
      const int32_t len = std::max(end - start, 0);
      beats = std::min(len / kSymbolLengthUnit, 127);
      ticks = len % kSymbolLengthUnit;
    } else if (type == nsChordHeightAdjustment) {
      // One chord height for each chord slot from start to end, both included.
      for (int32_t slot = ChordSlotOfTime(start); slot <= ChordSlotOfTime(end); ++slot)
        InsertSymbolGroup(BeatNumberToTick(slot), {static_cast<uint8_t>(type - 1), static_cast<uint8_t>(offset)}, false);
    } else {
      const int32_t p1 = NearestPegToTime(start, clef), p2 = NearestPegToTime(end, clef);
      for (int32_t p = std::max(p1, 1); p <= p2; ++p) {
        const int32_t at = PegTick(clef, p, start);
        const int32_t prevT = PegTick(clef, p - 1, at - pegLen), nextT = PegTick(clef, p + 1, at + pegLen);
        // Pegs without a note of this staff get no symbol.
        if (!LastNoteInThisRange(at, nextT - 1, clef)) continue;
        // The search reaches to both neighbouring pegs, so the symbol takes the tick of a note
        // played a little off the peg.
        EvPntr n = LastNoteInThisRange(prevT + 1, nextT - 1, clef);
        InsertSymbolGroup(n ? n->TimeStamp : at, {static_cast<uint8_t>(type - 1), static_cast<uint8_t>(clef)}, false);
      }
    }
  }
  if (ranged) {
    // A point symbol carries its staff (a chord height its offset); a line its length too.
    std::vector<uint8_t> values{static_cast<uint8_t>(type - 1)};
    if (type == nsChordHeightAdjustment) {
      values.push_back(static_cast<uint8_t>(offset));
    } else {
      values.push_back(static_cast<uint8_t>(clef));
      if (type <= nsDecrescendo) {
        values.push_back(static_cast<uint8_t>(std::clamp(beats, 0, 127)));
        values.push_back(static_cast<uint8_t>(std::clamp(ticks, 0, 127)));
        // A slur's offset is the fourth data event, the most that GroupData reads.
        if (type == nsSlur) values.push_back(static_cast<uint8_t>(offset));
      }
    }
    // Here the group goes ahead of events at the same tick; the snapped ones above go behind them.
    InsertSymbolGroup(start, values, true);
  }
  Now = start;
  NotifySongChanged();
  RepaintNoteArea();
  return true;
}

}  // namespace vx
