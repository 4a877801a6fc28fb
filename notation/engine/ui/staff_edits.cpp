// StaffWinObj2: changes a staff window makes to its track. Every change is
// refused while the song plays, takes its own undo level first (nothing is
// changed when the history refuses one), keeps the engine off the lists
// while they change, and tells the other windows afterwards. Events leave
// the track through one removal routine that drops every pointer the window
// holds to them before they are freed.
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "editing/engine_suspension.h"
#include "editing/undo_history.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/ui/beat_resolution_dialog.h"
#include "notation/engine/ui/staff_drawing.h"
#include "song/event_list.h"
#include "song/event_text_lines.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"

namespace vx {

// Each hook is tested before it is called, so any may stay unset: without Wait the thread sleeps
// instead, without SendEvent edits make no sound, and without RunEventDialog EditEvent returns
// false before touching anything.
TStaffEditHooks StaffEditHooks;
// Fractions of a whole note, indexed by duration type: index 2 holds 4, a quarter. Indexes 4 and 5
// both hold 16, but InsertEvent shortens neighbouring notes only for type 5, which is also the
// fallback for types above 8.
const uint8_t DurTypeValues[9] = {1, 2, 4, 8, 16, 16, 32, 64, 128};

namespace {

int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// A note-on with velocity 0 passes too, so callers that want sounding notes also check ByteC > 0.
bool IsNoteOn(const EvRec* e) { return e && e->EventType >= 0x90 && e->EventType <= 0x9F; }

void Pause(int32_t ms) {
  if (StaffEditHooks.Wait) StaffEditHooks.Wait(ms);
  else QThread::msleep(static_cast<unsigned long>(ms));
}

// The events of a track in order (the lists are singly linked; walks back use this).
std::vector<EvPntr> TrackEvents(int t) {
  // The vector is a snapshot of node pointers. It stays usable only while no event of the track is
  // removed, and a node merged later is not in it. The walk ends at the stored tail rather than
  // trusting the tail's next pointer.
  std::vector<EvPntr> v;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) v.push_back(e);
  return v;
}

}  // namespace

StaffWinObj2::~StaffWinObj2() = default;

// With no Switches block there is no clock to run, so the song counts as stopped and edits are
// allowed.
bool StaffWinObj2::IsPlaying() const { return Song.Switches && Song.Switches->ClockRunning.load(); }

// False means the caller must leave the track alone. A refused level is overruled only when the
// EventLevelUndo hook is set and answers that such undo is off; with no hook, the refusal stands.
bool StaffWinObj2::RequestUndo() {
  if (AddUndoLevel(kUndoEventLevelEdit, false, TrackNumber)) return true;
  // With undo for event-level editing switched off the edit is made without a level.
  return UndoHooks.EventLevelUndo && !UndoHooks.EventLevelUndo();
}

// The modified flag is set before the window check, so the song is marked as changed even when
// there is no main window to tell. SendMessage returns only after the receiver has handled the
// message, so the lists must be consistent before this is called.
void StaffWinObj2::NotifySongChanged() {
  Song.SongModified = true;
  if (MainWindowHandle == NullWindow) return;
  SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(StaffHandle()));
}

// The event must belong to this window's track, and the caller's own pointer is dead afterwards:
// anything still needed from the node, such as its time or next pointer, has to be read first. No
// undo level is taken here and no window is told; the callers do both.
void StaffWinObj2::RemoveTrackEvent(EvPntr e) {
  const int t = TrackNumber;
  if (!e || t < 1 || t > kTrackSlotCount) return;
  TEngineOffLists off;
  for (auto& row : SustainedNoteArray)
    for (EvPntr& s : row)
      if (s == e) s = nullptr;
  for (EvPntr& s : ScrubbedNoteOnArray)
    if (s == e) s = nullptr;
  if (StaffDraw.LastInsertedEvent == e) StaffDraw.LastInsertedEvent = nullptr;
  for (int32_t i = 1; i <= NumberOfNotes && i <= kNoteArraySize; ++i)
    if (NoteArray[i].SeqPtr == e) NoteArray[i].SeqPtr = nullptr;
  // The pool text is reached through the event, so it has to be released while the node still
  // exists, before the unlink.
  if (e->EventType == kTextEventType) FreeEventPoolText(e);
  UnlinkEvent(t, e);
  UpdateSongEnd();
  UpdateHighestMidiTrack();
  // The window's cursor never stays on the freed node.
  UpdateStaffTrackPointers();
}

// Drops the window's references without freeing or unlinking any event, for use when the song's
// lists themselves go away. Afterwards the window has no notes, no grid pegs and no track cursor
// until they are built again.
void StaffWinObj2::ForgetSongEvents() {
  ShutOffScrubbedNotes();
  for (auto& row : SustainedNoteArray)
    for (EvPntr& s : row) s = nullptr;
  StaffDraw.LastInsertedEvent = nullptr;
  // This loop is bounded by NumberOfNotes, so it must run before the count is zeroed; the other
  // way round, the old pointers would stay in the array.
  for (int32_t i = 1; i <= NumberOfNotes && i <= kNoteArraySize; ++i) NoteArray[i].SeqPtr = nullptr;
  NumberOfNotes = 0;
  for (int c = 0; c < 2; ++c) {
    for (GridInfoRec& g : GridArrayInfo[c]) g.HighestNotePtr = g.LowestNotePtr = nullptr;
    GridArrayCounter[c] = 0;
  }
  TrackPointer = FirstTrackPointer = LastTrackPointer = nullptr;
}

// The length in ticks is the note value's share of a whole note, scaled by the percentage. With
// ppq 120, type 2 and 90 percent: 120 * 4 / 4 * 0.9 = 108 ticks. A type above 8 is taken as 5, a
// sixteenth, which gives 27.
int32_t StaffWinObj2::InsertedNoteLength(uint8_t durType, int32_t ppq, uint8_t percent) {
  const int32_t v = DurTypeValues[durType <= 8 ? durType : 5];
  return Round(ppq * 4.0 / v * percent / 100.0);
}

// Returns the resolution set for one clef in the beat around the time, or 0 when the beat has
// none. If several events qualify, the last in the list wins; values outside 1 to 32 are passed
// over.
uint8_t StaffWinObj2::MicroResolutionOfTime(int32_t time, int clef) const {
  const int t = TrackNumber;
  const int32_t ppq = PPQ();
  // Beats are counted from FirstQNoteTime, and the remainder is taken twice so that earlier times
  // also round down. With ppq 120, line start 480 and time 100: -380 % 120 is -20, plus 120 is
  // 100, so the beat starts at 0.
  const int32_t beatStart = time - ((time - FirstQNoteTime) % ppq + ppq) % ppq;
  uint8_t res = 0;
  for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp < beatStart + ppq;
       e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->TimeStamp >= beatStart && IsControllerEvent(e, ResolutionControllerOfClef(clef)) && e->ByteC >= 1 &&
        e->ByteC <= 32)
      res = e->ByteC;
  return res;
}

namespace {

// A new event after (or before) the events already at its time, counted as the song wants.
EvPntr MergeOne(int t, EvPntr e, bool afterEqual) {
  // Links one allocated event into the track by way of the global scratch list. The current tick
  // is remembered here because the closing ChaseAllTracks has to bring the tracks back to that
  // position after the list has changed.
  const int32_t remembered = Song.TimeVars->CurrentTick.load();
  // Must be read before the count goes up below: only the first event of an empty track raises the
  // number of used tracks.
  const bool wasEmpty = Song.TrackVars->EventCount[t] == 0;
  // The scratch list may already hold something, so its three pointers are put aside, the list is
  // made to hold just this event for the merge, and they are restored afterwards.
  const EvPntr takeHead = ScratchHead, takeTail = ScratchTail, takeCursor = ScratchCursor;
  e->next = nullptr;
  ScratchHead = ScratchTail = ScratchCursor = e;
  MergeScratchIntoTrack(t, afterEqual);
  ScratchHead = takeHead;
  ScratchTail = takeTail;
  ScratchCursor = takeCursor;
  if (e->TimeStamp > Song.TimeVars->EndTick) Song.TimeVars->EndTick = e->TimeStamp;
  if (wasEmpty) {
    ++Song.TrackVars->UsedTrackCount;
    if (t <= kSongTrackCount && t > Song.TrackVars->LastUsedTrack) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(t);
  }
  ++Song.TrackVars->EventCount[t];
  ++TotalEventCount;
  ChaseAllTracks(remembered);
  return e;
}

}  // namespace

// The order matters: arguments are checked before an undo level is spent, the note is merged
// before its type marker is placed behind it, and prior notes are shortened only once
// LastInsertedEvent points at the new note. Windows are told after the engine has its lists back.
bool StaffWinObj2::InsertEvent(int32_t time, uint8_t noteNum, uint8_t channel, uint8_t noteType, bool play) {
  if (IsPlaying() || noteNum > 127) return false;
  const int t = TrackNumber;
  const int32_t ppq = PPQ();
  const uint8_t durType = CurrentDurType <= 8 ? CurrentDurType : 5;
  const int32_t v = DurTypeValues[durType];
  // Dur is a 16-bit field, so the length is clamped to 65535 before the cast; a larger value would
  // wrap to a short note.
  const int32_t length = std::clamp(InsertedNoteLength(durType, ppq, NotationSet.DurPercentage), 0, 65535);
  // Channels here count from 1. One outside 1 to 16 falls back to the insert channel of the
  // settings, and then to 1; the status byte is built as 0x90 + ch - 1, so channel 4 gives 0x93.
  const uint8_t ch = channel >= 1 && channel <= 16 ? channel
                     : NotationSet.NotationInsertChannel >= 1 && NotationSet.NotationInsertChannel <= 16 ? NotationSet.NotationInsertChannel
                                                                                  : 1;
  if (!RequestUndo()) return false;
  EvPntr e = nullptr;
  {
    TEngineOffLists off;
    AllocEvRec(e, kEvRecSize);
    if (!e) return false;
    e->EventType = static_cast<uint8_t>(0x90 + ch - 1);
    e->ByteB = noteNum;
    e->ByteC = std::min<uint8_t>(NotationSet.NotationInsertVelocity, 127);
    e->TimeStamp = std::max(time, 0);
    e->Dur = static_cast<uint16_t>(length);
    e->ScoreBits = 0;
    MergeOne(t, e, false);
    StaffDraw.LastInsertedEvent = e;
    UpdateStaffTrackPointers();
    // Types 2 to 4 are stored as a controller event right behind the note; a plain note, type 1,
    // has no such event.
    if (noteType >= 2 && noteType <= 4) {
      SetPseudoControllerAfter(e, t, noteType, false);
      UpdateStaffTrackPointers();
    }
    Now = e->TimeStamp;
    if (durType == 5) PossiblyShortenPriorNotes(Now);
    // The shortest values give their beat the resolution they need.
    if (v >= 32) {
      // The resolution is the number of slots in a quarter note: a 32nd needs 32 / 4 = 8, a 64th
      // 16 and a 128th 32. A beat that is already at least this fine is left as it is.
      const uint8_t need = static_cast<uint8_t>(Round(v / 4.0));
      const int clef = CurrentClef & 1;
      if (MicroResolutionOfTime(Now, clef) < need) {
        const int32_t beatStart = Now - ((Now - FirstQNoteTime) % ppq + ppq) % ppq;
        const uint8_t cc = ResolutionControllerOfClef(clef);
        // The coarser setting is taken out across the whole beat first. MicroResolutionOfTime lets
        // the last event win, so an old one later in the beat would otherwise override the new one
        // at its start.
        RemoveEvent(0xB0, cc, cc, beatStart, beatStart + ppq - 1, 1, 32);
        EvPntr r = nullptr;
        AllocEvRec(r, kEvRecSize);
        if (r) {
          r->EventType = static_cast<uint8_t>(0xB0 + ch - 1);
          r->ByteB = cc;
          r->ByteC = need;
          r->TimeStamp = beatStart;
          r->Dur = 0;
          r->ScoreBits = 0;
          MergeOne(t, r, false);
          UpdateStaffTrackPointers();
        }
      }
    }
  }
  // The note is sounded from a copy so that setting the velocity to 0 for the closing message does
  // not alter the stored event. The wait holds up the caller for 120 ms.
  if (play && NotationSet.PlayInsertedNotes && StaffEditHooks.SendEvent) {
    EvRec copy = *e;
    StaffEditHooks.SendEvent(t, copy);
    Pause(120);
    copy.ByteC = 0;
    StaffEditHooks.SendEvent(t, copy);
  }
  Song.TrackVars->PlayState[t] = 2;
  NotifySongChanged();
  if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
  ChaseTempoToTick(Now);
  ChaseMeterToTick(Now);
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, 0);
  return true;
}

// Fits the last inserted event and the notes before it around the given time. The new note runs to
// the next sounding note or the barline, and the note or chord before it in the bar is cut where
// the new one starts, each scaled by the duration percentage. It relies on LastInsertedEvent being
// in this track and does nothing otherwise.
void StaffWinObj2::PossiblyShortenPriorNotes(int32_t time) {
  EvPntr last = StaffDraw.LastInsertedEvent;
  if (!last) return;
  const int t = TrackNumber;
  const int32_t ppq = PPQ();
  const double p = NotationSet.DurPercentage / 100.0;
  Now = time;
  NEChaseTime(time);
  const MeterRec* m = NMeterPTR ? NMeterPTR : MeterHead;
  const int32_t barLen = std::max(1, (m ? m->Numerator : 4) * std::max(NTicksPerBeat, 1));
  const int32_t mTime = m ? m->Time : 0;
  // Bars are counted from the meter change in force, not from the song's start. With a meter
  // starting at 0 and bars of 480 ticks, time 1000 gives 1000 / 480 = 2, so the bar starts at 960.
  const int32_t barStart = mTime + (time - mTime) / barLen * barLen;
  const int32_t nextBar = barStart + barLen;
  // Notes within r ticks of each other count as struck together. At ppq 120 this is 10 ticks; a
  // beat resolution of 8 halves it to 5, so that close notes in a finely divided beat are not
  // mistaken for a chord.
  int32_t r = Round(ppq / 120.0 * 10);
  if (NotationVars.MicroEngravingActive) {
    if (const uint8_t res = MicroResolutionOfTime(time, CurrentClef & 1); res > 0)
      r = std::min(r, static_cast<int32_t>(4.0 / res * r));
  }
  const std::vector<EvPntr> events = TrackEvents(t);
  const auto at = std::find(events.begin(), events.end(), last);
  if (at == events.end()) return;
  int32_t end = nextBar;
  for (auto it = at + 1; it != events.end(); ++it)
    if (IsNoteOn(*it) && (*it)->ByteC > 0 && (*it)->TimeStamp > time + r) {
      end = (*it)->TimeStamp;
      break;
    }
  int32_t stop = std::min(nextBar, end);
  // A note just ahead of the barline would get almost no length, so it is measured into the next
  // bar. With r 10, bars of 480 and time 475, only 5 ticks remain; the end becomes 960, or an
  // earlier following note. The next bar's meter is chased for its length, then the chase is put
  // back to this bar.
  if (stop - time < r && stop == nextBar) {
    NChaseMeter(nextBar);
    const MeterRec* m2 = NMeterPTR ? NMeterPTR : m;
    const int32_t barLen2 = std::max(1, (m2 ? m2->Numerator : 4) * std::max(NTicksPerBeat, 1));
    if (end == nextBar) end = nextBar + barLen2;
    stop = std::min(nextBar + barLen2, end);
    NChaseMeter(barStart);
  }
  // LastInsertedEvent may also be a controller, as when InsertHardRest calls this; then only the
  // earlier notes are changed.
  if (IsNoteOn(last)) last->Dur = static_cast<uint16_t>(std::clamp(Round(p * (stop - time)), 0, 65535));
  // Earlier notes of the bar end where the new one starts; a chord with them too.
  bool shortened = false;
  int32_t f = 0;
  // The walk goes backwards in two stages. It first passes over notes within r of the new one,
  // which form a chord with it, until it finds an earlier note in the bar. It then treats that
  // note's chord partners, down to r ticks before it. Notes up to r ahead of the barline still
  // count as in the bar.
  for (auto it = at; it != events.begin();) {
    --it;
    EvPntr x = *it;
    if (!shortened) {
      if (x->TimeStamp < time && IsNoteOn(x) && x->ByteC > 0 && x->TimeStamp > barStart - r) {
        if (x->TimeStamp < time - r) {
          // The minimum means this note is only ever shortened. For a new note at 240, one at 120
          // with length 200 and 90 percent, the limit is 108; had it been 60 long, it would stay
          // 60.
          x->Dur = static_cast<uint16_t>(std::min<int32_t>(x->Dur, Round((time - x->TimeStamp) * p)));
          f = x->TimeStamp;
          shortened = true;
        }
      } else if (x->TimeStamp < barStart - r) {
        break;
      }
    } else {
      if (x->TimeStamp < f - r) break;
      if (IsNoteOn(x) && x->ByteC > 0)
        x->Dur = static_cast<uint16_t>(std::clamp(Round((time - x->TimeStamp) * p), 0, 65535));
    }
  }
  TrackPointer = last;
}

// Pass save as false when the caller has already taken the undo level, as EditEvent does when it
// moves an event; otherwise one edit would need two undos.
bool StaffWinObj2::DeleteEvent(EvPntr e, bool save) {
  if (IsPlaying()) return false;
  StaffDraw.LastInsertedEvent = nullptr;
  if (!e) return false;
  if (save && !RequestUndo()) return false;
  Song.SongModified = true;
  const int t = TrackNumber;
  // The node is freed below, but its time and note number are still needed, for Now and for the
  // closing velocity 0 message that silences the note if it is sounding.
  const EvRec copy = *e;
  {
    TEngineOffLists off;
    // The marker behind the note has to go first, because it is found through e->next. Left in the
    // list, it would attach itself to whichever event then came before it.
    if (e != Song.TrackEventTails[t] && IsFollowedByPseudoController(e, Song.TrackEventTails[t])) RemoveTrackEvent(e->next);
    Now = copy.TimeStamp;
    RemoveTrackEvent(e);
  }
  if (IsNoteOn(&copy) && StaffEditHooks.SendEvent) {
    EvRec off = copy;
    off.ByteC = 0;
    StaffEditHooks.SendEvent(t, off);
  }
  NotifySongChanged();
  return true;
}

// The dialog works on a copy, and the answer decides: 2 deletes the event, 1 applies the copy,
// anything else leaves the track as it was. The undo level is taken only after the dialog, so
// cancelling costs none.
bool StaffWinObj2::EditEvent(EvPntr e) {
  if (IsPlaying() || !e || !StaffEditHooks.RunEventDialog) return false;
  const int t = TrackNumber;
  EvRec copy = *e;
  copy.next = nullptr;
  uint8_t type = 1;
  const bool marked = IsNoteOn(e) && e != Song.TrackEventTails[t] && IsControllerEvent(e->next, kNoteTypeController);
  // The tail check keeps the test from reading past the track's last event, whose next pointer is
  // not part of the track.
  if (marked) {
    switch (e->next->ByteC) {
      case kNoteTypeOneSlot: type = 2; break;
      case kNoteTypeGrace: type = 3; break;
      case kNoteTypeGuitarBend: type = 4; break;
      default: type = 1; break;
    }
  }
  const uint8_t oldType = type;
  const int answer = StaffEditHooks.RunEventDialog(copy, type, t);
  if (answer == 2) {
    DeleteEvent(e, true);
    RepaintNoteArea();
    return true;
  }
  if (answer != 1) {
    RepaintNoteArea();
    return false;
  }
  if (!RequestUndo()) return false;
  Song.SongModified = true;
  {
    TEngineOffLists off;
    // The list is ordered by time, so an event that keeps its time can be changed in place and
    // pointers to it stay good. One whose time changed is deleted and merged again as a new node,
    // and the old pointer must not be used after that.
    if (copy.TimeStamp == e->TimeStamp) {
      e->EventType = copy.EventType;
      e->ByteB = copy.ByteB;
      e->ByteC = copy.ByteC;
      e->Dur = copy.Dur;
      e->ScoreBits = copy.ScoreBits;
      if (type >= 2 && type <= 4) SetPseudoControllerAfter(e, t, type, false);
      else if (oldType != 1 && marked) RemoveTrackEvent(e->next);
      UpdateStaffTrackPointers();
      // A note type set or taken away changes the track's event count.
      if ((type >= 2 && type <= 4) || oldType != type)
        for (HWND w : {BarsWindowHandle, TracksWindowHandle, TrackSheetHandle})
          if (w != NullWindow) SendMessage(w, WM_USER + 1, 0, 0);
    } else {
      DeleteEvent(e, false);
      EvPntr n = nullptr;
      AllocEvRec(n, kEvRecSize);
      if (n) {
        *n = copy;
        MergeOne(t, n, false);
        if (type >= 2 && type <= 4) SetPseudoControllerAfter(n, t, type, false);
        Now = n->TimeStamp;
      }
      UpdateStaffTrackPointers();
      if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
      ChaseTempoToTick(Now);
      ChaseMeterToTick(Now);
      // The position displays follow the moved note.
      if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, 0);
    }
  }
  NotifySongChanged();
  RepaintNoteArea();
  return true;
}

// Adds a plain note at Now, without sounding it, and only on tracks of type 1 in editable mode.
void StaffWinObj2::InsertAStaffNote(uint8_t noteNum, uint8_t channel) {
  if (!Song.TrackVars || Song.TrackVars->TrackType[TrackNumber] != 1 || !NotationVars.EditableNotationMode) return;
  if (InsertEvent(Now, noteNum, channel, 1, false)) RepaintNoteArea();
}

// Removes this track's events whose kind matches on any channel, since only the upper four bits of
// the status are compared. All time and value bounds are inclusive. It takes no undo level, so
// callers must have one already, and it returns the number removed.
int32_t StaffWinObj2::RemoveEvent(uint8_t eType, uint8_t byteBL, uint8_t byteBH, int32_t startTime, int32_t endTime,
                                  uint8_t byteCL, uint8_t byteCH) {
  const int t = TrackNumber;
  // Matches are gathered before the first removal, because removing a node frees it and the walk
  // would then read its next pointer from freed memory.
  std::vector<EvPntr> doomed;
  for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp <= endTime; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->TimeStamp >= startTime && (e->EventType & 0xF0) == (eType & 0xF0) && e->EventType < 0xF0 &&
        e->ByteB >= byteBL && e->ByteB <= byteBH && e->ByteC >= byteCL && e->ByteC <= byteCH)
      doomed.push_back(e);
  if (doomed.empty()) return 0;
  TEngineOffLists off;
  for (EvPntr e : doomed) RemoveTrackEvent(e);
  return static_cast<int32_t>(doomed.size());
}

// Takes no undo level itself; InsertHardRest and BeatResDialog request theirs first. It returns
// null while playing or when no event could be allocated, and it moves Now and the current tick to
// the new event.
EvPntr StaffWinObj2::InsertController(int32_t time, uint8_t number, uint8_t value, bool lastAtTime) {
  if (IsPlaying()) return nullptr;
  const int t = TrackNumber;
  EvPntr e = nullptr;
  {
    TEngineOffLists off;
    AllocEvRec(e, kEvRecSize);
    if (!e) return nullptr;
    e->EventType = 0xB0;
    e->ByteB = number;
    e->ByteC = value;
    e->TimeStamp = std::max(time, 0);
    e->Dur = 0;
    e->ScoreBits = 0;
    MergeOne(t, e, lastAtTime);
    StaffDraw.LastInsertedEvent = e;
    UpdateStaffTrackPointers();
    // The channel of the neighbouring event, or the insert channel on an empty track.
    if (Song.TrackVars->EventCount[t] > 1) {
      // The neighbour is the following event or, when the new one is last, the track's first. The
      // count above 1 guarantees that this is another event. A neighbour with status 0x93 gives
      // 0xB3; one at 0xF0 or above carries no channel, so the lower bits become 0.
      const EvRec* n = e != Song.TrackEventTails[t] ? e->next : Song.TrackEventHeads[t];
      e->EventType = static_cast<uint8_t>(0xB0 | (n->EventType < 0xF0 ? n->EventType & 0x0F : 0));
    } else {
      e->EventType = static_cast<uint8_t>(0xB0 | ((std::max<int>(NotationSet.NotationInsertChannel, 1) - 1) & 0x0F));
    }
  }
  Now = e->TimeStamp;
  Song.TrackVars->PlayState[t] = 2;
  NotifySongChanged();
  if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
  ChaseTempoToTick(Now);
  ChaseMeterToTick(Now);
  return e;
}

// A hard rest is a controller event with the clef's resolution controller number and cVal as its
// value, placed at the peg nearest to xPos. If the same one is already there, nothing is done and
// no undo level is spent.
bool StaffWinObj2::InsertHardRest(int32_t xPos, uint8_t cVal) {
  if (!CanShowNotation() || !NotationVars.EditableNotationMode || IsPlaying()) return false;
  const int clef = CurrentClef & 1;
  const uint8_t cc = ResolutionControllerOfClef(clef);
  const int32_t ppq = PPQ();
  const int32_t peg = FindNearestPeg(xPos);
  const int32_t time = GridArrayCounter[clef] > 0 ? GridArrayTime[clef][peg] : FirstQNoteTime;
  Now = time;
  if (SearchForEvent(0xB0, cc, cc, time, time, cVal, cVal)) return false;
  if (!RequestUndo()) return false;
  const uint8_t m = MicroResolutionOfTime(time, clef);
  // The rest covers one slot of the beat's resolution, or a sixteenth when none is set. At ppq
  // 120, resolution 8 gives 15 ticks and none gives 30, so the inclusive range ends at time + 14
  // or time + 29.
  const double length = m > 0 ? static_cast<double>(ppq) / m : ppq * 4.0 / 16;
  const int32_t end = time + Round(length) - 1;
  int32_t s = time, e = end;
  {
    TEngineOffLists off;
    // Answering no keeps the notes, but the rest is still inserted.
    if (NotesInThisRange(s, e, clef, false) > 0 && YesNoMessageBox(PS(1438))) {
      std::vector<EvPntr> notes;
      for (EvPntr x = Song.TrackEventHeads[TrackNumber]; x && x->TimeStamp <= end;
           x = x == Song.TrackEventTails[TrackNumber] ? nullptr : x->next)
        if (x->TimeStamp >= time && IsNoteOn(x) && (clef == 0 ? x->ByteB >= ClefSplit : x->ByteB < ClefSplit))
          notes.push_back(x);
      for (EvPntr x : notes) RemoveTrackEvent(x);
    }
    InsertController(time, cc, cVal, false);
    // This works from LastInsertedEvent, which InsertController has just set to the rest's event,
    // so it must follow that call.
    PossiblyShortenPriorNotes(time);
  }
  RepaintNoteArea();
  return true;
}

// Removes matching rests around the nearest peg. True means the request was carried out, not that
// a rest was found; HardRestAtPeg answers that question.
bool StaffWinObj2::DeleteHardRest(int32_t xPos, uint8_t cVal, bool redraw) {
  if (!Song.TrackEventHeads[TrackNumber] || !CanShowNotation() || !NotationVars.EditableNotationMode || IsPlaying()) return false;
  if (!RequestUndo()) return false;
  Song.SongModified = true;
  const int clef = CurrentClef & 1;
  const uint8_t cc = ResolutionControllerOfClef(clef);
  const int32_t ppq = PPQ();
  const int32_t peg = FindNearestPeg(xPos);
  const int32_t time = GridArrayCounter[clef] > 0 ? GridArrayTime[clef][peg] : FirstQNoteTime;
  Now = time;
  const uint8_t m = MicroResolutionOfTime(time, clef);
  // The window reaches half a slot to either side, in whole ticks: at ppq 120 that is 120 / 8 / 2
  // = 7 for resolution 8, and 15 when none is set.
  const int32_t half = m > 0 ? ppq / m / 2 : ppq * 4 / 16 / 2;
  RemoveEvent(0xB0, cc, cc, std::max(0, time - half), time + half, cVal, cVal);
  if (redraw && MainWindowHandle != NullWindow) {
    SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  }
  return true;
}

// Uses the same peg and half-slot window as DeleteHardRest, so it finds exactly what that would
// remove; the two calculations have to be changed together.
bool StaffWinObj2::HardRestAtPeg(int32_t xPos, uint8_t cVal) {
  if (!Song.TrackEventHeads[TrackNumber] || !CanShowNotation()) return false;
  const int clef = CurrentClef & 1;
  const uint8_t cc = ResolutionControllerOfClef(clef);
  const int32_t ppq = PPQ();
  const int32_t peg = FindNearestPeg(xPos);
  const int32_t time = GridArrayCounter[clef] > 0 ? GridArrayTime[clef][peg] : FirstQNoteTime;
  const uint8_t m = MicroResolutionOfTime(time, clef);
  const int32_t half = m > 0 ? ppq / m / 2 : ppq * 4 / 16 / 2;
  return SearchForEvent(0xB0, cc, cc, std::max(0, time - half), time + half, cVal, cVal);
}

// The tests match those of RemoveEvent, bounds included, and the channel is ignored here as well.
bool StaffWinObj2::SearchForEvent(uint8_t eType, uint8_t byteBL, uint8_t byteBH, int32_t startTime, int32_t endTime,
                                  uint8_t byteCL, uint8_t byteCH) const {
  const int t = TrackNumber;
  for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp <= endTime; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->TimeStamp >= startTime && e->EventType < 0xF0 && (e->EventType & 0xF0) == (eType & 0xF0) &&
        e->ByteB >= byteBL && e->ByteB <= byteBH && e->ByteC >= byteCL && e->ByteC <= byteCH)
      return true;
  return false;
}

// Counts the sounding notes on one clef's side of ClefSplit, where the split note itself belongs
// to clef 0. With adjustTimes and at least two notes, the range shrinks to the first and last of
// them: 0 to 479 with notes at 120, 240 and 360 becomes 120 to 360.
int32_t StaffWinObj2::NotesInThisRange(int32_t& startTime, int32_t& endTime, int clef, bool adjustTimes) const {
  const int t = TrackNumber;
  int32_t count = 0, first = 0, last = 0;
  const int32_t from = std::max(0, startTime - 3840);
  for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp <= endTime; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (e->TimeStamp < from || e->TimeStamp < startTime || !IsNoteOn(e) || e->ByteC == 0) continue;
    if (clef == 0 ? e->ByteB < ClefSplit : e->ByteB >= ClefSplit) continue;
    if (count == 0) first = e->TimeStamp;
    last = e->TimeStamp;
    ++count;
  }
  if (adjustTimes && count > 1) {
    startTime = first;
    endTime = last;
  }
  return count;
}

// Of several notes at the same last time, the one stored last is returned; null means the range
// has none for this clef.
EvPntr StaffWinObj2::LastNoteInThisRange(int32_t startTime, int32_t endTime, int clef) const {
  const int t = TrackNumber;
  EvPntr found = nullptr;
  for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp <= endTime; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->TimeStamp >= startTime && IsNoteOn(e) && e->ByteC > 0 &&
        (clef == 0 ? e->ByteB >= ClefSplit : e->ByteB < ClefSplit))
      found = e;
  return found;
}

void StaffWinObj2::ChangeChannelOfOtherNotesInChord(uint8_t channel, EvPntr theEvent) {
  if (!theEvent) return;
  const int t = TrackNumber;
  // Notes up to 15 ticks away at ppq 120, on either side, count as the same chord; the window
  // grows with ppq.
  const int32_t w = Round(PPQ() / 120.0 * 15);
  const int32_t time = theEvent->TimeStamp;
  const uint8_t n = theEvent->ByteB;
  for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp <= time + w; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (e == theEvent || e->TimeStamp < std::max(time - w, 0) || !IsNoteOn(e)) continue;
    if (channel == 8 && e->ByteB < n) e->EventType = 0x97;
    else if (channel == 7 && e->ByteB > n) e->EventType = 0x98;
  }
  NEChaseTime(Now);
}

// Fills BeatRes with the settings found in the beat, lets the dialog edit them, then writes both
// clefs back under a single undo level.
void StaffWinObj2::BeatResDialog(int32_t time) {
  const int t = TrackNumber;
  if (Song.TrackVars && (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3)) {
    ErrorMessageBox(PS(1462));
    return;
  }
  const int32_t keptNow = Now;
  const int32_t ppq = PPQ();
  CurrentDivisionsPerBeat = SongNotationResolution();
  BeatRes.BeatResSong = BeatRes.BeatResBass = BeatRes.BeatResTreble = SongNotationResolution();
  const int32_t b = BeatOfTime(time);
  // BeatOfTime counts from 1: with ppq 120 and a line starting at 480, beat 3 covers ticks 720 to
  // 839.
  const int32_t startTime = (b - 1) * ppq + FirstQNoteTime;
  const int32_t endTime = startTime + ppq - 1;
  EvPntr trebleEvent = nullptr, bassEvent = nullptr;
  for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp <= endTime; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (e->TimeStamp < startTime || (e->EventType & 0xF0) != 0xB0 || e->EventType >= 0xF0) continue;
    const bool resValue = (e->ByteC >= 1 && e->ByteC <= 32) || e->ByteC == 38 || e->ByteC == 39;
    if (e->ByteB == kTrebleResolutionController && resValue) {
      BeatRes.BeatResTreble = e->ByteC;
      trebleEvent = e;
    } else if (e->ByteB == kBassResolutionController && resValue) {
      BeatRes.BeatResBass = e->ByteC;
      bassEvent = e;
    } else if (e->ByteB == kBarsPerLineController && e->ByteC == kSongResolutionMarker) {
      BeatRes.BeatResSong = kSongResolutionMarker;
    }
  }
  if (BeatEditScreen() && RequestUndo()) {
    TEngineOffLists off;
    auto apply = [&](uint8_t cc, uint8_t value, EvPntr found) {
      // A clef that matches the song's resolution needs no event of its own, so its event is
      // removed. Otherwise an existing event is changed in place, and a new one is inserted at the
      // beat's start only if there was none.
      if (value == CurrentDivisionsPerBeat) RemoveEvent(0xB0, cc, cc, startTime, endTime, 1, 32);
      else if (found) found->ByteC = value;
      else InsertController(startTime, cc, value, false);
    };
    apply(kTrebleResolutionController, BeatRes.BeatResTreble, trebleEvent);
    // The treble change may have freed the bass event's neighbour, never the bass event itself.
    apply(kBassResolutionController, BeatRes.BeatResBass, bassEvent);
    Song.SongModified = true;
  }
  // InsertController moves Now and the current tick to the beat's start, so the position held
  // before the dialog is put back and the tracks are chased to it.
  Now = keptNow;
  NEChaseTime(Now);
  if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
  ChaseAllTracks(Now);
  RepaintNoteArea();
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(StaffHandle()));
}

}  // namespace vx
