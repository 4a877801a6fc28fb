/*
 * Moves a track's cursor in Song through its event list, one note at a time or one chord-like
 * group at a time, and hands the events it passes to a sink. The steps share that cursor;
 * StepForward also uses StepAtStart so that the first event is handed out before the cursor leaves
 * it. The group steps gather note-ons inside the limits from GroupThresholds and keep the group's
 * ticks in GuitarStepState, so a step in the opposite direction leaves out the group just passed.
 */
#include "views/performance/guitar_stepping.h"

#include <cmath>

#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

TGuitarStepState GuitarStepState;

namespace {

// ByteC is the velocity here: a 0x9n event with velocity 0 acts as a note-off in MIDI and does not
// count.
bool IsNoteOn(const EvRec* e) { return e && (e->EventType & 0xF0) == 0x90 && e->ByteC > 0 && e->ByteB < 128; }

bool Valid(int track) { return track >= 1 && track <= kTrackSlotCount && Song.TrackEventHeads[track] != nullptr; }

// Moves the cursor one event forward; true when it is then the last event.
// The first event is taken itself the first time.
bool StepForward(int track, bool& tookFirst) {
  EvPntr& cur = Song.TrackEventCursors[track];
  EvPntr head = Song.TrackEventHeads[track];
  tookFirst = false;
  if (!cur) {
    cur = head;
    GuitarStepState.StepAtStart = false;
  }
  // With events A and B the first call reports A and sets the flag, the second moves to B; without
  // the flag A would be skipped.
  if (cur == head && !GuitarStepState.StepAtStart) {
    GuitarStepState.StepAtStart = true;
    tookFirst = true;
    return cur->next == nullptr;
  }
  GuitarStepState.StepAtStart = false;
  // At the tail the cursor stays put, so repeated calls keep returning true.
  if (cur->next) cur = cur->next;
  return cur->next == nullptr;
}

}  // namespace

void ClearGuitarStepping() { GuitarStepState = TGuitarStepState{}; }

TGroupThresholds GroupThresholds(int32_t distance) {
  TGroupThresholds t;
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  if (distance > 0) {
    t.NoteGap = static_cast<int32_t>(std::nearbyint(static_cast<double>(distance) * ppq / 120.0));
    // The inner rounding comes before the scaling: distance 5 at 480 PPQ gives 7.5, rounded to the
    // even 8, so Spread is 32 while NoteGap is 20.
    t.Spread = static_cast<int32_t>(std::nearbyint(ppq / 120.0 * std::nearbyint(1.5 * distance)));
  } else if (Song.TempoVars) {
    const double bpm = Song.TempoVars->BPM > 0 ? Song.TempoVars->BPM : 120.0;
    t.NoteGap = MsToTicksA(bpm);
    t.Spread = MsToTicksB(bpm);
  }
  if (t.NoteGap < 1) t.NoteGap = 1;
  if (t.Spread < 1) t.Spread = 1;
  return t;
}

bool IsBendMarkedNote(const EvRec* e) {
  if (!IsNoteOn(e) || !e->next) return false;
  const EvRec* n = e->next;
  return (n->EventType & 0xF0) == 0xB0 && n->ByteB == 85 && n->ByteC == 35;
}

bool GuitarAdvance(int track, const TStepSink& sound, int& bendChannel) {
  bendChannel = 0;
  if (!Valid(track)) return false;
  bool tookFirst = false;
  for (;;) {
    const bool last = StepForward(track, tookFirst);
    EvPntr e = Song.TrackEventCursors[track];
    if (sound) sound(e, track);
    if (IsNoteOn(e) || last) break;
  }
  EvPntr e = Song.TrackEventCursors[track];
  // The status byte's low nibble counts channels from 0, so 0xB3 gives 4.
  if (IsBendMarkedNote(e)) bendChannel = (e->next->EventType & 0x0F) + 1;
  return true;
}

bool GuitarBackup(int track, const TStepSink& sound) {
  if (!Valid(track)) return false;
  EvPntr& cur = Song.TrackEventCursors[track];
  if (!cur) cur = Song.TrackEventHeads[track];
  for (;;) {
    if (cur == Song.TrackEventHeads[track]) break;
    EvPntr before = GetEventBeforeCursor(track);
    if (!before) break;
    cur = before;
    if (sound) sound(cur, track);
    if (IsNoteOn(cur)) break;
  }
  GuitarStepState.StepAtStart = false;
  return true;
}

bool NewAdvanceGroup(int track, const TGroupThresholds& th, const TStepSink& sound) {
  if (!Valid(track)) return false;
  TGuitarStepState& s = GuitarStepState;
  EvPntr& cur = Song.TrackEventCursors[track];
  s.AdvanceGroupStartTick = -1;
  int32_t skip = -1;
  // The cursor still rests on the earliest note of the last backup group, so its notes up to
  // BackupGroupStartTick, the latest one, are left out.
  if (IsNoteOn(cur) && cur->TimeStamp == s.BackupGroupLastTick) skip = cur->TimeStamp;
  EvPntr groupLast = nullptr;
  for (;;) {
    bool tookFirst = false;
    const bool last = StepForward(track, tookFirst);
    if (tookFirst) skip = -1;
    EvPntr e = cur;
    bool excluded = false;
    if (IsNoteOn(e)) {
      excluded = (skip != -1 && e->TimeStamp <= s.BackupGroupStartTick) ||
                 (s.AdvanceGroupStartTick != -1 && e->TimeStamp - s.AdvanceGroupStartTick > th.Spread) ||
                 (groupLast && e->TimeStamp - s.AdvanceGroupLastTick > th.NoteGap) || IsBendMarkedNote(e);
      if (!excluded) {
        if (s.AdvanceGroupStartTick == -1) s.AdvanceGroupStartTick = e->TimeStamp;
        s.AdvanceGroupLastTick = e->TimeStamp;
        groupLast = e;
      }
    }
    if (!excluded && sound) sound(e, track);
    if (last) break;
    // With NoteGap 20 and Spread 30, notes at 0, 15, 28 and 40 stop after 28, because 40 is past 0
    // + 30.
    if (groupLast) {
      const EvRec* next = cur->next;
      if (!next || next->TimeStamp > s.AdvanceGroupLastTick + th.NoteGap ||
          next->TimeStamp > s.AdvanceGroupStartTick + th.Spread)
        break;
    }
  }
  // Events after the last chord note may already have gone to the sink; the cursor returns to that
  // note so that the next step starts from it.
  if (groupLast) {
    cur = groupLast;
    s.StepAtStart = groupLast == Song.TrackEventHeads[track];
  }
  return groupLast != nullptr;
}

bool NewBackupGroup(int track, const TGroupThresholds& th, bool silent, const TStepSink& sound) {
  if (!Valid(track)) return false;
  TGuitarStepState& s = GuitarStepState;
  EvPntr& cur = Song.TrackEventCursors[track];
  EvPntr head = Song.TrackEventHeads[track];
  if (!cur || cur == head) {
    cur = head;
    s.BackupGroupLastTick = 0;
    s.StepAtStart = false;
    return false;
  }
  s.BackupGroupStartTick = -1;
  const int32_t skip = cur->TimeStamp == s.AdvanceGroupLastTick ? cur->TimeStamp : -1;
  EvPntr earliest = nullptr;
  for (;;) {
    EvPntr before = GetEventBeforeCursor(track);
    if (!before) break;
    cur = before;
    EvPntr e = cur;
    bool excluded = false;
    if (IsNoteOn(e)) {
      excluded = (skip != -1 && e->TimeStamp >= s.AdvanceGroupStartTick) ||
                 (s.BackupGroupStartTick != -1 && s.BackupGroupStartTick - e->TimeStamp > th.Spread) ||
                 IsBendMarkedNote(e);
      if (!excluded) {
        // Walking backwards, the group's start tick is its latest note and its last tick the
        // earliest.
        if (s.BackupGroupStartTick == -1) s.BackupGroupStartTick = e->TimeStamp;
        earliest = e;
        s.BackupGroupLastTick = e->TimeStamp;
      }
    }
    if (!silent && !excluded && sound) sound(e, track);
    if (cur == head) break;
    if (earliest) {
      const EvRec* prev = GetEventBeforeCursor(track);
      if (prev && prev->TimeStamp < s.BackupGroupLastTick - th.NoteGap) break;
      if (cur->next && cur->next->TimeStamp < s.BackupGroupStartTick - th.Spread) break;
    }
  }
  if (earliest) cur = earliest;
  s.StepAtStart = cur == head;
  return earliest != nullptr;
}

}  // namespace vx
