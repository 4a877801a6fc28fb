/*
 * Puts track slots into the open undo level and totals the audio that tracks, clipboard and levels
 * hold. The copying saves run in one order: find the level, ask the disk guard, then copy slot by
 * slot and pass each copy to AudioUndoHooks. With no level open they report success and the edit
 * goes on without undo data. The byte totals share one list walk, which also leaves
 * LastAudioHeaderSize behind for the disk guards to read. Callers must not hold TempoLock when
 * they need the audio end, because it is locked here for each region.
 */
#include "audiowork/editing/audio_undo.h"

#include <algorithm>
#include <mutex>

#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/audio_regions.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "transport/position_displays.h"
#include "song/song_clipboard.h"
#include "song/wave_event.h"

namespace vx {

TAudioUndoHooks AudioUndoHooks;
int32_t LastAudioHeaderSize = 0;

namespace {

// Adds up the file sizes of the regions from first through last. The walk stops at last and not at
// a null link, so both ends must belong to the same chain. With ownFilesOnly a region that starts
// inside a larger file is left out.
int64_t ListAudioBytes(EvPntr first, EvPntr last, bool ownFilesOnly) {
  int64_t sum = 0;
  for (EvPntr e = first; e; e = e == last ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    if (!w || (ownFilesOnly && w->FileOffset != 0)) continue;
    // The header is the distance from the region's start in the file to its first sample data:
    // offsets 1000 and 1044 give 44. A list without counted regions leaves the earlier value
    // standing.
    LastAudioHeaderSize = w->FileDataOffset - w->FileOffset;
    sum += w->FileSize;
  }
  return sum;
}

int32_t OpenLevel() { return AudioUndoHooks.OpenUndoLevel ? AudioUndoHooks.OpenUndoLevel() : 0; }

// Copies the slot's events from tick 0 through end into the open level.
bool CopySlotIntoLevel(int32_t level, int32_t slot, int32_t end) {
  EvPntr head = nullptr, tail = nullptr, made = nullptr;
  int32_t count = 0;
  // An empty slot is still stored, as a null list with count 0, so the level records that it held
  // nothing.
  if (Song.TrackEventHeads[slot]) {
    EvPntr cursor = Song.TrackEventHeads[slot];
    CopyTrackEventsInRange(cursor, Song.TrackEventHeads[slot], Song.TrackEventTails[slot], made, head, tail, 0, end, 0, false,
                           true, false, slot, false, true, false, true);
    // The flag tells of the copy just made, so it is read before anything is stored. A short copy
    // is freed here because the level has not taken it over yet.
    if (RegionFileVars.CopyCameOutShort) {
      FreeCopiedChain(head, tail);
      return false;
    }
    ChainTail(head, &count);
  }
  AudioUndoHooks.StoreSlotList(level, slot, head, tail, Song.TrackVars->TrackType[slot], count);
  return true;
}

}  // namespace

bool IsAudioSlot(int32_t slot) {
  // The range test comes first because it guards the TrackType index. Type 2 is mono audio and
  // type 3 stereo.
  return slot >= 1 && slot <= kTrackSlotCount && (Song.TrackVars->TrackType[slot] == 2 || Song.TrackVars->TrackType[slot] == 3);
}

int64_t TrackAudioBytes(int32_t track) {
  if (!IsAudioSlot(track) || !Song.TrackEventHeads[track]) return 0;
  return ListAudioBytes(Song.TrackEventHeads[track], Song.TrackEventTails[track], false);
}

int64_t TotalAudioBytesOfTracks(bool selectedOnly) {
  int64_t sum = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (!selectedOnly || IsTrackSelected(s)) sum += TrackAudioBytes(s);
  return sum;
}

int64_t ClipboardAudioBytes(bool selectedOnly) {
  int64_t sum = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (!SongClipboard.First[s] || (selectedOnly && !IsTrackSelected(s))) continue;
    // An empty slot counts whatever its type is, but clipboard audio over a slot that holds events
    // and is no audio slot is left out.
    if (!IsAudioSlot(s) && Song.TrackEventHeads[s]) continue;
    sum += ListAudioBytes(SongClipboard.First[s], SongClipboard.Last[s], false);
  }
  return sum;
}

int64_t UndoLevelAudioBytes(int32_t, EvPntr const* heads, EvPntr const* tails, const uint8_t* kinds,
                            const uint8_t* saved, int32_t eventCount) {
  if (eventCount <= 0) return 0;
  int64_t sum = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if ((kinds[s] == 2 || kinds[s] == 3) && saved[s] && heads[s]) sum += ListAudioBytes(heads[s], tails[s], true);
  return sum;
}

bool AnyAudioTrackHasData() {
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (!IsAudioSlot(s)) continue;
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next)
      if (e->EventType == kAudioEventType) return true;
  }
  return false;
}

int32_t GetAudioEndTick() {
  int64_t end = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (!IsAudioSlot(s)) continue;
    for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      // RegionEndTickByBytes needs TempoLock held. The mutex is not recursive, so a caller that
      // already holds it would deadlock here.
      std::lock_guard<std::mutex> lock(TempoLock);
      // Every region is compared, since a long early region can end after one that starts later.
      end = std::max(end, RegionEndTickByBytes(e));
    }
  }
  return int32_t(std::min<int64_t>(end, INT32_MAX));
}

void FinishTracksEdit() {
  RecountMidiTracks();
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
  // Posted and not sent, so this returns before the main window has handled it.
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  // The tracks' types, settings and levels changed: every song view redraws.
  NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
}

bool SaveAudioTrackUndo(int32_t track) {
  if (!IsAudioSlot(track)) return true;
  // A slot above kSongTrackCount is the second channel of the track that many slots lower. It is
  // copied only if it or that track is stereo.
  if (track > kSongTrackCount && Song.TrackVars->TrackType[track] != 3 && Song.TrackVars->TrackType[track - kSongTrackCount] != 3)
    return true;
  const int32_t level = OpenLevel();
  if (level <= 0 || !AudioUndoHooks.StoreSlotList) return true;
  if (!EnoughDiskSpaceForTrackUndo(track)) return false;
  ShowProgressInTitle("Saving undo data...");
  // Through the later of song end and audio end, so nodes after the last
  // region are kept too.
  const int32_t end = std::max(Song.TimeVars->EndTick, std::max(Song.TimeVars->AudioEndTick, GetAudioEndTick()));
  // The last event can lie beyond both ends. With an end of 9600 and a last event at 9700 the copy
  // runs through 9700.
  const int32_t last = Song.TrackEventTails[track] ? Song.TrackEventTails[track]->TimeStamp : 0;
  const bool ok = CopySlotIntoLevel(level, track, std::max(end, last));
  ShowProgressInTitle("");
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return ok;
}

// The slots copied come from chosen alone; allTracks only tells the disk guard what to measure.
// The first short copy stops the loop, and slots stored before it stay in the level, so after
// false the level is incomplete.
bool SaveAudioSlotsUndo(const TSlotChoice& chosen, bool allTracks, bool showProgress) {
  const int32_t level = OpenLevel();
  if (level <= 0 || !AudioUndoHooks.StoreSlotList) return true;
  if (!EnoughDiskSpaceForAllTracksUndo(allTracks)) return false;
  if (showProgress) {
    RegionFileVars.FileCopyProgressTotal = TotalAudioBytesOfTracks(false);
    RegionFileVars.FileCopyProgressDone = 0;
    RegionFileVars.FileCopyProgressInTitle = true;
    RegionFileVars.FileCopyProgressCaption = PS(3702);
  }
  // Through the song end too, so that nodes after the last region come back.
  const int32_t end = std::max(Song.TimeVars->EndTick, std::max(Song.TimeVars->AudioEndTick, GetAudioEndTick()));
  bool ok = true;
  for (int s = 1; s <= kTrackSlotCount && ok; ++s) {
    if (!chosen[size_t(s)]) continue;
    const int32_t last = Song.TrackEventTails[s] ? Song.TrackEventTails[s]->TimeStamp : 0;
    ok = CopySlotIntoLevel(level, s, std::max(end, last));
  }
  // Reached after a failed copy too, so the title progress does not stay switched on for later
  // copies.
  RegionFileVars.FileCopyProgressInTitle = false;
  RegionFileVars.FileCopyProgressTotal = 0;
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return ok;
}

bool SaveAudioTracksUndo(bool allTracks, bool showProgress, bool emptyToo) {
  TSlotChoice chosen{};
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (Song.TrackVars->TrackType[s] == 1) continue;
    const bool empty = !Song.TrackEventHeads[s];
    if (!(allTracks || IsTrackSelected(s))) continue;
    if (empty && !emptyToo) continue;
    // A slot with events needs an audio type. An empty one gets this far only with emptyToo, and
    // any type but 1 will do.
    if (!empty && !IsAudioSlot(s)) continue;
    chosen[size_t(s)] = true;
  }
  return SaveAudioSlotsUndo(chosen, allTracks, showProgress);
}

// Needs no disk guard, as no audio is copied. Unlike the copying saves it returns false without a
// level: the list was not handed over and still belongs to the song.
bool SaveSlotListToUndo(int32_t slot) {
  const int32_t level = OpenLevel();
  if (level <= 0 || !AudioUndoHooks.StoreSlotList) return false;
  AudioUndoHooks.StoreSlotList(level, slot, Song.TrackEventHeads[slot], Song.TrackEventTails[slot], Song.TrackVars->TrackType[slot],
                               Song.TrackVars->EventCount[slot]);
  return true;
}

}  // namespace vx
