/*
 * Cuts, copies and consolidates audio over a tick range. A cut has two phases: PrepareAudioCut
 * builds a clipboard chain and a complete replacement list for each selected slot without touching
 * the song, then CommitAudioCut hands the chains over and swaps the lists. A copy fills the
 * clipboard slots directly and empties them again if one chain comes out short. Consolidation
 * renders each target slot to a new wave file and inserts it over the range. All three learn of a
 * short copy from flags or return codes, and the cut and copy paths share CopyPart and PruneChain.
 */
#include "editing/audio_cut.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "audio/base/wave_fades.h"
#include "audiowork/editing/audio_range_tools.h"
#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/crossfade_pieces.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/slot_rebuild.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/align_click_track.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/node_edges.h"
#include "editing/range_helpers.h"
#include "editing/undo_history.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/wave_event.h"
#include "settings/main_options.h"

namespace vx {

namespace {

// A range ending here has nothing after it, so the code tests against this value before it copies
// or renders from thruTick + 1.
constexpr int32_t kLastSongTick = 16777215;
constexpr uint8_t kUndoConsolidate = 24;

bool IsRegionEvent(const EvRec* e) { return e->EventType == kAudioEventType; }

void FreeChainOf(EvPntr& head) {
  EvPntr tail = ChainTail(head);
  FreeCopiedChain(head, tail);
}

// Splits off the events of a chain for which keep is false and frees them
// (a region with its file); the count of events left.
template <typename Keep>
int32_t PruneChain(EvPntr& head, Keep keep) {
  int32_t count = 0;
  // link addresses the pointer that leads to the current event, the head at first, so dropping the
  // first event needs no special case. With A, B, C and B rejected, A's next becomes C and link
  // stays put, so C is tested next.
  EvPntr* link = &head;
  while (EvPntr e = *link) {
    if (keep(e)) {
      ++count;
      link = &e->next;
      continue;
    }
    *link = e->next;
    // Cut loose from the rest first, so that freeing starts and ends with this one event.
    e->next = nullptr;
    EvPntr one = e, oneTail = e;
    FreeCopiedChain(one, oneTail);
  }
  return count;
}

// Copies a slot's first..last events of from..thru into a new chain.
EvPntr CopyPart(int32_t slot, int32_t from, int32_t thru, int32_t shift, bool relative, bool nodes, bool skipRegions,
                bool others, bool& failed) {
  EvPntr first = Song.TrackEventHeads[slot], last = Song.TrackEventTails[slot];
  EvPntr cursor = FirstEventAtOrAfter(first, last, from), made = nullptr, head = nullptr, tail = nullptr;
  CopyTrackEventsInRange(cursor, first, last, made, head, tail, from, thru, shift, relative, true, false, slot, false,
                         nodes, skipRegions, others);
  // The flag is only ever raised, so one variable can gather the result of several copies.
  if (RegionFileVars.CopyCameOutShort) failed = true;
  return head;
}

void RecountAfterAudioEdit() {
  RecountAllTrackEvents();
  RecountMidiTracks();
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
}

// The region of a chain that covers tick (starts at or before it, ends after it).
EvPntr RegionCovering(EvPntr head, int32_t tick) {
  // A region starting exactly at tick wins, the last one if several do; only without one does the
  // general search decide. The walk stops at the first later event, so the chain must be in time
  // order.
  EvPntr found = nullptr;
  for (EvPntr e = head; e && e->TimeStamp <= tick; e = e->next)
    if (IsRegionEvent(e) && e->TimeStamp == tick) found = e;
  if (found) return found;
  return FindAudioEventAtTick(head, ChainTail(head), tick);
}

// De-click fades where the cut made new region edges.
void SmoothCutEdges(EvPntr oldFirst, EvPntr oldLast, EvPntr newHead, const TAudioCut& cut) {
  // Where the first tick after the range now lies. For a cut of 480 to 959 that is 960 with the
  // gap left open, and 480 when it is closed, since Shift is then -480.
  const int32_t afterStart = cut.Thru + 1 + cut.Shift;
  bool oldStartsThere = false;
  for (EvPntr e = oldFirst; e; e = e == oldLast ? nullptr : e->next)
    if (IsRegionEvent(e) && e->TimeStamp == cut.Thru + 1) oldStartsThere = true;
  // If an old region already began right after the range, its start is no new edge and gets no
  // fade-in.
  if (!oldStartsThere)
    for (EvPntr e = newHead; e; e = e->next)
      if (IsRegionEvent(e) && e->TimeStamp == afterStart) {
        const TWaveEvent* w = GetWaveEvent(e);
        if (w) FadeWaveFileEdges(w->TempFileName, true, false, w->FileOffset);
      }
  // The region reaching up to the range is compared with the one that was there before. Less wave
  // data now means the cut shortened it, so its end is a new edge and is faded out; a cut from
  // tick 0 has no such region.
  if (cut.From > 0) {
    EvPntr now = RegionCovering(newHead, cut.From - 1);
    EvPntr was = FindAudioEventAtTick(oldFirst, oldLast, cut.From - 1);
    if (now && was) {
      const TWaveEvent* a = GetWaveEvent(now);
      const TWaveEvent* b = GetWaveEvent(was);
      if (a && b && a->WaveDataSize < b->WaveDataSize) FadeWaveFileEdges(a->TempFileName, false, true, a->FileOffset);
    }
  }
}

// Asks the data filter about a blank event that carries only the audio type, which gives one
// answer for all regions.
bool AudioPassesFilter() {
  EvRec probe{};
  probe.EventType = kAudioEventType;
  return EventPassesDataFilter(&probe);
}

void ReportShortCopy() {
  ShowErrorBox(PS(2597), PS(28));
}

// The selected slots' 10 ms before and after the range, kept with the
// clipboard for a crossfading paste; none without the option. Pieces that
// could not be written are left out (the paste then has no crossfade there).
void KeepSourceEdgePieces(int32_t fromTick, int32_t thruTick) {
  // The old pieces go even when the option is off, so a later paste can't pick up pieces of an
  // earlier copy.
  FreeEdgePieces(CrossfadePiecesVars.SourceEdgePieces);
  if (!MainOptions.GetBool(MainOpt::CrossfadeWhenPasting)) return;
  const int32_t before = CrossfadeTicksAt(fromTick);
  // Closer to the song's start than one crossfade length, no leading piece is made.
  if (fromTick - before >= 0) RenderCrossfadePieces(fromTick - before, fromTick - 1, true, CrossfadePiecesVars.SourceEdgePieces);
  if (thruTick < kLastSongTick)
    RenderCrossfadePieces(thruTick + 1, thruTick + CrossfadeTicksAt(thruTick + 1), false, CrossfadePiecesVars.SourceEdgePieces);
}

}  // namespace

void FreeAudioCut(TAudioCut& cut) {
  for (auto& s : cut.Slots) {
    FreeChainOf(s.Clip);
    FreeChainOf(s.NewList);
  }
  cut.Slots.clear();
}

bool PrepareAudioCut(int32_t fromTick, int32_t thruTick, bool closeGap, bool useFilter, bool includeNodes,
                     bool includeOthers, TAudioCut& cut) {
  // A cut that is used again gives up its earlier chains here first.
  FreeAudioCut(cut);
  cut.From = fromTick;
  cut.Thru = thruTick;
  // Both ends belong to the range: closing 480 to 959 gives -480, which brings an event at 960 to
  // 480.
  cut.Shift = closeGap ? -(thruTick - fromTick + 1) : 0;
  const bool audioPasses = !useFilter || AudioPassesFilter();
  const bool nodesPass = !useFilter || (FilterVars.DataFilter && FilterVars.DataFilter->Control);
  const bool moveRegions = includeOthers && audioPasses;
  const bool moveNodes = includeNodes && nodesPass;
  cut.Nodes = moveNodes;
  // An event other than a region or a node controller goes to the clipboard.
  auto movesOther = [&](const EvRec* e) { return includeOthers && (!useFilter || EventPassesDataFilter(e)); };
  auto isOther = [](const EvRec* e) { return !IsRegionEvent(e) && !IsVolumeOrNodeController(e); };
  const int32_t upper = EditRangeEnd(thruTick);
  for (int32_t s : AudioSlotsWithEvents(true)) {
    TAudioCutSlot slot;
    slot.Slot = s;
    bool failed = false;
    // CopyPart already chooses regions and nodes through its flags but takes all other events, so
    // the pruning after it has only those others to judge.
    slot.Clip = CopyPart(s, fromTick, thruTick, 0, true, moveNodes, !moveRegions, true, failed);
    slot.ClipCount = PruneChain(slot.Clip, [&](const EvRec* e) { return !isOther(e) || movesOther(e); });
    EvPntr before = nullptr, after = nullptr, kept = nullptr;
    if (!failed && fromTick > 0) before = CopyPart(s, 0, fromTick - 1, 0, false, true, false, true, failed);
    if (!failed && thruTick < kLastSongTick)
      after = CopyPart(s, thruTick + 1, upper, cut.Shift, false, true, false, true, failed);
    // What the cut leaves in place inside the range.
    if (!failed && !(moveRegions && moveNodes && includeOthers && !useFilter)) {
      // The node and region flags and the pruning test are the reverse of those for the clipboard
      // chain, so that an event inside the range ends up in one of the two and not in both.
      kept = CopyPart(s, fromTick, thruTick, 0, false, !moveNodes, moveRegions, true, failed);
      PruneChain(kept, [&](const EvRec* e) { return !isOther(e) || !movesOther(e); });
    }
    // Merged by time rather than joined end to end: with the gap closed, the later material moves
    // back over the range and can fall among events left there. An event kept at 600 belongs after
    // one moved from 960 to 480.
    slot.NewList = MergeChainsInTimeOrder(MergeChainsInTimeOrder(before, kept), after);
    // Stored before the failure test, so that FreeAudioCut also reaches the chains of the slot
    // that failed.
    cut.Slots.push_back(slot);
    if (failed || FileCopyCalledOff()) {
      FreeAudioCut(cut);
      return false;
    }
  }
  return true;
}

void CommitAudioCut(TAudioCut& cut, bool withUndo) {
  TEngineOffLists engineOff;
  // The edge pieces and node tables are taken by tick range, so this must come before the loop
  // below replaces the slots' lists.
  KeepSourceEdgePieces(cut.From, cut.Thru);
  CaptureNodeTablesForPaste(cut.From, cut.Thru, cut.Nodes);
  for (auto& c : cut.Slots) {
    const int s = c.Slot;
    UndoVars.UndoLevelTrackKinds[0][s] = Song.TrackVars->TrackType[s];
    if (c.Clip) {
      SongClipboard.First[s] = SongClipboard.Cursor[s] = c.Clip;
      SongClipboard.Last[s] = ChainTail(c.Clip);
      ClipboardEventCount += c.ClipCount;
      // Only main tracks raise the last clipboard track; the slots above kSongTrackCount don't
      // count.
      if (s <= kSongTrackCount) ClipboardLastTrack = std::max(ClipboardLastTrack, s);
    }
    // The clipboard owns the chain from here on. Clearing the pointer, as is done for NewList
    // below, keeps FreeAudioCut from freeing it.
    c.Clip = nullptr;
    EvPntr oldFirst = Song.TrackEventHeads[s], oldLast = Song.TrackEventTails[s];
    // Compares old regions with new ones, so it has to run while the old list is still intact.
    if (Ini.SmoothAudioCuts) SmoothCutEdges(oldFirst, oldLast, c.NewList, cut);
    // The old list goes to the open level; without one it is only detached
    // (the caller has handed it over).
    if (!(withUndo && SaveSlotListToUndo(s))) {
      Song.TrackEventHeads[s] = Song.TrackEventTails[s] = Song.TrackEventCursors[s] = nullptr;
    }
    // The slot's old count must leave the total before the new count overwrites it.
    TotalEventCount -= Song.TrackVars->EventCount[s];
    int32_t count = 0;
    EvPntr tail = ChainTail(c.NewList, &count);
    Song.TrackEventHeads[s] = Song.TrackEventCursors[s] = c.NewList;
    Song.TrackEventTails[s] = tail;
    Song.TrackVars->EventCount[s] = count;
    TotalEventCount += count;
    c.NewList = nullptr;
  }
  cut.Slots.clear();
  RecountAfterAudioEdit();
  Song.SongModified = true;
}

bool PrepareAudioCutShowingProgress(int32_t fromTick, int32_t thruTick, bool closeGap, bool useFilter,
                                    bool includeNodes, bool includeOthers, TAudioCut& cut) {
  RegionFileVars.DiskFullWarned = false;
  bool ok;
  {
    // The inner block closes the progress window before an error box can appear.
    TFileCopyProgressWindow progress(PS(2598), TotalAudioBytesOfTracks(true) + 2 * int64_t(LastAudioHeaderSize), true,
                                     true);
    ok = PrepareAudioCut(fromTick, thruTick, closeGap, useFilter, includeNodes, includeOthers, cut);
  }
  if (!ok) ShowErrorBox(PS(RegionFileVars.FileCopyProgressCancelled ? 2596 : 2597), PS(28));
  return ok;
}

bool CutAudioRange(int32_t fromTick, int32_t thruTick, bool closeGap, bool useFilter, bool withUndo, bool includeNodes,
                   bool includeOthers) {
  RegionFileVars.DiskFullWarned = false;
  TAudioCut cut;
  // Levels at the range's edges must be noted while the nodes are still in place;
  // RestoreNodeEdgesAfterCut uses them after the commit.
  if (includeNodes) CaptureNodeLevelsAtRangeEdges(fromTick, thruTick, true);
  if (withUndo) {
    if (!PrepareAudioCutShowingProgress(fromTick, thruTick, closeGap, useFilter, includeNodes, includeOthers, cut))
      return false;
  } else if (!PrepareAudioCut(fromTick, thruTick, closeGap, useFilter, includeNodes, includeOthers, cut)) {
    ReportShortCopy();
    return false;
  }
  CommitAudioCut(cut, withUndo);
  if (includeNodes) RestoreNodeEdgesAfterCut(fromTick, thruTick, closeGap);
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return true;
}

void RestoreNodeEdgesAfterCut(int32_t fromTick, int32_t thruTick, bool closedGap) {
  RestoreVolumeNodeEdgesAfterCut(fromTick, thruTick, closedGap);
  RestoreGainNodeEdgesAfterCut(fromTick, thruTick, closedGap);
  // Volume and gain restoring both come before the noted levels are dropped. The recount follows
  // because the one in CommitAudioCut ran before these edits.
  ClearNodeLevelsAtRangeEdges();
  RecountAfterAudioEdit();
}

bool CopyAudioRangeToClipboard(int32_t fromTick, int32_t thruTick, bool useFilter, bool includeNodes,
                               bool includeOthers) {
  RegionFileVars.DiskFullWarned = false;
  const bool moveRegions = includeOthers && (!useFilter || AudioPassesFilter());
  const bool moveNodes = includeNodes && (!useFilter || (FilterVars.DataFilter && FilterVars.DataFilter->Control));
  std::vector<int32_t> filled;
  bool failed = false;
  KeepSourceEdgePieces(fromTick, thruTick);
  CaptureNodeTablesForPaste(fromTick, thruTick, moveNodes);
  for (int32_t s : AudioSlotsWithEvents(true)) {
    EvPntr clip = CopyPart(s, fromTick, thruTick, 0, true, moveNodes, !moveRegions, true, failed);
    // Regions and nodes always pass, as CopyPart has already left out the unwanted ones; the
    // filter is asked only about other events.
    const int32_t count = PruneChain(clip, [&](const EvRec* e) {
      return IsRegionEvent(e) || IsVolumeOrNodeController(e) || (includeOthers && (!useFilter || EventPassesDataFilter(e)));
    });
    UndoVars.UndoLevelTrackKinds[0][s] = Song.TrackVars->TrackType[s];
    // Even a chain that came out short is entered and listed in filled, so the cleanup below finds
    // it; that is why the loop breaks only afterwards.
    if (clip) {
      SongClipboard.First[s] = SongClipboard.Cursor[s] = clip;
      SongClipboard.Last[s] = ChainTail(clip);
      ClipboardEventCount += count;
      if (s <= kSongTrackCount) ClipboardLastTrack = std::max(ClipboardLastTrack, s);
      filled.push_back(s);
    }
    if (failed) break;
  }
  if (failed) {
    // A clipboard with part of the audio is worse than none.
    for (int32_t s : filled) {
      int32_t count = 0;
      // The events must be counted before the chain is freed, to take back what was added to the
      // total.
      ChainTail(SongClipboard.First[s], &count);
      ClipboardEventCount -= count;
      FreeChainOf(SongClipboard.First[s]);
      SongClipboard.Last[s] = SongClipboard.Cursor[s] = nullptr;
    }
    ReportShortCopy();
  }
  UpdateSongEnd();
  RecountMidiTracks();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return !failed;
}

bool IsConsolidationTarget(int32_t slot, int32_t targetTrack) {
  // Slots above the main tracks are judged by their main track: slot 50 is tested as track 2.
  const int32_t m = slot > kSongTrackCount ? slot - kSongTrackCount : slot;
  if (targetTrack == 0) return TrackNeedsConsolidation(m);
  if (targetTrack < 0) return IsTrackSelected(m);
  return m == targetTrack;
}

bool ConsolidateAudioRegion(int32_t fromTick, int32_t thruTick, bool askFill, bool withUndo, int32_t targetTrack) {
  RegionFileVars.DiskFullWarned = false;
  if (thruTick < fromTick) return false;
  {
    // The byte counters take their range from these globals, which are lent the requested range
    // and put back at once.
    const int32_t savedFrom = FromValue, savedThru = ThruValue;
    FromValue = fromTick;
    ThruValue = thruTick;
    const int64_t bytes = targetTrack < 0   ? AudioBytesInRangeOfSelectedTracks()
                          : targetTrack > 0 ? AudioBytesInRangeOfTrack(targetTrack)
                                            : AudioBytesInRangeOfAllTracks();
    FromValue = savedFrom;
    ThruValue = savedThru;
    if (bytes == 0) {
      if (targetTrack < 0) ShowErrorBox(PS(1655), PS(28));
      return false;
    }
  }
  if (withUndo && UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  // The targets are fixed before anything is inserted, because with targetTrack 0 the test looks
  // at a track's regions, which the rendering loop replaces.
  std::vector<int32_t> targets;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (IsAudioSlot(s) && Song.TrackEventHeads[s] && IsConsolidationTarget(s, targetTrack)) targets.push_back(s);
  // A target without audio at the song's very start gets leading silence.
  bool missingStart = false;
  if (fromTick == 0)
    for (int32_t s : targets)
      if (MeasureSlotAudio(s, 0, 1) == 0) missingStart = true;
  // One answer holds for all targets. Without askFill the silence is added unasked; a refusal
  // doesn't stop the consolidation, it only goes on without padding.
  const bool fill = missingStart && (!askFill || AskYesNoQuestion(PS(5389)));
  // Sizing pass, and whether a region is cut at an edge of the range.
  int64_t needed = 0;
  bool cutsRegion = false;
  for (int32_t s : targets) {
    int64_t bytes = 0;
    int32_t start = 0;
    // Uses the same fill choice as the real rendering, so that leading silence counts towards the
    // space needed.
    if (RenderTrackAudioRangeToFile(std::string(), Song.TrackEventHeads[s], Song.TrackEventTails[s], fromTick, thruTick, bytes,
                                    start, false, fill, false) > 0)
      needed += bytes + 4096;
    if (FindAudioEventAtTick(Song.TrackEventHeads[s], Song.TrackEventTails[s], fromTick) ||
        FindAudioEventAtTick(Song.TrackEventHeads[s], Song.TrackEventTails[s], thruTick + 1))
      cutsRegion = true;
  }
  if (!EnoughDiskSpaceForEdit(needed)) return false;
  if (cutsRegion && askFill && !AskYesNoQuestion(PS(1665))) return false;
  // Opened only after the disk check and the questions, so stopping at one of those leaves no undo
  // level behind.
  if (withUndo && !AddUndoLevel(kUndoConsolidate, false, 0)) return false;

  SetWaitCursor(true);
  bool ok = true;
  bool any = false;
  for (int32_t s : targets) {
    std::string name;
    int64_t bytes = 0;
    int32_t start = fromTick;
    const int32_t n =
        RenderRangeToNewWaveFile(Song.TrackEventHeads[s], Song.TrackEventTails[s], fromTick, thruTick, fill, false, name, bytes,
                                 start);
    // Zero means this slot gave nothing to render and is passed over; a negative result is a
    // failure and ends the loop.
    if (n == 0) continue;
    // The rendered file becomes the region's own file (no second copy).
    if (n < 0 || !InsertWaveFileIntoTrack(start, kInsertWaveOverwrite, s, name, true, false, 0, true)) {
      // The new file belongs to no region after a failure, so it is deleted here.
      if (!name.empty()) ::remove(name.c_str());
      ok = false;
      break;
    }
    any = true;
  }
  SetWaitCursor(false);
  if (!ok) {
    ReportShortCopy();
    // Every slot already consolidated goes back with the level.
    if (withUndo && AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    RecountAfterAudioEdit();
    return false;
  }
  RecountAfterAudioEdit();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = Song.SongModified || any;
  // Posted rather than sent, so the main window handles them from its message loop after this edit
  // is done.
  PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  return any;
}

}  // namespace vx
