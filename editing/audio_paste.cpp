#include "editing/audio_paste.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/crossfade_pieces.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/mix_region_lists.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/slot_rebuild.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "editing/engine_suspension.h"
#include "editing/node_edges.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/wave_event.h"
#include "settings/main_options.h"

namespace vx {

namespace {

bool ClipKindIsAudio(int s) { return UndoVars.UndoLevelTrackKinds[0][s] == 2 || UndoVars.UndoLevelTrackKinds[0][s] == 3; }
bool ClipSlotHasAudio(int s) { return SongClipboard.First[s] && ClipKindIsAudio(s); }

// The clipboard slot whose audio goes to slot s.
int SourceSlotFor(int s, bool oneTrack) {
  if (!oneTrack) return ClipSlotHasAudio(s) ? s : 0;
  const int current = Song.TrackVars->CurrentTrack;
  const bool right = s > kSongTrackCount;
  if (s != current && s != current + kSongTrackCount) return 0;
  if (right && Song.TrackVars->TrackType[current] != 3) return 0;  // a mono track has no right side
  // The first clipboard audio slot of the matching side.
  for (int c = right ? kSongTrackCount + 1 : 1; c <= (right ? kTrackSlotCount : kSongTrackCount); ++c)
    if (ClipSlotHasAudio(c)) return c;
  return right ? 0 : SourceSlotFor(s + kSongTrackCount, false);
}

// False for the side of a stereo track that its audio edit window leaves
// out (StereoEditChannel 1 left only, 2 right only).
bool SlotSideEnabled(int s) {
  const int t = s <= kSongTrackCount ? s : s - kSongTrackCount;
  if (Song.TrackVars->TrackType[t] != 3) return true;
  return StereoEditChannel[t] != (s <= kSongTrackCount ? 2 : 1);
}

bool ClipboardHasMidi() {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (SongClipboard.First[s] && !ClipKindIsAudio(s)) return true;
  return false;
}

void FreeChainOf(EvPntr& head) {
  EvPntr tail = ChainTail(head);
  FreeCopiedChain(head, tail);
}

// A one-track paste into slot s takes every clipboard audio slot of the
// side that SourceSlotFor found (several are mixed into one source).
std::vector<int> OneTrackSourceSlots(int src) {
  std::vector<int> out;
  const bool right = src > kSongTrackCount;
  for (int c = right ? kSongTrackCount + 1 : 1; c <= (right ? kTrackSlotCount : kSongTrackCount); ++c)
    if (ClipSlotHasAudio(c)) out.push_back(c);
  return out;
}

// The clipboard slots mixed into one new chain over 0..thru; false when a
// file could not be written whole (nothing is left then).
bool MixClipboardSlots(const std::vector<int>& slots, int32_t thru, EvPntr& mixed) {
  mixed = nullptr;
  EvPntr acc = SongClipboard.First[slots.front()];
  bool owned = false;
  for (size_t i = 1; i < slots.size(); ++i) {
    EvPntr out = nullptr;
    const bool ok = MixRegionLists(0, thru, acc, SongClipboard.First[slots[i]], out);
    if (owned) FreeChainOf(acc);
    if (!ok) return false;
    acc = out;
    owned = true;
  }
  mixed = acc;
  return true;
}

// The crossfaded regions at the two edges of the pasted block on one slot
// and the ticks of the destination's audio each one takes the place of.
struct TEdges {
  EvPntr Before = nullptr, After = nullptr;
  int32_t BeforeTicks = 0, AfterTicks = 0;
};

// One edge: the destination's 10 ms from tick on blended with the source piece.
// The source's edge piece: with several sources (a one-track paste) their
// pieces mixed into one, which owned then says the caller must free.
bool SourcePiece(const std::vector<int>& sources, int edge, EvPntr& piece, bool& owned) {
  piece = nullptr;
  owned = false;
  for (int c : sources) {
    const EvPntr next = CrossfadePiecesVars.SourceEdgePieces[edge][c];
    if (!next) continue;
    if (!piece) {
      piece = next;
      continue;
    }
    EvPntr mixed = nullptr;
    const bool ok = MixRegionLists(0, INT32_MAX / 2, piece, next, mixed);
    if (owned) FreeChainOf(piece);
    piece = mixed;
    owned = ok;
    if (!ok) return false;
  }
  return true;
}

// One edge: the destination's 10 ms from tick on blended with the source piece.
bool CrossfadeEdge(int s, const std::vector<int>& sources, int32_t from, bool beforeEdge, EvPntr& piece,
                   int32_t& ticks) {
  const int32_t x = CrossfadeTicksAt(from);
  const int32_t start = beforeEdge ? from - x : from;
  ticks = 0;
  if (start < 0) return true;
  EvPntr target = nullptr, source = nullptr;
  bool owned = false;
  const bool ok = SourcePiece(sources, beforeEdge ? kEdgeBefore : kEdgeAfter, source, owned) &&
                  RenderEdgePiece(s, start, start + x - 1, target) &&
                  CrossfadePieces(source, target, beforeEdge, piece);
  FreeChainOf(target);
  if (owned) FreeChainOf(source);
  if (piece) ticks = x;
  return ok;
}

bool CrossfadeEdges(int s, const std::vector<int>& sources, int32_t atTick, int32_t afterAt, TEdges& edges) {
  return CrossfadeEdge(s, sources, atTick, true, edges.Before, edges.BeforeTicks) &&
         CrossfadeEdge(s, sources, afterAt, false, edges.After, edges.AfterTicks);
}

// Moves a crossfaded piece (taken from piece) to tick at the end of chain.
void PlaceEdgePiece(EvPntr& piece, int32_t tick, EvPntr& chain) {
  if (!piece) return;
  piece->TimeStamp = tick;
  GetWaveEvent(piece)->MS = TickToMsRounded(tick);
  chain = MergeChainsInTimeOrder(chain, piece);
  piece = nullptr;
}

}  // namespace

bool PasteAudio(int32_t atTick, int32_t endTick, int32_t mode, int32_t repeat, bool oneTrack, bool withUndo,
                bool pasteNodes) {
  RegionFileVars.DiskFullWarned = false;
  repeat = std::max(repeat, 1);
  const int64_t length = int64_t(endTick) - atTick + 1;
  if (length <= 0) return false;
  const int64_t total64 = length * repeat;
  if (atTick + total64 > INT32_MAX / 2) return false;
  const int32_t total = int32_t(total64);
  const int32_t rangeEnd = EditRangeEnd(endTick + total);
  const int32_t clipLength = ClipboardThru - ClipboardFrom;
  TEngineOffLists engineOff;

  // Empty slots that receive audio take the clipboard's kind; with one track
  // only when the clipboard holds audio and no MIDI.
  const bool mayAdopt = !oneTrack || !ClipboardHasMidi();
  for (int s = 1; s <= kTrackSlotCount && mayAdopt; ++s) {
    const int src = SourceSlotFor(s, oneTrack);
    if (src && !Song.TrackEventHeads[s] && Song.TrackVars->TrackType[s] != UndoVars.UndoLevelTrackKinds[0][src])
      Song.TrackVars->TrackType[s] = std::max<uint8_t>(UndoVars.UndoLevelTrackKinds[0][src], 2);
  }
  // With nodes the destination's levels around the block are kept.
  TNodesAroundPaste around;
  if (pasteNodes) CaptureNodesAroundPaste(atTick, total, mode, oneTrack, around);
  std::vector<int> pastedTracks;
  std::vector<TSlotRebuild> rebuilds;
  bool failed = false;
  std::optional<TFileCopyProgressWindow> progress;
  progress.emplace(PS(2595), LastPasteRequirement, withUndo, true);
  const bool crossfade = MainOptions.GetBool(MainOpt::CrossfadeWhenPasting) && mode >= 1 && mode <= 3;
  for (int s = 1; s <= kTrackSlotCount && !failed; ++s) {
    if (!IsAudioSlot(s)) continue;
    // The side of a stereo track left out of editing takes no clip (a gap on
    // all tracks still moves it).
    const int src = SlotSideEnabled(s) ? SourceSlotFor(s, oneTrack) : 0;
    const bool gap = mode == 3 || (mode == 2 && IsTrackSelected(s));
    if (!src && !gap) continue;
    EvPntr first = Song.TrackEventHeads[s], last = Song.TrackEventTails[s];
    EvPntr made = nullptr, tail = nullptr, after = nullptr, before = nullptr, block = nullptr;
    // The destination's audio continues after the block from afterAt.
    const int32_t afterAt = gap ? atTick : atTick + total;
    TEdges edges;
    if (crossfade && first) {
      std::vector<int> sources;
      if (src) sources = oneTrack ? OneTrackSourceSlots(src) : std::vector<int>{src};
      failed = !CrossfadeEdges(s, sources, atTick, afterAt, edges);
    }
    if (first && !failed) {
      EvPntr cursor = FirstEventAtOrAfter(first, last, afterAt + edges.AfterTicks);
      CopyTrackEventsInRange(cursor, first, last, made, after, tail, afterAt + edges.AfterTicks, rangeEnd,
                             gap ? total : 0, false, true, false, s, false, true, false, true);
      failed = RegionFileVars.CopyCameOutShort;
      if (!failed && atTick - edges.BeforeTicks > 0) {
        cursor = first;
        CopyTrackEventsInRange(cursor, first, last, made, before, tail, 0, atTick - edges.BeforeTicks - 1, 0, false,
                               true, false, s, false, true, false, true);
        failed = RegionFileVars.CopyCameOutShort;
      }
      PlaceEdgePiece(edges.Before, atTick - edges.BeforeTicks, before);
      PlaceEdgePiece(edges.After, atTick + total, after);
    }
    FreeChainOf(edges.Before);
    FreeChainOf(edges.After);
    // The source: the clipboard slot, or with one track all of its side mixed.
    EvPntr srcFirst = src ? SongClipboard.First[src] : nullptr, mixedSource = nullptr;
    if (oneTrack && src && !failed) {
      const std::vector<int> sources = OneTrackSourceSlots(src);
      if (sources.size() > 1) {
        failed = !MixClipboardSlots(sources, clipLength, mixedSource);
        srcFirst = mixedSource;
      }
    }
    const EvPntr srcLast = ChainTail(srcFirst);
    for (int k = 0; srcFirst && k < repeat && !failed; ++k) {
      EvPntr copy = nullptr;
      EvPntr cursor = srcFirst;
      CopyTrackEventsInRange(cursor, srcFirst, srcLast, made, copy, tail, 0, clipLength, atTick + int32_t(k * length),
                             false, true, false, s, false, pasteNodes, false, true);
      failed = RegionFileVars.CopyCameOutShort;
      block = MergeChainsInTimeOrder(block, copy);
    }
    FreeChainOf(mixedSource);
    if (srcFirst && s <= kSongTrackCount) pastedTracks.push_back(s);
    // Merge: what the slot holds under the pasted block sounds with it.
    if (mode == 4 && src && first && !failed) {
      EvPntr mid = nullptr, mixed = nullptr;
      EvPntr cursor = FirstEventAtOrAfter(first, last, atTick);
      CopyTrackEventsInRange(cursor, first, last, made, mid, tail, atTick, atTick + total - 1, 0, false, true, false,
                             s, false, true, false, true);
      failed = RegionFileVars.CopyCameOutShort || !MixRegionLists(atTick, atTick + total - 1, mid, block, mixed);
      FreeChainOf(mid);
      FreeChainOf(block);
      block = mixed;
    }
    rebuilds.push_back({s, MergeChainsInTimeOrder(MergeChainsInTimeOrder(before, block), after)});
    failed = failed || FileCopyCalledOff();
  }
  progress.reset();
  if (failed) {
    FreeAudioSlotRebuilds(rebuilds);
    ShowErrorBox(PS(RegionFileVars.FileCopyProgressCancelled ? 2596 : 1552), PS(28));
    if (withUndo && UndoVars.UndoHistory) UndoVars.UndoHistory->ClearCurrentUndoLevel();
    if (AnyAudioTrackHasData() && UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
    return false;
  }
  CommitAudioSlotRebuilds(rebuilds, withUndo);
  if (pasteNodes) {
    // Each copy starts and ends at the levels its source had there.
    for (int t : pastedTracks)
      for (int k = 0; k < repeat; ++k) {
        const int32_t from = atTick + int32_t(k * length), thru = from + int32_t(length) - 1;
        RestoreVolumeNodeEdgesAtPaste(t, from, thru);
        RestoreGainNodeEdgesAtPaste(t, from, thru);
      }
    RestoreNodesAroundPaste(atTick, atTick + total, around);
    UpdateSongEnd();
  }
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return true;
}

}  // namespace vx
