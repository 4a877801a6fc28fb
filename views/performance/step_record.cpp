/*
 * Gathers notes entered step by step and later writes them into a song track. Input collects
 * messages in Chain and counts key presses and releases; when the counts meet, MergeChain files
 * the chain into Recorded in time order. The song is not touched until StoreStepRecording inserts
 * that list. The tag functions supply the tick lengths.
 */
#include "views/performance/step_record.h"

#include <algorithm>
#include <cmath>

#include "engine/vxseq32.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TStepRecordState StepRec;
int32_t StepTicksOfTag(int tag, int32_t ppq) {
  switch (tag) {
    case 101: return 4 * ppq;
    case 102: return 2 * ppq;
    case 103: return ppq;
    case 104: return 2 * ppq / 3;
    case 105: return ppq / 2;
    case 106: return ppq / 3;
    case 107: return ppq / 4;
    case 108: return ppq / 6;
    case 109: return ppq / 8;
    case 110: return ppq / 12;
    default: return 0;
  }
}

int32_t DurationTicksOfTag(int tag, int32_t stepTicks, int32_t ppq) {
  if (tag == kStepLessOneTag) return std::max(0, stepTicks - 1);
  // Duration tags lie 11 above the step tags: 112 becomes 101, four quarters.
  return StepTicksOfTag(tag - (kFirstDurationTag - kFirstStepTag), ppq);
}

int32_t EffectiveStep(int32_t stepTicks, bool dotted) {
  // Halves round to the even number in the default rounding mode: 5 ticks give 7.5 and so 8, 3
  // give 4.5 and so 4.
  return dotted ? static_cast<int32_t>(std::nearbyint(1.5 * stepTicks)) : stepTicks;
}

void TStepRecorder::Reset() {
  Chain.clear();
  Recorded.clear();
  NotesDown = NotesUp = 0;
}

bool TStepRecorder::Input(uint32_t message, int32_t tick) {
  const auto status = static_cast<uint8_t>(message & 0xFF);
  const auto d1 = static_cast<uint8_t>((message >> 8) & 0x7F);
  const auto d2 = static_cast<uint8_t>((message >> 16) & 0x7F);
  if (status < 0x80 || status >= 0xF0) return false;
  const uint8_t kind = status & 0xF0;
  // A note-on with velocity 0 counts as a release. Releases are not stored, since the length comes
  // from DurationTicks.
  if (kind == 0x80 || (kind == 0x90 && d2 == 0)) {
    ++NotesUp;
  } else {
    TStepEvent e{status, d1, d2, tick, 0};
    if (kind == 0x90) {
      ++NotesDown;
      e.Dur = DurationTicks;
    }
    Chain.push_back(e);
  }
  // With no release yet the chain waits, so a controller message alone does not move the position
  // on.
  if (!AutoAdvance || Chain.empty() || NotesUp < NotesDown || NotesUp == 0) return false;
  return MergeChain();
}

bool TStepRecorder::MergeChain() {
  if (Chain.empty() || NotesUp < NotesDown) return false;
  for (const TStepEvent& e : Chain) {
    // upper_bound lands after events of the same tick, which keeps them in played order.
    auto at = std::upper_bound(Recorded.begin(), Recorded.end(), e.Tick,
                               [](int32_t t, const TStepEvent& r) { return t < r.Tick; });
    Recorded.insert(at, e);
  }
  Chain.clear();
  NotesDown = NotesUp = 0;
  return true;
}

bool StoreStepRecording(int track, const std::vector<TStepEvent>& recorded) {
  if (recorded.empty() || track < 1 || track > kSongTrackCount || !Song.TrackVars) return false;
  // Asked before the inserts, which give the track a head.
  const bool wasEmpty = Song.TrackEventHeads[track] == nullptr;
  // Inserting chases every track and the tempo map, which a playing engine
  // reads on its timer: it waits, and a tick already running finishes first.
  TEngineSuspension suspended(*Song.Switches);
  // An insert goes before events at its tick: backwards keeps the played order.
  for (auto e = recorded.rbegin(); e != recorded.rend(); ++e)
    InsertEvent(track, e->Status, e->Data1, e->Data2, e->Tick, e->Dur, false);
  Song.TrackVars->PlayState[track] = 2;
  if (wasEmpty && track > Song.TrackVars->LastUsedTrack) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(track);
  if (Song.TimeVars) ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return true;
}

}  // namespace vx
