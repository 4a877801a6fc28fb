/*
 * Erases, inserts, removes, swaps and copies whole tracks in a table of 96 slots, where track t
 * uses slot t and the right half of a stereo track uses slot t + 48. Moves are built on
 * ExchangeTrackSlots: a shift is a chain of neighbour exchanges, run once in slots 1..48 and once,
 * 48 higher, in 49..96, so that the halves stay paired. A slot owns its event list, so the code
 * either exchanges the list pointers or frees the list and nulls them. Derived values such as the
 * highest MIDI track are brought up to date after the slots have changed.
 */
#include "editing/track_operations.h"
#include "core/memory.h"

#include <string>
#include <utility>

#include "accompaniment/accomp_tracks.h"
#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/stereo_tracks.h"
#include "core/ui_services.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "editing/song_range_edits.h"
#include "editing/undo_history.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "song/song_clipboard.h"
#include "song/song_notice.h"
#include "song/track_settings.h"

namespace vx {

namespace {

// True for the left slots 1..48 only. Partner slots 49..96 fail here, which keeps the plug-in
// group hooks from being called a second time for the right half of a track.
bool ValidTrack(int t) { return t >= 1 && t <= kSongTrackCount; }
// Types 2 and 3 hold audio; 3 is stereo, with its second list in slot t + 48. The result tells
// FreeEventRange what it frees, so it has to be taken before the slot's type is reset.
bool IsAudioType(uint8_t type) { return type == 2 || type == 3; }

// With real-time effects the plug-in host keeps an insert group, channel
// count and trim per track 1..48, which move with their tracks.
bool TrackGroupsFollow(int a, int b) {
  return ValidTrack(a) && ValidTrack(b) && MainOptions.GetBool(MainOpt::RealTimeEffects);
}

// The destination slot takes the source's type, event count, per-slot
// columns and mixer entries.
void CopySlotSettings(int source, int dest) {
  Song.TrackVars->TrackType[dest] = Song.TrackVars->TrackType[source];
  // Counted from the destination's own list rather than copied, so the new head and tail must be
  // in place before this function runs.
  Song.TrackVars->EventCount[dest] = CountChainEvents(0, Song.TrackEventHeads[dest], Song.TrackEventTails[dest]);
  Song.TrackVars->PlayState[dest] = Song.TrackVars->PlayState[source];
  Song.TrackVars->Transpose[dest] = Song.TrackVars->Transpose[source];
  Song.TrackVars->VelocityOffset[dest] = Song.TrackVars->VelocityOffset[source];
  Song.TrackVars->Patch[dest] = Song.TrackVars->Patch[source];
  Song.TrackVars->BankMSB[dest] = Song.TrackVars->BankMSB[source];
  Song.TrackVars->BankLSB[dest] = Song.TrackVars->BankLSB[source];
  Song.TrackVars->Channel[dest] = Song.TrackVars->Channel[source];
  Song.TrackVars->Port[dest] = Song.TrackVars->Port[source];
  Song.TrackVars->LoopCount[dest] = Song.TrackVars->LoopCount[source];
  Song.MixerTable.Volume[dest] = Song.MixerTable.Volume[source];
  Song.MixerTable.Pan[dest] = Song.MixerTable.Pan[source];
  Song.MixerTable.ReverbOrAux1Send[dest] = Song.MixerTable.ReverbOrAux1Send[source];
  Song.MixerTable.ModulationOrAux3Send[dest] = Song.MixerTable.ModulationOrAux3Send[source];
  Song.MixerTable.ExpressionOrAux4Send[dest] = Song.MixerTable.ExpressionOrAux4Send[source];
  Song.MixerTable.ChorusOrAux2Send[dest] = Song.MixerTable.ChorusOrAux2Send[source];
}

void ShowMovedTrackGroups() {
  // Track 1 is always valid, so the call with 1, 1 tests only the real-time effects option.
  if (TrackGroupsFollow(1, 1) && PluginHostHooks.GroupsChanged) PluginHostHooks.GroupsChanged();
}

template <typename T, int Low, int High>
void SwapColumn(TRangeArray<T, Low, High>& column, int a, int b) {
  // Packed columns hand out proxies: exchange through values.
  const T first = static_cast<const TRangeArray<T, Low, High>&>(column)[a];
  // Both values are read before either is written; a proxy kept across the first write would read
  // back the new value.
  const T second = static_cast<const TRangeArray<T, Low, High>&>(column)[b];
  column[a] = second;
  column[b] = first;
}

// The per-slot columns of a track table.
void ExchangeTrackColumns(TTrackVarsRec& tv, int a, int b) {
  // Selected is not among these columns, so the selection stays with the track number while the
  // data moves.
  SwapColumn(tv.PlayState, a, b);
  SwapColumn(tv.Transpose, a, b);
  SwapColumn(tv.VelocityOffset, a, b);
  SwapColumn(tv.Patch, a, b);
  SwapColumn(tv.BankMSB, a, b);
  SwapColumn(tv.BankLSB, a, b);
  SwapColumn(tv.Channel, a, b);
  SwapColumn(tv.Port, a, b);
  SwapColumn(tv.LoopCount, a, b);
  SwapColumn(tv.EventCount, a, b);
  SwapColumn(tv.TrackType, a, b);
  SwapColumn(tv.Solo, a, b);
}

// Frees a slot's saved list in every undo level.
void ClearUndoSlot(int s) {
  for (int level = 1; level <= kMaxUndoLevels; ++level) {
    if (UndoVars.UndoLevelHeads[level][s]) {
      // The kind saved in the level, not the slot's present type, decides how the list is freed,
      // since the two can differ.
      const uint8_t kind = UndoVars.UndoLevelTrackKinds[level][s];
      FreeEventRange(UndoVars.UndoLevelCursors[level][s], UndoVars.UndoLevelHeads[level][s], UndoVars.UndoLevelTails[level][s],
                     IsAudioType(kind));
    }
    UndoVars.UndoLevelHeads[level][s] = UndoVars.UndoLevelTails[level][s] = UndoVars.UndoLevelCursors[level][s] = nullptr;
    UndoVars.UndoLevelSaved[level][s] = 0;
    UndoVars.UndoLevelTrackKinds[level][s] = 0;
  }
}

// Slot s becomes an empty new track (events freed, default settings and mixer entries).
void ClearTrackSlot(int s, bool withUndo) {
  if (Song.TrackEventHeads[s]) {
    // The total and the audio flag both come from columns that are reset below, so the list has to
    // be freed first.
    TotalEventCount -= Song.TrackVars->EventCount[s];
    FreeEventRange(Song.TrackEventCursors[s], Song.TrackEventHeads[s], Song.TrackEventTails[s], IsAudioType(Song.TrackVars->TrackType[s]));
  }
  Song.TrackEventHeads[s] = Song.TrackEventTails[s] = Song.TrackEventCursors[s] = nullptr;
  Song.TrackVars->EventCount[s] = 0;
  Song.TrackVars->TrackType[s] = 1;
  Song.TrackVars->Solo[s] = false;
  ResetTrackSettings(s);
  ResetMixerTrackEntries(Song.MixerTable, s, 1);
  if (withUndo) ClearUndoSlot(s);
  if (TrackGroupsFollow(s, s) && PluginHostHooks.ClearTrackGroup) PluginHostHooks.ClearTrackGroup(s);
}

// Rotates slot `to`'s data into `from` by neighbour exchanges (from < to:
// slots from..to-1 move up one; from > to: slots to+1..from move down one).
void RotateSlots(int from, int to, bool withUndo) {
  // With from 45 and to 48 the exchanges are 48/47, 47/46, 46/45: old 48 lands in 45, and 45..47
  // land in 46..48. With from 48 and to 45 they are 45/46, 46/47, 47/48: old 45 lands in 48 and
  // the others drop by one. Equal arguments exchange nothing.
  if (from < to)
    for (int s = to; s > from; --s) ExchangeTrackSlots(s, s - 1, withUndo);
  else
    for (int s = to; s < from; ++s) ExchangeTrackSlots(s, s + 1, withUndo);
}

}  // namespace

// Partner slots up to 96 are accepted too. A slot of an audio type also passes while it has no
// events, so true does not prove that the type is MIDI.
bool IsMidiOrEmptyTrack(int track) {
  if (track < 1 || track > kTrackSlotCount) return false;
  return Song.TrackVars->TrackType[track] == 1 || Song.TrackVars->EventCount[track] < 1;
}

void FreeScratchEvents() {
  if (ScratchHead) {
    EvPntr walk = nullptr;
    // The list is freed as non-audio, with a local cursor in place of ScratchCursor, which is
    // cleared below together with the head.
    FreeEventRange(walk, ScratchHead, ScratchTail, false);
  }
  ScratchHead = ScratchCursor = nullptr;
}

void EraseTrack(int track, bool keepSettings) {
  if (track < 1 || track > kTrackSlotCount) return;
  TEngineOffLists engineOff;
  if (Song.TrackEventHeads[track] && Song.TrackVars->EventCount[track] > 0) {
    TotalEventCount -= Song.TrackVars->EventCount[track];
    FreeEventRange(Song.TrackEventCursors[track], Song.TrackEventHeads[track], Song.TrackEventTails[track],
                   IsAudioType(Song.TrackVars->TrackType[track]));
    // Only slots 1..48 count as used tracks, so erasing the partner of a stereo track does not
    // lower the count a second time.
    if (track <= kSongTrackCount && Song.TrackVars->UsedTrackCount > 0) --Song.TrackVars->UsedTrackCount;
  }
  Song.TrackEventHeads[track] = Song.TrackEventTails[track] = Song.TrackEventCursors[track] = nullptr;
  Song.TrackVars->EventCount[track] = 0;
  // Runs after the pointers and the count are cleared, so that the slot is already empty when the
  // highest MIDI track is worked out.
  UpdateHighestMidiTrack();
  if (!keepSettings) {
    ResetTrackSettings(track);
    ClearGeneratedTrackInfo(Song.MixerTable, track);
  }
  UpdateLastAccompAudioTrack();
}

bool EraseSelectedTracks(bool keepSettings) {
  UndoVars.GenericUndoText = PS(3435);
  // A refused level ends the command before any track has been touched.
  if (!AddUndoLevel(kUndoGeneric, true, 0)) return false;
  SetWaitCursor(true);
  // The level's own save holds MIDI tracks only: the audio tracks about to
  // be erased (whose region files go with them) are copied into it too.
  if (!SaveAudioTracksUndo(false, true, false)) {
    // The level opened above would lack the audio lists, so it is taken back while the tracks are
    // still whole.
    if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    SetWaitCursor(false);
    return false;
  }
  for (int t = 1; t <= kSongTrackCount; ++t) {
    // The current track is erased even when it is not selected, so the command also works with an
    // empty selection.
    if (!Song.TrackVars->Selected[t] && t != Song.TrackVars->CurrentTrack) continue;
    // The type is read before the left slot is erased, because that erase may reset the settings.
    // The partner has its own list, which EraseTrack(t) does not touch.
    if (Song.TrackVars->TrackType[t] == 3) EraseTrack(t + kSongTrackCount, keepSettings);
    EraseTrack(t, keepSettings);
  }
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  SetWaitCursor(false);
  Song.SongModified = true;
  // The plug-in host names its insert groups after the tracks.
  if (MainOptions.GetBool(MainOpt::RealTimeEffects))
    for (int t = 1; t <= kSongTrackCount; ++t) NotifySong(TSongChange::Tracks, kNoticePluginTrackRenamed, t);
  return true;
}

// Moves only the two slots named, each of which may be 1..96. A caller that moves a stereo track
// has to exchange the slots 48 higher as well.
void ExchangeTrackSlots(int a, int b, bool withUndo) {
  if (a == b || a < 1 || b < 1 || a > kTrackSlotCount || b > kTrackSlotCount) return;
  TEngineOffLists engineOff;
  // Head, tail and cursor belong to one list, so all three change sides together. No event is
  // copied; ownership goes with the pointers.
  std::swap(Song.TrackEventHeads[a], Song.TrackEventHeads[b]);
  std::swap(Song.TrackEventTails[a], Song.TrackEventTails[b]);
  std::swap(Song.TrackEventCursors[a], Song.TrackEventCursors[b]);
  std::swap(TrackNames[a], TrackNames[b]);
  ExchangeTrackColumns(*Song.TrackVars, a, b);
  ExchangeMixerTrackEntries(Song.MixerTable, a, b);
  std::swap(SongClipboard.First[a], SongClipboard.First[b]);
  std::swap(SongClipboard.Last[a], SongClipboard.Last[b]);
  std::swap(SongClipboard.Cursor[a], SongClipboard.Cursor[b]);
  // The kinds of level 0 are exchanged whatever withUndo says; the loop below starts at level 1.
  std::swap(UndoVars.UndoLevelTrackKinds[0][a], UndoVars.UndoLevelTrackKinds[0][b]);
  if (TrackGroupsFollow(a, b) && PluginHostHooks.ExchangeTrackGroups) PluginHostHooks.ExchangeTrackGroups(a, b);
  if (!withUndo) return;
  for (int level = 1; level <= kMaxUndoLevels; ++level) {
    std::swap(UndoVars.UndoLevelHeads[level][a], UndoVars.UndoLevelHeads[level][b]);
    std::swap(UndoVars.UndoLevelTails[level][a], UndoVars.UndoLevelTails[level][b]);
    std::swap(UndoVars.UndoLevelCursors[level][a], UndoVars.UndoLevelCursors[level][b]);
    std::swap(UndoVars.UndoLevelSaved[level][a], UndoVars.UndoLevelSaved[level][b]);
    std::swap(UndoVars.UndoLevelTrackKinds[level][a], UndoVars.UndoLevelTrackKinds[level][b]);
    // A level can be without a saved track table; its lists and kinds are exchanged all the same.
    if (UndoVars.UndoLevelTrackVars[level]) ExchangeTrackColumns(*UndoVars.UndoLevelTrackVars[level], a, b);
    ExchangeUndoPartTrackSlots(static_cast<uint8_t>(level), a, b);
  }
}

void SwapTracks(int a, int b) {
  ExchangeTrackSlots(a, b, true);
  UpdateHighestMidiTrack();
  RecountMidiTracks();
  // A call for two partner slots skips the notice, so the pair of swaps in FreeTrack48 reports the
  // move once.
  if (ValidTrack(a) && ValidTrack(b)) ShowMovedTrackGroups();
  Song.SongModified = true;
}

void FreeTrack48() {
  if (Song.TrackVars->EventCount[kSongTrackCount] <= 0) return;
  // Generated accompaniment tracks keep their numbers.
  const int lastAccomp = LastAccompTrack();
  // Walks down from 48 to the first track without events above the generated ones. With the last
  // generated track at 4, tracks 40..48 in use and 39 empty, a ends at 39 and slots 48/39 and
  // 96/87 are swapped. If a reaches 4, nothing moves, and InsertBlankTrack notices because track
  // 48 still holds events.
  int a = kSongTrackCount;
  while (a > lastAccomp && Song.TrackVars->EventCount[a] > 0) --a;
  if (a <= lastAccomp) return;
  SwapTracks(kSongTrackCount, a);
  SwapTracks(kTrackSlotCount, a + kSongTrackCount);
}

bool InsertBlankTrack(int track, bool shiftUndo) {
  if (!ValidTrack(track)) return false;
  FreeTrack48();
  if (Song.TrackVars->EventCount[kSongTrackCount] > 0) {
    ShowErrorBox(PS(1769) + " 48 " + PS(1770), PS(28));
    return false;
  }
  // Track 48 has no events at this point and no track lies above it, so there is nothing to shift.
  if (track == kSongTrackCount) return true;
  // The last generated audio track moves up with the tracks above the insert.
  if (LastAccompAudioTrackSetting() >= track) SetLastAccompAudioTrackSetting(LastAccompAudioTrackSetting() + 1);
  TEngineOffLists engineOff;
  // Slots 48 and 96 would fall off the end of the shift, so they are cleared first, with their
  // saved lists when shiftUndo is set.
  ClearTrackSlot(kSongTrackCount, shiftUndo);
  ClearTrackSlot(kTrackSlotCount, shiftUndo);
  // Inserting at 45 moves 45..47 to 46..48, and the second call moves 93..95 to 94..96, so each
  // partner stays 48 above its track.
  RotateSlots(track, kSongTrackCount, shiftUndo);
  RotateSlots(track + kSongTrackCount, kTrackSlotCount, shiftUndo);
  // The moved-in slots hold whatever slot 48 held: make them new tracks.
  ClearTrackSlot(track, shiftUndo);
  ClearTrackSlot(track + kSongTrackCount, shiftUndo);
  UpdateHighestMidiTrack();
  RecountMidiTracks();
  ShowMovedTrackGroups();
  Song.SongModified = true;
  return true;
}

bool RemoveTrack(int track, bool shiftUndo) {
  if (!ValidTrack(track)) return false;
  TEngineOffLists engineOff;
  if (Song.TrackVars->TrackType[track] == 3) EraseTrack(track + kSongTrackCount, false);
  EraseTrack(track, false);
  // Removing 45 carries its emptied slot up to 48 while 46..48 become 45..47. Removing 48 makes no
  // exchange.
  RotateSlots(kSongTrackCount, track, shiftUndo);
  RotateSlots(kTrackSlotCount, track + kSongTrackCount, shiftUndo);
  // The removed track's slots have arrived at the end; with shiftUndo the lists saved for them in
  // the undo levels are freed too.
  ClearTrackSlot(kSongTrackCount, shiftUndo);
  ClearTrackSlot(kTrackSlotCount, shiftUndo);
  UpdateHighestMidiTrack();
  RecountMidiTracks();
  ShowMovedTrackGroups();
  UpdateSongEnd();
  Song.SongModified = true;
  return true;
}

bool DuplicateTrack(int source, int dest) {
  if (source == 0) source = Song.TrackVars->CurrentTrack;
  if (!ValidTrack(source) || !ValidTrack(dest)) return false;
  // With 12000 reported by MemAvail, a track of 1000 events passes and one of 1001 is refused.
  if (Song.TrackVars->EventCount[source] > MemAvail() / 12) {
    ShowErrorBox(PS(6), PS(28));
    return false;
  }
  // The destination, and its right half for stereo, must be empty because its list pointers are
  // overwritten below without freeing anything.
  if (Song.TrackVars->EventCount[dest] > 0) {
    ShowErrorBox(PS(342), PS(28));
    return false;
  }
  const uint8_t type = Song.TrackVars->TrackType[source];
  const bool stereo = type == 3;
  const int sourceRight = source + kSongTrackCount, destRight = dest + kSongTrackCount;
  if (stereo && Song.TrackVars->EventCount[destRight] > 0) {
    ShowErrorBox(PS(342), PS(28));
    return false;
  }
  // A stereo track counts when either half has events. An audio track without events takes neither
  // copy branch and passes on only its name and settings.
  const bool audio = IsAudioType(type) && (Song.TrackVars->EventCount[source] > 0 ||
                                           (stereo && Song.TrackVars->EventCount[sourceRight] > 0));
  if (audio && !EnoughDiskSpaceForTrackUndo(source)) return false;
  TEngineOffLists engineOff;
  SetWaitCursor(true);
  if (audio) {
    // Region by region, each with a new copy of its wave file; the right
    // channel of a stereo track too.
    EvPntr left = nullptr, right = nullptr;
    // Cleared so that a disk-full warning from an earlier run does not count for this one.
    RegionFileVars.DiskFullWarned = false;
    // The copies are built in local chains and attached only after both succeeded, so a failure
    // leaves the destination's lists untouched.
    bool copied = CopyWholeSlot(source, left);
    if (copied && stereo && !CopyWholeSlot(sourceRight, right)) {
      // The left copy belongs to no slot yet, so nothing else would free it.
      EvPntr tail = ChainTail(left);
      FreeCopiedChain(left, tail);
      copied = false;
    }
    if (!copied) {
      SetWaitCursor(false);
      return false;
    }
    const std::pair<int, EvPntr> lists[] = {{dest, left}, {destRight, right}};
    for (const auto& [slot, head] : lists) {
      if (!head) continue;
      Song.TrackEventHeads[slot] = Song.TrackEventCursors[slot] = head;
      Song.TrackEventTails[slot] = ChainTail(head);
    }
  } else if (Song.TrackEventHeads[source] && Song.TrackVars->EventCount[source] > 0) {
    EvPntr first = nullptr, last = nullptr;
    RepeatCopyChainNoNodes(0, Song.TrackEventHeads[source], Song.TrackEventTails[source], first, last);
    Song.TrackEventHeads[dest] = first;
    Song.TrackEventTails[dest] = last;
    Song.TrackEventCursors[dest] = first;
  }
  TrackNames[dest] = TrackNames[source];
  // Has to follow the attaching of the lists, as the destination's event count is taken from them.
  CopySlotSettings(source, dest);
  if (stereo) CopySlotSettings(sourceRight, destRight);
  if (TrackGroupsFollow(source, dest) && PluginHostHooks.CopyTrackGroup) PluginHostHooks.CopyTrackGroup(source, dest);
  ShowMovedTrackGroups();
  SetWaitCursor(false);
  RecountMidiTracks();
  RecountAllTrackEvents();
  Song.SongModified = true;
  if (audio) {
    SyncTrackInputChannels();
    UpdateSongEnd();
    Song.TimeVars->AudioEndTick = GetAudioEndTick();
  }
  // With audio in the song the recovery copy follows the edit.
  if (AnyAudioTrackHasData() && UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  return true;
}

}  // namespace vx
