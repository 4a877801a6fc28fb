#include "editing/track_operations.h"

#include <string>
#include <utility>

#include "accompaniment/accomp_tracks.h"
#include "core/error_box_hook.h"
#include "core/event_list.h"
#include "core/message_catalogue.h"
#include "core/shared_globals.h"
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
#include "song/track_settings.h"

namespace vx {

namespace {

bool ValidTrack(int t) { return t >= 1 && t <= kSongTrackCount; }
bool IsAudioType(uint8_t type) { return type == 2 || type == 3; }

// With real-time effects the plug-in host keeps an insert group, channel
// count and trim per track 1..48, which move with their tracks.
bool TrackGroupsFollow(int a, int b) {
  return ValidTrack(a) && ValidTrack(b) && MainOptions.GetBool(MainOpt::RealTimeEffects);
}

// The destination slot takes the source's type, event count, per-slot
// columns and mixer entries.
void CopySlotSettings(int source, int dest) {
  TrackVars->TrackType[dest] = TrackVars->TrackType[source];
  TrackVars->EventCount[dest] = CountChainEvents(0, TrackEventHeads[dest], TrackEventTails[dest]);
  TrackVars->PlayState[dest] = TrackVars->PlayState[source];
  TrackVars->Transpose[dest] = TrackVars->Transpose[source];
  TrackVars->VelocityOffset[dest] = TrackVars->VelocityOffset[source];
  TrackVars->Patch[dest] = TrackVars->Patch[source];
  TrackVars->BankMSB[dest] = TrackVars->BankMSB[source];
  TrackVars->BankLSB[dest] = TrackVars->BankLSB[source];
  TrackVars->Channel[dest] = TrackVars->Channel[source];
  TrackVars->Port[dest] = TrackVars->Port[source];
  TrackVars->LoopCount[dest] = TrackVars->LoopCount[source];
  MixerTable.Volume[dest] = MixerTable.Volume[source];
  MixerTable.Pan[dest] = MixerTable.Pan[source];
  MixerTable.ReverbOrAux1Send[dest] = MixerTable.ReverbOrAux1Send[source];
  MixerTable.ModulationOrAux3Send[dest] = MixerTable.ModulationOrAux3Send[source];
  MixerTable.ExpressionOrAux4Send[dest] = MixerTable.ExpressionOrAux4Send[source];
  MixerTable.ChorusOrAux2Send[dest] = MixerTable.ChorusOrAux2Send[source];
}

void ShowMovedTrackGroups() {
  if (TrackGroupsFollow(1, 1) && PluginHostHooks.GroupsChanged) PluginHostHooks.GroupsChanged();
}

template <typename T, int Low, int High>
void SwapColumn(TRangeArray<T, Low, High>& column, int a, int b) {
  // Packed columns hand out proxies: exchange through values.
  const T first = static_cast<const TRangeArray<T, Low, High>&>(column)[a];
  const T second = static_cast<const TRangeArray<T, Low, High>&>(column)[b];
  column[a] = second;
  column[b] = first;
}

// The per-slot columns of a track table.
void ExchangeTrackColumns(TTrackVarsRec& tv, int a, int b) {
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

void ResetTrackSettings(int t) {
  TrackVars->PlayState[t] = 1;
  TrackVars->Channel[t] = 0;
  TrackVars->Port[t] = 1;
  TrackVars->Patch[t] = -1;
  TrackVars->BankMSB[t] = 255;
  TrackVars->BankLSB[t] = 255;
  TrackVars->Transpose[t] = 0;
  TrackVars->VelocityOffset[t] = 0;
  TrackVars->LoopCount[t] = 0;
  TrackNames[t].clear();
  if (t >= 1 && t <= kSongTrackCount) TrackWrittenTranspose[t] = 0;
}

// Frees a slot's saved list in every undo level.
void ClearUndoSlot(int s) {
  for (int level = 1; level <= kMaxUndoLevels; ++level) {
    if (UndoLevelHeads[level][s]) {
      const uint8_t kind = UndoLevelTrackKinds[level][s];
      FreeEventRange(UndoLevelCursors[level][s], UndoLevelHeads[level][s], UndoLevelTails[level][s],
                     IsAudioType(kind));
    }
    UndoLevelHeads[level][s] = UndoLevelTails[level][s] = UndoLevelCursors[level][s] = nullptr;
    UndoLevelSaved[level][s] = 0;
    UndoLevelTrackKinds[level][s] = 0;
  }
}

// Slot s becomes an empty new track (events freed, default settings and mixer entries).
void ClearTrackSlot(int s, bool withUndo) {
  if (TrackEventHeads[s]) {
    TotalEventCount -= TrackVars->EventCount[s];
    FreeEventRange(TrackEventCursors[s], TrackEventHeads[s], TrackEventTails[s], IsAudioType(TrackVars->TrackType[s]));
  }
  TrackEventHeads[s] = TrackEventTails[s] = TrackEventCursors[s] = nullptr;
  TrackVars->EventCount[s] = 0;
  TrackVars->TrackType[s] = 1;
  TrackVars->Solo[s] = false;
  ResetTrackSettings(s);
  ResetMixerTrackEntries(MixerTable, s, 1);
  if (withUndo) ClearUndoSlot(s);
  if (TrackGroupsFollow(s, s) && PluginHostHooks.ClearTrackGroup) PluginHostHooks.ClearTrackGroup(s);
}

// Rotates slot `to`'s data into `from` by neighbour exchanges (from < to:
// slots from..to-1 move up one; from > to: slots to+1..from move down one).
void RotateSlots(int from, int to, bool withUndo) {
  if (from < to)
    for (int s = to; s > from; --s) ExchangeTrackSlots(s, s - 1, withUndo);
  else
    for (int s = to; s < from; ++s) ExchangeTrackSlots(s, s + 1, withUndo);
}

}  // namespace

bool IsMidiOrEmptyTrack(int track) {
  if (track < 1 || track > kTrackSlotCount) return false;
  return TrackVars->TrackType[track] == 1 || TrackVars->EventCount[track] < 1;
}

void FreeScratchEvents() {
  if (ScratchHead) {
    EvPntr walk = nullptr;
    FreeEventRange(walk, ScratchHead, ScratchTail, false);
  }
  ScratchHead = ScratchCursor = nullptr;
}

void EraseTrack(int track, bool keepSettings) {
  if (track < 1 || track > kTrackSlotCount) return;
  TEngineOffLists engineOff;
  if (TrackEventHeads[track] && TrackVars->EventCount[track] > 0) {
    TotalEventCount -= TrackVars->EventCount[track];
    FreeEventRange(TrackEventCursors[track], TrackEventHeads[track], TrackEventTails[track],
                   IsAudioType(TrackVars->TrackType[track]));
    if (track <= kSongTrackCount && TrackVars->UsedTrackCount > 0) --TrackVars->UsedTrackCount;
  }
  TrackEventHeads[track] = TrackEventTails[track] = TrackEventCursors[track] = nullptr;
  TrackVars->EventCount[track] = 0;
  UpdateHighestMidiTrack();
  if (!keepSettings) {
    ResetTrackSettings(track);
    ClearGeneratedTrackInfo(MixerTable, track);
  }
  UpdateLastAccompAudioTrack();
}

bool EraseSelectedTracks(bool keepSettings) {
  GenericUndoText = PS(3435);
  if (!AddUndoLevel(kUndoGeneric, true, 0)) return false;
  SetWaitCursor(true);
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!TrackVars->Selected[t] && t != TrackVars->CurrentTrack) continue;
    if (TrackVars->TrackType[t] == 3) EraseTrack(t + kSongTrackCount, keepSettings);
    EraseTrack(t, keepSettings);
  }
  UpdateSongEnd();
  SetWaitCursor(false);
  SongModified = true;
  return true;
}

void ExchangeTrackSlots(int a, int b, bool withUndo) {
  if (a == b || a < 1 || b < 1 || a > kTrackSlotCount || b > kTrackSlotCount) return;
  TEngineOffLists engineOff;
  std::swap(TrackEventHeads[a], TrackEventHeads[b]);
  std::swap(TrackEventTails[a], TrackEventTails[b]);
  std::swap(TrackEventCursors[a], TrackEventCursors[b]);
  std::swap(TrackNames[a], TrackNames[b]);
  ExchangeTrackColumns(*TrackVars, a, b);
  ExchangeMixerTrackEntries(MixerTable, a, b);
  std::swap(SongClipboard.First[a], SongClipboard.First[b]);
  std::swap(SongClipboard.Last[a], SongClipboard.Last[b]);
  std::swap(SongClipboard.Cursor[a], SongClipboard.Cursor[b]);
  std::swap(UndoLevelTrackKinds[0][a], UndoLevelTrackKinds[0][b]);
  if (TrackGroupsFollow(a, b) && PluginHostHooks.ExchangeTrackGroups) PluginHostHooks.ExchangeTrackGroups(a, b);
  if (!withUndo) return;
  for (int level = 1; level <= kMaxUndoLevels; ++level) {
    std::swap(UndoLevelHeads[level][a], UndoLevelHeads[level][b]);
    std::swap(UndoLevelTails[level][a], UndoLevelTails[level][b]);
    std::swap(UndoLevelCursors[level][a], UndoLevelCursors[level][b]);
    std::swap(UndoLevelSaved[level][a], UndoLevelSaved[level][b]);
    std::swap(UndoLevelTrackKinds[level][a], UndoLevelTrackKinds[level][b]);
    if (UndoLevelTrackVars[level]) ExchangeTrackColumns(*UndoLevelTrackVars[level], a, b);
    ExchangeUndoPartTrackSlots(static_cast<uint8_t>(level), a, b);
  }
}

void SwapTracks(int a, int b) {
  ExchangeTrackSlots(a, b, true);
  UpdateHighestMidiTrack();
  RecountMidiTracks();
  if (ValidTrack(a) && ValidTrack(b)) ShowMovedTrackGroups();
  SongModified = true;
}

void FreeTrack48() {
  if (TrackVars->EventCount[kSongTrackCount] <= 0) return;
  const int lastAccomp = 0;  // no generated accompaniment tracks in this program yet
  int a = kSongTrackCount;
  while (a > lastAccomp && TrackVars->EventCount[a] > 0) --a;
  if (a <= lastAccomp) return;
  SwapTracks(kSongTrackCount, a);
  SwapTracks(kTrackSlotCount, a + kSongTrackCount);
}

bool InsertBlankTrack(int track, bool shiftUndo) {
  if (!ValidTrack(track)) return false;
  FreeTrack48();
  if (TrackVars->EventCount[kSongTrackCount] > 0) {
    ShowErrorBox(PS(1769) + " 48 " + PS(1770), PS(28));
    return false;
  }
  if (track == kSongTrackCount) return true;
  TEngineOffLists engineOff;
  ClearTrackSlot(kSongTrackCount, shiftUndo);
  ClearTrackSlot(kTrackSlotCount, shiftUndo);
  RotateSlots(track, kSongTrackCount, shiftUndo);
  RotateSlots(track + kSongTrackCount, kTrackSlotCount, shiftUndo);
  // The moved-in slots hold whatever slot 48 held: make them new tracks.
  ClearTrackSlot(track, shiftUndo);
  ClearTrackSlot(track + kSongTrackCount, shiftUndo);
  UpdateHighestMidiTrack();
  RecountMidiTracks();
  ShowMovedTrackGroups();
  SongModified = true;
  return true;
}

bool RemoveTrack(int track, bool shiftUndo) {
  if (!ValidTrack(track)) return false;
  TEngineOffLists engineOff;
  if (TrackVars->TrackType[track] == 3) EraseTrack(track + kSongTrackCount, false);
  EraseTrack(track, false);
  RotateSlots(kSongTrackCount, track, shiftUndo);
  RotateSlots(kTrackSlotCount, track + kSongTrackCount, shiftUndo);
  ClearTrackSlot(kSongTrackCount, shiftUndo);
  ClearTrackSlot(kTrackSlotCount, shiftUndo);
  UpdateHighestMidiTrack();
  RecountMidiTracks();
  ShowMovedTrackGroups();
  UpdateSongEnd();
  SongModified = true;
  return true;
}

bool DuplicateTrack(int source, int dest) {
  if (source == 0) source = TrackVars->CurrentTrack;
  if (!ValidTrack(source) || !ValidTrack(dest)) return false;
  if (TrackVars->EventCount[dest] > 0) {
    ShowErrorBox(PS(342), PS(28));
    return false;
  }
  const uint8_t type = TrackVars->TrackType[source];
  const bool stereo = type == 3;
  const int sourceRight = source + kSongTrackCount, destRight = dest + kSongTrackCount;
  if (stereo && TrackVars->EventCount[destRight] > 0) {
    ShowErrorBox(PS(342), PS(28));
    return false;
  }
  const bool audio = IsAudioType(type) && (TrackVars->EventCount[source] > 0 ||
                                           (stereo && TrackVars->EventCount[sourceRight] > 0));
  if (audio && !EnoughDiskSpaceForTrackUndo(source)) return false;
  TEngineOffLists engineOff;
  SetWaitCursor(true);
  if (audio) {
    // Region by region, each with a new copy of its wave file; the right
    // channel of a stereo track too.
    EvPntr left = nullptr, right = nullptr;
    DiskFullWarned = false;
    bool copied = CopyWholeSlot(source, left);
    if (copied && stereo && !CopyWholeSlot(sourceRight, right)) {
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
      TrackEventHeads[slot] = TrackEventCursors[slot] = head;
      TrackEventTails[slot] = ChainTail(head);
    }
  } else if (TrackEventHeads[source] && TrackVars->EventCount[source] > 0) {
    EvPntr first = nullptr, last = nullptr;
    RepeatCopyChainNoNodes(0, TrackEventHeads[source], TrackEventTails[source], first, last);
    TrackEventHeads[dest] = first;
    TrackEventTails[dest] = last;
    TrackEventCursors[dest] = first;
  }
  TrackNames[dest] = TrackNames[source];
  CopySlotSettings(source, dest);
  if (stereo) CopySlotSettings(sourceRight, destRight);
  if (TrackGroupsFollow(source, dest) && PluginHostHooks.CopyTrackGroup) PluginHostHooks.CopyTrackGroup(source, dest);
  ShowMovedTrackGroups();
  SetWaitCursor(false);
  RecountMidiTracks();
  RecountAllTrackEvents();
  SongModified = true;
  if (audio) {
    SyncTrackInputChannels();
    UpdateSongEnd();
    TimeVars->AudioEndTick = GetAudioEndTick();
    if (UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  }
  return true;
}

}  // namespace vx
