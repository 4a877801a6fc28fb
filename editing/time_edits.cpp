/*
 * Inserts or deletes stretches of time, given in bars or milliseconds, across the song, the
 * selected tracks or one track. An edit sets DialogFrom and DialogThru, checks the disk, opens an
 * undo level if wanted, and builds rewritten copies of the audio slots before it touches an event
 * list. With the copies ready it changes the MIDI lists and, for edits across the song, the tempo,
 * meter, chord or marker data, then commits the audio and calls FinishEdit. A failed or cancelled
 * copy therefore needs no repair of the lists, just the undo level dropped.
 */
#include "editing/time_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/slot_rebuild.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/meter_edits.h"
#include "editing/node_edges.h"
#include "editing/range_helpers.h"
#include "editing/undo_history.h"
#include "editing/volume_nodes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "song/controller_state.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"

namespace vx {

namespace {

// Track type 1 is MIDI. Slots above kSongTrackCount are ruled out before their type is looked up.
bool IsMidiSlotWithEvents(int s) { return s <= kSongTrackCount && Song.TrackVars->TrackType[s] == 1 && Song.TrackEventHeads[s]; }

// A note-on with velocity 0 acts as a note-off in MIDI, so it is not taken for a note.
bool IsNoteOn(const EvRec* e) { return (e->EventType & 0xF0) == 0x90 && e->ByteC != 0; }

// Puts a slot's list back in time order after time stamps changed (a moved
// event goes ahead of others at its new tick).
void ResortSlot(int s, const std::vector<EvPntr>& moved) {
  // The events are gathered in a vector, sorted, and relinked from scratch, which also renews
  // head, tail and cursor. Comparing pointers against moved makes the cost grow with the number of
  // moved events.
  std::vector<EvPntr> events;
  for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next) events.push_back(e);
  if (events.empty()) return;
  auto isMoved = [&](const EvRec* e) { return std::find(moved.begin(), moved.end(), e) != moved.end(); };
  // Stable sorting keeps untouched events of one tick in their old order, while a note moved from
  // 970 back to 960 goes ahead of an event already at 960.
  std::stable_sort(events.begin(), events.end(), [&](const EvRec* a, const EvRec* b) {
    if (a->TimeStamp != b->TimeStamp) return a->TimeStamp < b->TimeStamp;
    return isMoved(a) && !isMoved(b);
  });
  for (size_t i = 0; i + 1 < events.size(); ++i) events[i]->next = events[i + 1];
  events.back()->next = nullptr;
  Song.TrackEventHeads[s] = Song.TrackEventCursors[s] = events.front();
  Song.TrackEventTails[s] = events.back();
}

// Disk check for rewriting every given audio slot (all of their audio is
// copied into new files).
int64_t RebuildBytes(const std::vector<int32_t>& slots) {
  int64_t needed = 0;
  for (int32_t s : slots) needed += TrackAudioBytes(s) + 3 * int64_t(LastAudioHeaderSize);
  return needed;
}

bool EnoughDiskForRebuild(const std::vector<int32_t>&) { return EnoughDiskSpaceForTimeEdit(); }

// The audio copies of an edit under its progress window (Cancel only when
// the edit can be undone).
bool BuildRebuildsShowingProgress(int progressText, bool canCancel, const std::vector<int32_t>& slots,
                                  int32_t beforeThru, int32_t afterFrom, int32_t rangeEnd, int32_t shiftTicks,
                                  bool byMs, int32_t shiftMs, std::vector<TSlotRebuild>& out) {
  // The window is a local object, so it lasts for the copying and is gone when the result is
  // returned.
  TFileCopyProgressWindow progress(PS(progressText), RebuildBytes(slots), !slots.empty(), canCancel);
  return BuildAudioSlotRebuilds(slots, beforeThru, afterFrom, rangeEnd, shiftTicks, byMs, shiftMs, out);
}

// Without saveUndo there is no level to open, and true lets the caller go on. False means the
// level could not be added and the edit must stop before changing anything.
bool OpenLevel(int caption, bool saveUndo) {
  if (!saveUndo) return true;
  UndoVars.GenericUndoText = PS(caption);
  return AddUndoLevel(kUndoGeneric, true, 0);
}

// A failed audio copy: nothing has changed yet; the level is dropped.
void FailEdit(bool saveUndo, bool quiet) {
  // The message tells a cancelled copy from a failed one. With quiet false, a recovery song is
  // saved too, provided that an audio track has data and the hook is set.
  ShowErrorBox(PS(RegionFileVars.FileCopyProgressCancelled ? 2596 : 2597), PS(28));
  if (saveUndo && UndoVars.UndoHistory) UndoVars.UndoHistory->ClearCurrentUndoLevel();
  if (!quiet && AnyAudioTrackHasData() && UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
}

// Events have been removed, added or relinked by now, so the per-track counts are renewed before
// the closing work.
void FinishEdit() {
  RecountAllTrackEvents();
  FinishTracksEdit();
}

// Chord slots from b1 move to b2 (b2 > b1) or down to b1 (b2 < b1, the slots
// b2 .. b1 - 1 dropped); moves stop at the end of the arrays.
void MoveChordSlots(int32_t from, int32_t to) {
  if (LastChordSlot < 0 || from > LastChordSlot || from == to) return;
  const int32_t last = LastChordSlot;
  const int32_t n = kChordSlotCount;
  if (to > from) {
    // Copying runs from the top down so that no slot is overwritten before it has been read. With
    // from 8, to 12 and last 20, slots 8..20 move to 12..24 and 8..11 are cleared. The start is
    // limited so that the highest target is n - 1; slots that would pass it are dropped.
    for (int32_t i = std::min(last, n - 1 - (to - from)); i >= from; --i) {
      SongChords[i + to - from] = SongChords[i];
      std::memcpy(ChordMarks[i + to - from], ChordMarks[i], kChordMarkBytes);
    }
    for (int32_t i = from; i < to && i < n; ++i) {
      SongChords[i] = 0;
      std::memset(ChordMarks[i], 0, kChordMarkBytes);
    }
  } else {
    // Deleting the slots to .. from - 1 (here "to" is the lower edge).
    const int32_t gap = from - to;
    // Moving down, the copy runs upwards for the same reason. With from 12, to 8 and last 20,
    // slots 12..20 move to 8..16.
    for (int32_t i = from; i <= last; ++i) {
      SongChords[i - gap] = SongChords[i];
      std::memcpy(ChordMarks[i - gap], ChordMarks[i], kChordMarkBytes);
    }
    // Clears the tail that still holds old copies: slots 17..20 in that example.
    for (int32_t i = std::max(last - gap + 1, to); i <= last; ++i) {
      SongChords[i] = 0;
      std::memset(ChordMarks[i], 0, kChordMarkBytes);
    }
  }
  // LastChordSlot still describes the old layout and serves as the upper bound of the next move,
  // so it must be renewed.
  UpdateLastChordSlot();
}

// Same scheme as MoveChordSlots, but with a start index and a count. Inserting 2 at index 2 with
// the last marker at 5 moves 2..5 to 4..7 and clears 2 and 3; deleting the same two moves 4 and 5
// to 2 and 3 and clears 4 and 5.
void MovePartMarkers(int32_t index, int32_t count, bool insert) {
  if (LastPartMarkerBar < 0 || index > LastPartMarkerBar || count <= 0) return;
  const int32_t last = LastPartMarkerBar;
  const int32_t n = kPartMarkerCount;
  if (insert) {
    for (int32_t i = std::min(last, n - 1 - count); i >= index; --i) PartMarkers[i + count] = PartMarkers[i];
    for (int32_t i = index; i < index + count && i < n; ++i) PartMarkers[i] = 0;
    UpdateLastPartMarkerBar(n - 1);
  } else {
    for (int32_t i = index + count; i <= last; ++i) PartMarkers[i - count] = PartMarkers[i];
    // The lower limit at index matters when the deleted bars run past the last marker: with index
    // 4, count 3 and last 5, clearing starts at 4, not 3, so marker 3 survives.
    for (int32_t i = std::max(last - count + 1, index); i <= last; ++i) PartMarkers[i] = 0;
    UpdateLastPartMarkerBar(n - 1);
  }
}

// The tempo that was in force after a deleted span goes in at its start
// through the Tempo Map window while it is open; with it closed the tempo
// map takes it directly.
void InsertTempoThroughTempoMap(int32_t tick, double bpm) {
  // SendMessage returns after the window has handled the message, so passing the address of the
  // local bpm is valid. A posted message would outlive it.
  if (TempoWindowHandle != NullWindow)
    SendMessage(TempoWindowHandle, WM_USER + 2, reinterpret_cast<WPARAM>(&bpm), LPARAM(tick));
  else
    InsertTempo(tick, false, bpm);
}

// Moves every MIDI track's events from fromTick on by offset.
void SlideMidiTracks(int32_t offset, int32_t fromTick) {
  // Audio slots are passed over here, as their shift is already part of the rebuilds that the
  // caller commits.
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (IsMidiSlotWithEvents(s)) SlideTrackEvents(s, offset, fromTick, false, 16777215);
}

}  // namespace

// Walks the note-ons of the chosen MIDI tracks and pulls starts, lengths or both towards a grid.
// onlyTrack narrows the choice further and does not replace it: without allTracks that track must
// be selected as well. A value of -1 means no narrowing.
void SnapNotesToBoundary(int32_t fromTick, int32_t thruTick, int32_t grid, int onlyTrack, int32_t target,
                         bool allTracks, bool useFilter, bool moveEnds, bool moveStarts, int strengthPercent) {
  // The grid is a divisor below, so it must not be 0.
  grid = std::max(grid, 1);
  const double strength = strengthPercent / 100.0;
  for (int s = 1; s <= kSongTrackCount; ++s) {
    if (!IsMidiSlotWithEvents(s) || (!allTracks && !IsTrackSelected(s)) || (onlyTrack != -1 && s != onlyTrack)) continue;
    // Moved notes are noted here and the list is put in order after the walk; relinking during it
    // could skip notes or visit them twice.
    std::vector<EvPntr> moved;
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next) {
      if (!IsNoteOn(e) || e->TimeStamp < fromTick || e->TimeStamp > thruTick) continue;
      if (useFilter && !EventPassesDataFilter(e)) continue;
      if (moveStarts) {
        // The grid point nearest the start, counted from the target.
        const int64_t onGrid = int64_t(target) - int64_t(grid) * int64_t(std::nearbyint(double(target - e->TimeStamp) / grid));
        // Strength scales the way to the grid point: with target 960, grid 120 and strength 50, a
        // note at 930 has 30 ticks to go and moves 15, to 945.
        const int64_t by = int64_t(std::nearbyint(strength * double(onGrid - e->TimeStamp)));
        if (by != 0) {
          e->TimeStamp = int32_t(std::max<int64_t>(0, e->TimeStamp + by));
          moved.push_back(e);
        }
      }
      if (moveEnds) {
        // The length is rounded, not the position of the note's end. With grid 120 at full
        // strength, 100 becomes 120, while 50 rounds to 0 and is raised to 1. The upper limit is
        // what the 16-bit Dur can hold.
        const int64_t onGrid = int64_t(grid) * int64_t(std::nearbyint(double(e->Dur) / grid));
        const int64_t len = e->Dur + int64_t(std::nearbyint(strength * double(onGrid - e->Dur)));
        e->Dur = uint16_t(std::clamp<int64_t>(len, 1, 65535));
      }
    }
    // Changed lengths do not affect the order, so a slot is sorted again just when a start has
    // moved.
    if (!moved.empty()) ResortSlot(s, moved);
  }
}

namespace {

// Notes played up to 15 ticks early move onto the boundary they belong to:
// a sixteenth's grid at full strength, never finer than twice that window,
// so that at a low resolution too such a note lands on the boundary rather
// than on the grid point before it.
void SnapNotesBeforeBoundary(int32_t boundary, bool selectedOnly = false, int onlyTrack = -1) {
  // At 120 ticks per quarter the grid is 30. For boundary 960, a note at 945 is half a step away;
  // nearbyint takes 0.5 to 0 in the default rounding mode, so the note lands on 960. A grid of 20
  // would give 0.75, rounded to 1, and pull it back to 940.
  SnapNotesToBoundary(boundary - 15, boundary - 1, std::max<int32_t>(Song.TempoVars->PPQ / 4, 30), onlyTrack, boundary,
                      !selectedOnly, false, false, true, 100);
}

}  // namespace

// Shortens notes that start before tick and sound past it, so that they end on it: a note at 900
// with length 100 gets 60 for tick 960. The new length is at least 1 and below the old one, so it
// fits Dur, and since no start moves the list needs no sorting.
void TrimNotesAtTick(int32_t tick, bool selectedOnly, int onlyTrack) {
  for (int s = 1; s <= kSongTrackCount; ++s) {
    if (!IsMidiSlotWithEvents(s) || (selectedOnly && !IsTrackSelected(s)) || (onlyTrack != -1 && s != onlyTrack)) continue;
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next)
      if (IsNoteOn(e) && e->TimeStamp < tick && int64_t(e->TimeStamp) + e->Dur > tick)
        e->Dur = uint16_t(tick - e->TimeStamp);
  }
}

// Opens a gap of numBars bars at bar and moves everything from there on later: MIDI, audio, tempo,
// meter, chords and part markers. False means that nothing was inserted, be it for bad arguments,
// a point past the end, lack of disk space, no undo level or a failed copy.
bool InsertBlankBars(int32_t bar, int32_t numBars, bool adjustNotes) {
  if (bar < 1 || numBars < 1) return false;
  DialogFrom = MeasureToTick(bar);
  // The new bars take the meter in force just before the bar (meter changes
  // from the bar on move with it), so the span is that many of its bars.
  const MeterRec* meter = MeterHead;
  for (const MeterRec* r = MeterHead; r; r = r->next)
    if (r->Time <= std::max(0, DialogFrom - 1)) meter = r;
  // A 3/4 meter with 120 ticks per beat gives bars of 360 ticks, so two new bars at tick 960 span
  // 960..1679 and length becomes 720. Without a meter record the bar is four quarters.
  const int64_t barTicks = meter ? int64_t(std::max<uint8_t>(meter->Numerator, 1)) * MeterTicksPerBeat(*meter)
                                 : 4 * int64_t(std::max<int32_t>(Song.TempoVars->PPQ, 1));
  DialogThru = int32_t(std::min<int64_t>(DialogFrom + numBars * barTicks, INT32_MAX / 2) - 1);
  const int32_t from = DialogFrom, length = DialogThru - DialogFrom + 1;
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  // Refused when the point lies behind both the last event and the end of the audio, since nothing
  // would be there to move.
  if (from > Song.TimeVars->EndTick && from > Song.TimeVars->AudioEndTick) {
    ShowErrorBox(PS(3592), PS(28));
    return false;
  }
  RegionFileVars.DiskFullWarned = false;
  const std::vector<int32_t> slots = AudioSlotsWithEvents(false);
  if (!EnoughDiskForRebuild(slots)) return false;
  if (!OpenLevel(3593, true)) return false;
  TEngineOffLists engineOff;
  std::vector<TSlotRebuild> rebuilds;
  if (!BuildRebuildsShowingProgress(3594, true, slots, from - 1, from, EditRangeEnd(DialogThru), length, false, 0,
                                    rebuilds)) {
    FailEdit(true, false);
    return false;
  }
  // Snapping must precede the slide: a note a few ticks early is first brought onto from and then
  // travels with its bar, instead of staying behind in front of the gap.
  if (adjustNotes && from > 0) SnapNotesBeforeBoundary(from);
  SlideMidiTracks(length, from);
  ShiftTemposInRange(length, from, INT32_MAX);
  ShiftMeterMeasures(numBars, from, INT32_MAX);
  CommitAudioSlotRebuilds(rebuilds, true);
  const int32_t b1 = TickToBeatRounded(from), b2 = TickToBeatRounded(DialogThru + 1);
  MoveChordSlots(b1, b2);
  // Bars are counted from 1 and PartMarkers from 0.
  MovePartMarkers(bar - 1, numBars, true);
  FinishEdit();
  return true;
}

// Removes numBars bars and pulls what follows back to their start. The state to be carried over
// the cut (controllers, tempo, meter) is read before the data it comes from is deleted, and
// written back at from afterwards.
bool DeleteBars(int32_t bar, int32_t numBars, bool preserveControllers, bool adjustNotes) {
  if (bar < 1 || numBars < 1) return false;
  DialogFrom = MeasureToTick(bar);
  DialogThru = MeasureToTick(bar + numBars) - 1;
  const int32_t from = DialogFrom, thru = DialogThru, length = thru - from + 1;
  RegionFileVars.DiskFullWarned = false;
  const std::vector<int32_t> slots = AudioSlotsWithEvents(false);
  if (!EnoughDiskForRebuild(slots)) return false;
  if (!OpenLevel(3700, true)) return false;
  TEngineOffLists engineOff;
  std::vector<TSlotRebuild> rebuilds;
  if (!BuildRebuildsShowingProgress(3701, true, slots, from - 1, thru + 1, EditRangeEnd(thru), -length, false, 0,
                                    rebuilds)) {
    FailEdit(true, false);
    return false;
  }
  // Captured while the span's events still exist; the state goes back in at from once the span is
  // gone.
  if (preserveControllers) CaptureControllerState(from, thru, false);
  if (adjustNotes) {
    // Notes just before from are moved onto it and so fall inside the deleted span, while early
    // notes of the first bar to be kept move from the span's last 15 ticks onto thru + 1 and
    // survive. Notes still sounding across from are then cut there.
    if (from > 0) SnapNotesBeforeBoundary(from);
    SnapNotesBeforeBoundary(thru + 1);
    TrimNotesAtTick(from);
  }
  for (int s = 1; s <= kSongTrackCount; ++s)
    if (IsMidiSlotWithEvents(s)) {
      // Deleting comes before sliding, as the later events land on from and up and would otherwise
      // be deleted with the span. The head is tested again because the deletion may have emptied
      // the slot.
      DeleteTrackEventsInRange(from, thru, s, false);
      if (Song.TrackEventHeads[s]) SlideTrackEvents(s, -length, thru + 1, false, 16777215);
    }
  CommitAudioSlotRebuilds(rebuilds, true);
  if (preserveControllers) InsertCapturedControllerState(from);
  const int32_t b1 = TickToBeatRounded(from), b2 = TickToBeatRounded(thru + 1);
  MoveChordSlots(b2, b1);
  MovePartMarkers(bar - 1, numBars, false);
  // The tempo and meter in force after the span carry on where it was.
  ChaseTempoToTick(thru + 1);
  // Read before the deletion below, which may remove the very record this tempo comes from.
  const double bpm = Song.TempoVars->BPM;
  const MeterRec* m = MeterHead;
  for (const MeterRec* r = MeterHead; r; r = r->next)
    if (r->Time <= thru + 1) m = r;
  const uint8_t num = m ? m->Numerator : 4, den = m ? m->Denominator : 4;
  // As with the notes, changes inside the span go before the later ones slide into its place.
  DeleteTemposInRange(from, thru);
  DeleteMeterEventsInRange(from, thru);
  ShiftTemposInRange(-length, thru + 1, INT32_MAX);
  ShiftMeterMeasures(-numBars, thru + 1, INT32_MAX);
  InsertTempoThroughTempoMap(from, bpm);
  InsertMeter(uint16_t(bar), num, den, false);
  // Both chases return to tick 0, since the one above left the tempo at the end of the span.
  ChaseTempoToTick(0);
  ChaseMeterToTick(0);
  FinishEdit();
  return true;
}

// Opens a gap of ms milliseconds at tick across the song. MIDI events move by the gap's length in
// ticks, audio regions by the duration itself.
bool InsertAudioSilence(int32_t tick, bool saveUndo, bool adjustNotes, double ms) {
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  if (tick > Song.TimeVars->EndTick && tick > Song.TimeVars->AudioEndTick) {
    ShowErrorBox(PS(3595), PS(28));
    return false;
  }
  DialogFrom = tick;
  int32_t thruMs;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(tick);
    // The gap's end is found in milliseconds and converted back. At 120 BPM and 120 ticks per
    // quarter, tick 960 is 4000 ms; adding 1500 gives 5500 ms, tick 1320, so DialogThru is 1319
    // and the length 360. The max keeps the span at one tick or more.
    thruMs = int32_t(std::llround(SegmentTicksToMsFloat(tick) + ms));
    DialogThru = std::max(tick, MsToTicks(thruMs, false) - 1);
  }
  // The regions after the point move by exactly the asked duration.
  const int32_t shiftMs = int32_t(std::llround(ms));
  const int32_t length = DialogThru - DialogFrom + 1;
  RegionFileVars.DiskFullWarned = false;
  const std::vector<int32_t> slots = AudioSlotsWithEvents(false);
  if (!EnoughDiskForRebuild(slots)) return false;
  if (!OpenLevel(3596, saveUndo)) return false;
  TEngineOffLists engineOff;
  std::vector<TSlotRebuild> rebuilds;
  if (!BuildRebuildsShowingProgress(3597, saveUndo, slots, tick - 1, tick, EditRangeEnd(DialogThru), 0, true, shiftMs,
                                    rebuilds)) {
    FailEdit(saveUndo, false);
    return false;
  }
  if (adjustNotes && tick > 0) SnapNotesBeforeBoundary(tick);
  SlideMidiTracks(length, tick);
  // The tempo map and chords follow the gap just in an undoable edit. Meters and part markers keep
  // their places, as the gap need not be whole bars.
  if (saveUndo) {
    ShiftTemposInRange(length, tick, INT32_MAX);
    MoveChordSlots(TickToBeatRounded(tick), TickToBeatRounded(DialogThru + 1));
  }
  CommitAudioSlotRebuilds(rebuilds, saveUndo);
  FinishEdit();
  return true;
}

// Removes ms milliseconds from fromTick on. For the whole song the later material closes up; with
// selectedOnly the selected tracks are emptied in the span and their later events stay where they
// are, in time with the other tracks.
bool DeleteTimeSection(int32_t fromTick, bool saveUndo, bool preserveControllers, double ms, bool adjustNotes,
                       bool selectedOnly, bool useFilter) {
  // Tested before DialogFrom is set, so a refusal during playback leaves the shared range alone.
  if (Song.Switches->ClockRunning.load()) {
    ShowFlashMessage(7000, PS(6069));
    return false;
  }
  DialogFrom = fromTick;
  int32_t shiftMs;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(fromTick);
    const double fromMs = SegmentTicksToMsFloat(fromTick);
    DialogThru = std::max(fromTick, MsToTicks(int32_t(std::llround(fromMs + ms)), false) - 1);
    ChaseTempoSegment(DialogThru);
    // The start lies before the end, so the shift comes out negative and moves later regions
    // earlier.
    shiftMs = int32_t(std::llround(fromMs - SegmentTicksToMsFloat(DialogThru))) - 1;
  }
  const int32_t from = DialogFrom, thru = DialogThru, length = thru - from + 1;
  RegionFileVars.DiskFullWarned = false;
  const std::vector<int32_t> slots = AudioSlotsWithEvents(selectedOnly);
  if (!EnoughDiskForRebuild(slots)) return false;
  if (!OpenLevel(3598, saveUndo)) return false;
  TEngineOffLists engineOff;
  std::vector<TSlotRebuild> rebuilds;
  // With selectedOnly both shifts are 0, so the audio copies keep their later regions in place.
  const bool built = BuildRebuildsShowingProgress(3599, saveUndo, slots, from - 1, thru + 1, EditRangeEnd(thru), 0,
                                                  !selectedOnly, selectedOnly ? 0 : shiftMs, rebuilds);
  if (!built) {
    FailEdit(saveUndo, false);
    return false;
  }
  if (preserveControllers) {
    CaptureControllerState(from, thru, false, selectedOnly);
    CaptureNodeLevelsAtRangeEdges(from, thru, selectedOnly);
  }
  // Only the tracks that lose the span have their notes moved or shortened.
  if (adjustNotes) {
    if (from > 0) SnapNotesBeforeBoundary(from, selectedOnly);
    SnapNotesBeforeBoundary(thru + 1, selectedOnly);
    TrimNotesAtTick(from, selectedOnly);
  }
  for (int s = 1; s <= kSongTrackCount; ++s) {
    if (!IsMidiSlotWithEvents(s) || (selectedOnly && !IsTrackSelected(s))) continue;
    DeleteTrackEventsInRange(from, thru, s, useFilter);
    if (!selectedOnly && Song.TrackEventHeads[s]) SlideTrackEvents(s, -length, thru + 1, false, 16777215);
  }
  // The tempo map serves all tracks, so it stays as it is when just the selected ones lose the
  // span.
  if (saveUndo && !selectedOnly) {
    ChaseTempoToTick(thru + 1);
    const double bpm = Song.TempoVars->BPM;
    DeleteTemposInRange(from, thru);
    DeleteMeterEventsInRange(from, thru);
    ShiftTemposInRange(-length, thru + 1, INT32_MAX);
    InsertTempoThroughTempoMap(from, bpm);
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
  }
  CommitAudioSlotRebuilds(rebuilds, saveUndo);
  // Inserted after the deletion and the slide, so the captured events are neither removed nor
  // moved by them.
  if (preserveControllers) InsertCapturedControllerState(from);
  FinishEdit();
  return true;
}

// The one-track form of InsertAudioSilence. Tempo, meter, chords and markers are left alone
// because the other tracks still follow them.
bool InsertAudioSilenceInTrack(int32_t tick, bool saveUndo, bool adjustNotes, double ms, int32_t track) {
  if (track < 1 || track > kTrackSlotCount) return false;
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  if (tick > Song.TimeVars->EndTick && tick > Song.TimeVars->AudioEndTick) {
    ShowErrorBox(PS(3595), PS(28));
    return false;
  }
  DialogFrom = tick;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(tick);
    const int32_t thruMs = int32_t(std::llround(SegmentTicksToMsFloat(tick) + ms));
    DialogThru = std::max(tick, MsToTicks(thruMs, false) - 1);
  }
  const int32_t shiftMs = int32_t(std::llround(ms));
  const int32_t length = DialogThru - DialogFrom + 1;
  RegionFileVars.DiskFullWarned = false;
  std::vector<int32_t> slots;
  // A MIDI or empty track leaves slots empty, so there is no audio to rebuild and the work is done
  // by the slide below.
  if (IsAudioSlot(track) && Song.TrackEventHeads[track]) slots.push_back(track);
  if (!EnoughDiskForRebuild(slots)) return false;
  if (!OpenLevel(3596, saveUndo)) return false;
  TEngineOffLists engineOff;
  std::vector<TSlotRebuild> rebuilds;
  // Only the one track moves, so there is nothing to cancel half-way.
  if (!BuildRebuildsShowingProgress(3597, false, slots, tick - 1, tick, EditRangeEnd(DialogThru), 0, true, shiftMs,
                                    rebuilds)) {
    FailEdit(saveUndo, false);
    return false;
  }
  if (IsMidiSlotWithEvents(track)) {
    if (adjustNotes && tick > 0) SnapNotesBeforeBoundary(tick, false, track);
    SlideTrackEvents(track, length, tick, false, 16777215);
  }
  CommitAudioSlotRebuilds(rebuilds, saveUndo);
  FinishEdit();
  return true;
}

// Clears a span on one track without a progress window. Like the other deletions it is refused
// while the transport runs, and the song's maps are not changed.
bool DeleteTimeSectionQuiet(int32_t fromTick, bool saveUndo, bool preserveControllers, double ms, bool adjustNotes,
                            bool closeGap, int32_t track) {
  if (track < 1 || track > kTrackSlotCount) return false;
  if (Song.Switches->ClockRunning.load()) {
    ShowFlashMessage(7000, PS(6069));
    return false;
  }
  DialogFrom = fromTick;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(fromTick);
    const double fromMs = SegmentTicksToMsFloat(fromTick);
    DialogThru = std::max(fromTick, MsToTicks(int32_t(std::llround(fromMs + ms)), false) - 1);
  }
  const int32_t from = DialogFrom, thru = DialogThru, length = thru - from + 1;
  RegionFileVars.DiskFullWarned = false;
  std::vector<int32_t> slots;
  if (IsAudioSlot(track) && Song.TrackEventHeads[track]) slots.push_back(track);
  if (!EnoughDiskForRebuild(slots)) return false;
  if (!OpenLevel(3598, saveUndo)) return false;
  TEngineOffLists engineOff;
  std::vector<TSlotRebuild> rebuilds;
  // No progress window: the one slot's copy, the later part pulled in by the
  // span's length when the gap closes.
  if (!BuildAudioSlotRebuilds(slots, from - 1, thru + 1, EditRangeEnd(thru), closeGap ? -length : 0, false, 0,
                              rebuilds)) {
    // Same steps as FailEdit, except that no recovery song is saved.
    ShowErrorBox(PS(RegionFileVars.FileCopyProgressCancelled ? 2596 : 2597), PS(28));
    if (saveUndo && UndoVars.UndoHistory) UndoVars.UndoHistory->ClearCurrentUndoLevel();
    return false;
  }
  if (preserveControllers) CaptureControllerState(from, thru, false, false, track);
  // Decided once, before the deletion, which may leave the track without events.
  const bool midi = IsMidiSlotWithEvents(track);
  if (adjustNotes && midi) {
    if (from > 0) SnapNotesBeforeBoundary(from, false, track);
    SnapNotesBeforeBoundary(thru + 1, false, track);
    TrimNotesAtTick(from, false, track);
  }
  if (midi) DeleteTrackEventsInRange(from, thru, track, false);
  CommitAudioSlotRebuilds(rebuilds, saveUndo);
  if (preserveControllers) InsertCapturedControllerState(from);
  FinishEdit();
  return true;
}

}  // namespace vx
