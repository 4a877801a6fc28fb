#include "editing/take_merging.h"

#include <algorithm>

#include "core/flash_messages.h"
#include "audiowork/editing/audio_undo.h"
#include "core/message_catalogue.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "transport/recorded_takes.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTakeMergingVars TakeMergingVars;
namespace {

constexpr uint8_t kMoveMarker = 100;

// The take's starting value of a controller on a track; other controllers keep the move's value.
uint8_t StartingValue(int track, uint8_t controller, uint8_t fallback) {
  const int i = track - 1;
  switch (controller) {
    case 7: return Takes.TakeStartMixer[0][i];
    case 10: return Takes.TakeStartMixer[1][i];
    case 93: return Takes.TakeStartMixer[2][i];
    case 91: return Takes.TakeStartMixer[3][i];
    case 1: return Takes.TakeStartMixer[4][i];
    case 11: return Takes.TakeStartMixer[5][i];
    default: return fallback;
  }
}

// Links e into the track after every event at its time or earlier, so moves
// of one tick keep their order.
void LinkIntoTrack(int track, EvPntr e) {
  EvPntr& head = Song.TrackEventHeads[track];
  EvPntr& tail = Song.TrackEventTails[track];
  if (!head || Song.TrackVars->EventCount[track] <= 0) {
    e->next = nullptr;
    head = tail = Song.TrackEventCursors[track] = e;
  } else if (head->TimeStamp > e->TimeStamp) {
    e->next = head;
    head = e;
  } else {
    EvPntr p = head;
    while (p != tail && p->next->TimeStamp <= e->TimeStamp) p = p->next;
    e->next = p == tail ? nullptr : p->next;
    p->next = e;
    if (p == tail) tail = e;
  }
  ++Song.TrackVars->EventCount[track];
  if (e->TimeStamp > Song.TimeVars->EndTick) Song.TimeVars->EndTick = e->TimeStamp;
}

}  // namespace

bool TrackHasControllerBefore(int track, int32_t tick, uint8_t controller) {
  if (track < 1 || track > kTrackSlotCount || !Song.TrackEventHeads[track] || Song.TrackVars->EventCount[track] <= 0)
    return false;
  // Only controller events count: a note of the same number is no volume.
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == controller) return tick >= e->TimeStamp;
  return false;
}

void ApplyRecordedMixerMoves() {
  TEngineOffLists engineOff;
  for (bool& saved : TakeMergingVars.MixerMoveUndoSaved) saved = false;
  TakeMergingVars.VolumeMoveRecorded = false;
  bool warned = false;
  EvPntr prev = nullptr;
  EvPntr e = ScratchHead;
  while (e) {
    EvPntr next = e == ScratchTail ? nullptr : e->next;
    if (!(e->EventType == 0xB0 && e->ByteB == kMoveMarker && next && (next->EventType & 0xF0) == 0xB0)) {
      prev = e;
      e = next;
      continue;
    }
    const int target = e->ByteC;
    EvPntr move = next;
    EvPntr after = move == ScratchTail ? nullptr : move->next;
    // Unlink the marker and the move from the take.
    if (prev) prev->next = after;
    else ScratchHead = after;
    if (move == ScratchTail) ScratchTail = prev;
    FreeEvRec(e);
    move->next = nullptr;
    Takes.ScratchEventCount = std::max(0, Takes.ScratchEventCount - 2);
    if (move->ByteB == 7) TakeMergingVars.VolumeMoveRecorded = true;
    if (target >= 1 && target <= kSongTrackCount) {
      // An audio track other than the record track keeps its list in the
      // take's undo level (the level saves MIDI tracks only), once a take.
      const uint8_t type = Song.TrackVars->TrackType[target];
      if (target != Song.TrackVars->RecordTrack && (type == 2 || type == 3) &&
          !TakeMergingVars.MixerMoveUndoSaved[static_cast<size_t>(target)]) {
        TakeMergingVars.MixerMoveUndoSaved[static_cast<size_t>(target)] = true;
        SaveAudioTrackUndo(target);
      }
      if (!TrackHasControllerBefore(target, move->TimeStamp, move->ByteB)) {
        EvPntr start = nullptr;
        AllocEvRec(start, kEvRecSize);
        if (start) {
          *start = *move;
          start->TimeStamp = 0;
          start->ByteC = StartingValue(target, move->ByteB, move->ByteC);
          LinkIntoTrack(target, start);
        }
      }
      LinkIntoTrack(target, move);
      Song.TrackVars->PlayState[target] = 2;
      if (Song.TrackVars->TrackType[target] == 1 && Song.TrackVars->Channel[target] == 0 && !warned) {
        warned = true;
        ShowFlashMessage(4000, PS(3436));
      }
    } else {
      FreeEvRec(move);
    }
    e = after;
  }
  if (!ScratchHead) ScratchTail = nullptr;
  ScratchCursor = ScratchHead;
  RecountAllTrackEvents();
}

void MergeRecordedTakeWithMixerMoves(int32_t track, bool cleanup) {
  if (cleanup) PairScratchNotes();
  if (cleanup && Song.Switches->PunchOn.load()) DropScratchOutsidePunch();
  ApplyRecordedMixerMoves();
  if (!ScratchHead) {
    FreeScratchTake();
    return;
  }
  // Already paired and punched: the merge only places what is left.
  const bool punch = Song.Switches->PunchOn.load();
  const int32_t n = MergeScratchTake(track, cleanup && punch);
  Takes.ScratchEventCount = n;
}

}  // namespace vx
