#pragma once
// The audio side of Cut, Copy and Consolidate: regions of the selected audio
// slots move between the tracks and the song clipboard, every region cut at
// a range edge split on whole samples into new files of its own, and
// consolidation renders what a track holds in a range into one new region.
// Every copy is made before anything changes, so an edit whose copies come
// out short (disk full) leaves the song and its files as they were.
// Main thread only; the transport is stopped.
#include <cstdint>
#include <vector>

#include "core/shared_records.h"

namespace vx {

// One slot's share of a prepared cut: the clipboard chain (times relative to
// the range's start) and the slot's new list.
struct TAudioCutSlot {
  int32_t Slot = 0;
  EvPntr Clip = nullptr;
  int32_t ClipCount = 0;
  EvPntr NewList = nullptr;
};
struct TAudioCut {
  int32_t From = 0, Thru = 0;
  int32_t Shift = 0;  // what the material after the range moves by
  bool Nodes = false;  // the node controllers go to the clipboard
  std::vector<TAudioCutSlot> Slots;
};

// Builds the copies of a cut of the selected audio slots: what goes to the
// clipboard, and each slot's new list (before the range, what the cut leaves
// inside it, after it, moved back with closeGap). includeOthers takes the
// regions and every event but the node controllers 7, 87 and 102, which
// includeNodes takes; useFilter takes only what the data filter passes.
// False when a copy came out short: everything built is freed.
bool PrepareAudioCut(int32_t fromTick, int32_t thruTick, bool closeGap, bool useFilter, bool includeNodes,
                     bool includeOthers, TAudioCut& cut);
// Puts a prepared cut in place: the clipboard slots receive their chains
// (the caller emptied the clipboard), the slots their new lists; with
// withUndo each old list goes to the open undo level, otherwise it is only
// detached (the caller handed it over before). With SmoothAudioCuts the new
// region edges are faded.
void CommitAudioCut(TAudioCut& cut, bool withUndo);
// PrepareAudioCut under the progress window (message 2598) whose Cancel
// calls the cut off; a failure shows 2596 (cancelled) or 2597.
bool PrepareAudioCutShowingProgress(int32_t fromTick, int32_t thruTick, bool closeGap, bool useFilter,
                                    bool includeNodes, bool includeOthers, TAudioCut& cut);
void FreeAudioCut(TAudioCut& cut);

// Prepare and commit in one; false (message 1550 and 2597 shown) when a copy
// came out short, with nothing changed.
bool CutAudioRange(int32_t fromTick, int32_t thruTick, bool closeGap, bool useFilter, bool withUndo, bool includeNodes,
                   bool includeOthers);
// After a cut that took node controllers (their edge levels noted with
// CaptureNodeLevelsAtRangeEdges before it): the selected tracks' envelopes
// keep their levels at the range's edges.
void RestoreNodeEdgesAfterCut(int32_t fromTick, int32_t thruTick, bool closedGap);

// Copies the selected audio slots' range into the clipboard (emptied and
// ranged by the caller). False when a copy came out short: the audio slots
// of the clipboard are then emptied again.
bool CopyAudioRangeToClipboard(int32_t fromTick, int32_t thruTick, bool useFilter, bool includeNodes,
                               bool includeOthers);

// Consolidation's slot test; targetTrack -1: selected tracks, 0: every track
// that needs it, n: track n (slots 49..96 follow their main track).
bool IsConsolidationTarget(int32_t slot, int32_t targetTrack);
// Replaces what each target track holds in fromTick..thruTick by one region
// of a new file (gaps silent). askFill asks before padding a missing start
// with silence; withUndo opens its own undo level. True when it consolidated;
// false when the range held no audio, the user or a disk check stopped it, or
// a copy came out short (then nothing is changed when it had its own level).
bool ConsolidateAudioRegion(int32_t fromTick, int32_t thruTick, bool askFill, bool withUndo, int32_t targetTrack);

}  // namespace vx
