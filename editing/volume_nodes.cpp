/*
 * Keeps volume and gain envelopes inside a track's time-ordered event list and turns them into
 * something playable. Volume nodes come from recorded controller-7 events or from editing; the
 * volume edits finish in ExpandVolumeNodesToEvents, which clears controller 7 in the range and
 * writes fresh ramps. Gain nodes go through BuildGainNodeArray into GainNodeArrays, which
 * AssignGainNodesForPlayback hands to the engine. Both paths share RampBetweenNodes, PlanRamp and
 * WalkRamp. VolumeNodesVars carries the last written point from one ramp to the next, so it must
 * be reset before a new series of ramps.
 */
#include "editing/volume_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "audio/base/audio_time.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "engine/vxseq32.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/gain_node_arrays.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

// Some results are left here instead of being returned: a level query overwrites its after-step
// level, and TrackNoteChannels refills the channel table. Read or copy them before the next such
// call.
VX_CONSTINIT TVolumeNodesVars VolumeNodesVars;
namespace {

constexpr int64_t kMaxRampPoints = 83333333;

// An empty track counts as not valid, so code past this check may dereference both the list head
// and Song.TrackVars.
bool ValidTrack(int t) { return t >= 1 && t <= kSongTrackCount && Song.TrackVars && Song.TrackEventHeads[t]; }

// The channel is ignored. Events before tick 0 or past kLastNodeTick are never taken as nodes,
// which also bounds the arithmetic in NodeLevelAt.
bool IsController(const EvRec* e, uint8_t number) {
  return e && (e->EventType & 0xF0) == 0xB0 && e->ByteB == number && e->TimeStamp >= 0 &&
         e->TimeStamp <= kLastNodeTick;
}

// Milliseconds of a tick through the shared tempo-segment cache.
int64_t NodeMs(int32_t tick) {
  // The mutex is not recursive, so a caller must not already hold TempoLock.
  std::lock_guard<std::mutex> lock(TempoLock);
  return TicksToMs(tick);
}

int32_t NodeTick(int32_t ms) {
  std::lock_guard<std::mutex> lock(TempoLock);
  return MsToTicks(ms, false);
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

bool CtrlHeld() { return UiServices.KeyIsDown && UiServices.KeyIsDown(VK_CONTROL); }

// Stops at the first event past thru, so it relies on the list being in time order. Both limits
// are inclusive and events on any channel match.
void DeleteControllerInRange(int t, int32_t from, int32_t thru, uint8_t number) {
  if (!ValidTrack(t)) return;
  // Lives until the function returns and so spans all the unlinking below.
  TEngineOffLists off;
  EvPntr e = Song.TrackEventHeads[t];
  while (e) {
    if (e->TimeStamp > thru) break;
    const bool last = e == Song.TrackEventTails[t];
    if (e->TimeStamp >= from && IsController(e, number)) {
      // The loop goes on from the event UnlinkEvent returns and must not step again, or a match
      // directly behind a deleted one would be passed over.
      e = UnlinkEvent(t, e);
      continue;
    }
    if (last) break;
    e = e->next;
  }
}

// Links a controller event after e (same tick) and returns it.
EvPntr LinkAfter(int t, EvPntr e, uint8_t status, uint8_t number, uint8_t value) {
  // The status byte brings the channel with it. Callers treat a null result as a failed insertion
  // and keep their old position in the list.
  EvRec rec{};
  rec.EventType = status;
  rec.ByteB = number;
  rec.ByteC = value;
  rec.TimeStamp = e->TimeStamp;
  return InsertEventCopy(&rec, t, e, false);
}

// Takes both halves of a step, since they share one tick.
void DeleteNodesAtTick(int t, int32_t tick, uint8_t number) { DeleteControllerInRange(t, tick, tick, number); }

// Slope is in levels per tick while Span is in milliseconds. A default segment is not valid and
// stands for "no segment yet", which keeps the next point from being judged an inner one.
struct TSegment {
  bool Valid = false;
  double Slope = 0;
  int32_t Delta = 0;
  int64_t Span = 0;
  int32_t StartTick = 0;
};

// A node or volume event: its tick, its time in ms and its level.
struct TLevelPoint {
  int32_t Tick;
  int64_t Ms;
  int32_t Level;
};

// The segment from a to b; not valid unless b comes after a.
TSegment SegmentBetween(const TLevelPoint& a, const TLevelPoint& b) {
  TSegment seg;
  // The strict comparison keeps the divisor above zero. The two nodes of a step share a tick, so
  // the segment between them is not valid and no ramp is recognised across the jump.
  if (a.Tick < b.Tick) {
    seg.Valid = true;
    seg.Slope = static_cast<double>(b.Level - a.Level) / (b.Tick - a.Tick);
    seg.Delta = b.Level - a.Level;
    seg.Span = b.Ms - a.Ms;
    seg.StartTick = a.Tick;
  }
  return seg;
}

// Whether the point between two segments is an inner point of a ramp; a
// merge of two short steps makes the current segment their sum.
bool IsIntermediate(const TSegment& prev, TSegment& cur) {
  if (!prev.Valid || !cur.Valid) return false;
  if (prev.Slope != 0) {
    // Slopes within a factor of 1.9 of each other, in the same direction, count as one ramp; 0.526
    // is 1/1.9. Slopes 0.10 and 0.15 give 1.5 and pass, 0.10 and 0.05 give 0.5 and fall through to
    // the test for short steps.
    const double r = cur.Slope / prev.Slope;
    if (r >= 0.5263157894736842 && r < 1.9) return true;
  }
  const bool sameSign = (prev.Slope > 0 && cur.Slope > 0) || (prev.Slope < 0 && cur.Slope < 0);
  // Catches uneven but tiny steps. +2 in 60 ms followed by +6 in 30 ms fails the slope ratio but
  // merges into +8 in 90 ms. The sum becomes the next call's prev, so a growing run soon exceeds 8
  // levels or 98 ms and merging ends.
  if (std::abs(prev.Delta) <= 8 && std::abs(cur.Delta) <= 12 && sameSign && prev.Span <= 98 && cur.Span <= 98) {
    cur.Span += prev.Span;
    cur.Delta += prev.Delta;
    cur.StartTick = prev.StartTick;
    return true;
  }
  return false;
}

struct TNodePoint {
  int32_t Tick;
  int32_t Level;
  uint8_t Channel;
};

// Returns copies, so a caller may insert or delete events in the same track while going through
// the result.
std::vector<TNodePoint> CollectNodes(int t, uint8_t number) {
  std::vector<TNodePoint> out;
  if (!ValidTrack(t)) return out;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (IsController(e, number)) out.push_back({e->TimeStamp, e->ByteC, static_cast<uint8_t>(e->EventType & 0x0F)});
  return out;
}

// Before the first node the starting value of result is returned, after the last node that node's
// level. On a tick with a step the return value is the level before the jump and afterStep the
// level behind it.
int32_t NodeLevelAt(int t, int32_t tick, bool useDefault, uint8_t number, int32_t& afterStep) {
  int32_t result = useDefault ? Song.MixerTable.Volume[t] : -1;
  afterStep = -1;
  if (!ValidTrack(t)) return result;
  bool havePrev = false;
  int32_t prevTick = 0, prevLevel = 0;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (!IsController(e, number)) continue;
    if (e->TimeStamp < tick) {
      havePrev = true;
      prevTick = e->TimeStamp;
      prevLevel = e->ByteC;
      result = prevLevel;
    } else if (e->TimeStamp == tick) {
      result = e->ByteC;
      const EvPntr n = e == Song.TrackEventTails[t] ? nullptr : e->next;
      // A step is seen only when its second node directly follows the first in the list.
      if (n && IsController(n, number) && n->TimeStamp == tick) afterStep = n->ByteC;
      return result;
    } else {
      if (!havePrev) return result;
      if (e->ByteC == prevLevel) return prevLevel;
      // With levels up to 127 and ticks up to 0xFFFFFF the product reaches at most 127 * 16777215
      // = 2130706305, which just fits 32 bits; a wider range would need a wider type. Example:
      // level 40 at tick 0 and 100 at tick 480, asked at 120, gives 60 * 120 / 480 + 40 = 55.
      const int32_t product = (e->ByteC - prevLevel) * (tick - prevTick);
      return RoundEven(static_cast<double>(product) / (e->TimeStamp - prevTick) + prevLevel);
    }
  }
  return result;
}

// The ramps between successive nodes of one kind in from..thru.
template <typename RampFn>
void RampBetweenNodes(int t, int32_t from, int32_t thru, bool fromPrevious, uint8_t number, RampFn ramp) {
  // Calls ramp once for each pair of neighbouring nodes, so a lone node gives no call. With
  // fromPrevious the last node before from opens the first pair. A stretch leading to a node past
  // thru is not ramped.
  bool havePrev = false;
  int64_t prevMs = 0;
  int32_t prevLevel = 0;
  // The loop runs over a copy of the nodes because the volume ramp callback merges new events into
  // this very track.
  for (const TNodePoint& n : CollectNodes(t, number)) {
    if (n.Tick > thru) break;
    if (n.Tick < from) {
      if (fromPrevious) {
        havePrev = true;
        prevMs = NodeMs(n.Tick);
        prevLevel = n.Level;
      }
      continue;
    }
    const int64_t ms = NodeMs(n.Tick);
    if (havePrev) ramp(prevMs, ms, prevLevel, n);
    havePrev = true;
    prevMs = ms;
    prevLevel = n.Level;
  }
}

// Count is the number of points, Spacing their distance in ms, Increment the signed level change
// per point, and Span the length in ms with both ends counted.
struct TRampPlan {
  int64_t Count = 0;
  double Spacing = 1, Increment = 0;
  int32_t Span = 1;
};

// A slow ramp gets one point per level: 40 to 60 over 1000..1100 ms has Span 101 and 21 points, 5
// ms apart. A steep one gets one point per millisecond: 0 to 100 over 1000..1009 ms has 10 points
// that rise by 100/9 each.
TRampPlan PlanRamp(int32_t fromMs, int32_t thruMs, int32_t endValue, int32_t startValue) {
  TRampPlan p;
  p.Span = thruMs - fromMs + 1;
  // Reversed times collapse to a single point.
  if (p.Span < 1) p.Span = 1;
  const int32_t steps = std::abs(endValue - startValue) + 1;
  if (steps >= p.Span) {
    p.Count = p.Span;
    p.Spacing = 1;
  } else {
    p.Count = steps;
    // A flat ramp has one step and so one point, and must not reach the division by steps - 1.
    p.Spacing = steps == 1 ? p.Span : static_cast<double>(p.Span - 1) / (steps - 1);
  }
  p.Increment = p.Span == 1 ? 0 : static_cast<double>(steps - 1) / (p.Span - 1);
  // In the slow case the quotient is below 1 (20/100 in the example), but each point stands for a
  // whole level. The sign is applied afterwards, since a falling ramp's negative increment would
  // otherwise be raised to 1.
  if (p.Increment < 1) p.Increment = 1;
  if (endValue < startValue) p.Increment = -p.Increment;
  return p;
}

// Calls write(tick, value) for each point the ramp keeps.
template <typename WriteFn>
void WalkRamp(const TRampPlan& p, int32_t fromMs, bool skipRepeat, int32_t endValue, int32_t startValue,
              WriteFn write) {
  // Starts below any node tick so that a point at tick 0 counts as later.
  int32_t before = -1;
  for (int64_t i = 0; i < p.Count; ++i) {
    const int32_t ms = fromMs + RoundEven(static_cast<double>(i) * p.Spacing);
    const int32_t tick = NodeTick(ms);
    // A ramp without length, such as the two nodes of a step, writes the level it ends on.
    const int32_t value = p.Span == 1 ? endValue : startValue + RoundEven(p.Increment * static_cast<double>(i));
    const bool later = tick > before;
    before = tick;
    // Points crowded into one tick keep the first, but the ramp's end value
    // is always written: it is the level that holds after the ramp.
    const bool last = i == p.Count - 1 && i > 0;
    if (!later && !(last && value != VolumeNodesVars.LastRampValue)) continue;
    // Neighbouring ramps share a node: when one ends with 60 at tick 480 and the next starts there
    // with 60, the point is written once.
    if (i == 0 && skipRepeat && tick == VolumeNodesVars.LastRampTick && value == VolumeNodesVars.LastRampValue) continue;
    write(tick, value);
    VolumeNodesVars.LastRampTick = tick;
    VolumeNodesVars.LastRampValue = value;
  }
}

// The limit applies to the points times the selected tracks, with at least one track counted.
// Callers test it before they write anything.
bool RampTooLarge(const TRampPlan& p) {
  if (p.Count * std::max<int64_t>(1, CountSelectedMidiTracks()) <= kMaxRampPoints) return false;
  ShowErrorBox(PS(6), "");
  return true;
}

// The ramp writers chase to FromValue before planning and to the current tick, or 0 without
// TimeVars, after writing.
void ChaseToFrom() { ChaseAllTracks(FromValue); }
void ChaseToNow() { ChaseAllTracks(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0); }

// The node under judgement is p, the one before n: prevSeg leads to it and cur leads away from it,
// so a node is dropped only once its successor is known. Nodes before from serve as context and
// stay, and so does a node at tick 0.
void SimplifyNodes(int t, int32_t from, int32_t thru, uint8_t number) {
  if (!ValidTrack(t)) return;
  bool havePrev = false;
  TLevelPoint p{};
  TSegment prevSeg;
  EvPntr e = Song.TrackEventHeads[t];
  while (e) {
    if (e->TimeStamp > thru) break;
    const bool last = e == Song.TrackEventTails[t];
    if (!IsController(e, number)) {
      if (last) break;
      e = e->next;
      continue;
    }
    const TLevelPoint n{e->TimeStamp, NodeMs(e->TimeStamp), e->ByteC};
    if (n.Tick < from) {
      havePrev = true;
      p = n;
      prevSeg = {};
      if (last) break;
      e = e->next;
      continue;
    }
    EvPntr follower = last ? nullptr : e->next;
    bool drop = false;
    TSegment cur;
    if (havePrev) {
      cur = SegmentBetween(p, n);
      drop = IsIntermediate(prevSeg, cur);
      const bool nextIsLaterNode = follower && IsController(follower, number) && follower->TimeStamp > n.Tick;
      // A level repeated within 100 ms also makes p superfluous, but only when n ends the list or
      // is directly followed by a node at a later tick. If n opens a step, or another kind of
      // event follows it, this test does not drop p.
      if (n.Ms - p.Ms <= 100 && n.Level == p.Level && (!follower || nextIsLaterNode)) drop = true;
    }
    if (drop && p.Tick >= from && p.Tick > 0) {
      // The deletion may take N itself (a repeated level at one tick): go on
      // from the event after N with N's values, taken before the deletion.
      const int32_t followerTick = follower ? follower->TimeStamp : -1;
      const bool nAtP = n.Tick == p.Tick;
      DeleteNodesAtTick(t, p.Tick, number);
      Song.SongModified = true;
      if (nAtP) {
        e = nullptr;
        // The follower may have been deleted along with p and n, so its pointer is only compared
        // with events still in the list and not dereferenced. When it is not found, e stays null
        // and the walk ends.
        if (follower && followerTick >= 0)
          for (EvPntr w = Song.TrackEventHeads[t]; w; w = w == Song.TrackEventTails[t] ? nullptr : w->next)
            if (w == follower) {
              e = w;
              break;
            }
        havePrev = true;
        p = n;
        prevSeg = cur;
        continue;
      }
    }
    // Also reached after a deletion at an earlier tick than n. The follower then lies past the
    // deleted tick and is still linked.
    havePrev = true;
    p = n;
    prevSeg = cur;
    e = follower;
  }
}

// Changes levels in place, so the list order stays. As a percentage, 110 turns level 80 into 88
// and 100 changes nothing; as a shift, +10 turns 120 into 127. Levels that hit a limit lose their
// distance from each other, and the opposite change does not bring it back.
void AdjustNodes(int t, int32_t from, int32_t thru, int32_t amount, uint8_t number, bool percent) {
  if (!ValidTrack(t)) return;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (e->TimeStamp > thru) break;
    if (e->TimeStamp < from || !IsController(e, number)) continue;
    const int32_t v = percent ? RoundEven(amount / 100.0 * e->ByteC) : e->ByteC + amount;
    e->ByteC = static_cast<uint8_t>(std::clamp(v, 0, 127));
  }
}

}  // namespace

bool IsVolumeNode(const EvRec* e) { return IsController(e, kVolumeNodeController); }
bool IsGainNode(const EvRec* e) { return IsController(e, kGainNodeController); }
bool IsPlainVolumeEvent(const EvRec* e) { return IsController(e, 7); }

bool TrackHasVolumeNodes(int t) {
  if (!ValidTrack(t)) return false;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (IsVolumeNode(e)) return true;
  return false;
}

bool TrackHasGainNodes(int t) {
  if (!ValidTrack(t)) return false;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (IsGainNode(e)) return true;
  return false;
}

bool AnyTrackHasGainNodes() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (TrackHasGainNodes(t)) return true;
  return false;
}

// Has to read on after the first controller-7 event, since a node further along still makes the
// answer false.
bool TrackHasVolumeEventsButNoNodes(int t) {
  if (!ValidTrack(t)) return false;
  bool plain = false;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    if (IsVolumeNode(e)) return false;
    plain = plain || IsPlainVolumeEvent(e);
  }
  return plain;
}

// The table is cleared even when the answer is false. False means that the track has a channel of
// its own or no notes; ExpandVolumeNodesToEvents then uses the channel of the node.
bool TrackNoteChannels(int t) {
  VolumeNodesVars.NoteChannelTable.fill(false);
  if (!ValidTrack(t) || Song.TrackVars->Channel[t] >= 1) return false;
  bool any = false;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) {
      VolumeNodesVars.NoteChannelTable[e->EventType & 0x0F] = true;
      any = true;
    }
  return any;
}

void DeleteVolumeEventsInRange(int t, int32_t from, int32_t thru, bool nodes) {
  DeleteControllerInRange(t, from, thru, nodes ? kVolumeNodeController : 7);
}

void DeleteGainNodesInRange(int t, int32_t from, int32_t thru) {
  DeleteControllerInRange(t, from, thru, kGainNodeController);
}

int32_t VolumeNodeLevelAt(int t, int32_t tick, bool useDefault) {
  return NodeLevelAt(t, tick, useDefault, kVolumeNodeController, VolumeNodesVars.VolumeLevelAfterStep);
}

int32_t GainNodeLevelAt(int t, int32_t tick, bool useDefault) {
  return NodeLevelAt(t, tick, useDefault, kGainNodeController, VolumeNodesVars.GainLevelAfterStep);
}

// The query has to run first because it sets VolumeLevelAfterStep. With nodes 40 and 90 both at
// tick 480, VolumeNodeLevelAt gives 40 there and this gives 90.
int32_t VolumeNodeLevelAfterStep(int t, int32_t tick) {
  const int32_t r = VolumeNodeLevelAt(t, tick, true);
  return VolumeNodesVars.VolumeLevelAfterStep >= 0 ? VolumeNodesVars.VolumeLevelAfterStep : r;
}

int32_t GainNodeLevelAfterStep(int t, int32_t tick) {
  const int32_t r = GainNodeLevelAt(t, tick, true);
  return VolumeNodesVars.GainLevelAfterStep >= 0 ? VolumeNodesVars.GainLevelAfterStep : r;
}

// Nodes already in the range are replaced. New nodes take the status byte, and so the channel, of
// the event they come from. Holding Ctrl keeps the inner ramp points.
void ConvertVolumeEventsToNodes(int t, int32_t from, int32_t thru) {
  if (!ValidTrack(t)) return;
  DeleteVolumeEventsInRange(t, from, thru, true);
  TEngineOffLists off;
  const bool keepAll = CtrlHeld();
  bool havePrev = false;
  TLevelPoint p{};
  TSegment prevSeg;
  EvPntr e = Song.TrackEventHeads[t];
  while (e) {
    if (e->TimeStamp > thru) break;
    if (!IsPlainVolumeEvent(e)) {
      if (e == Song.TrackEventTails[t]) break;
      e = e->next;
      continue;
    }
    const TLevelPoint cur{e->TimeStamp, NodeMs(e->TimeStamp), e->ByteC};
    if (cur.Tick < from) {
      havePrev = true;
      p = cur;
      prevSeg = {};
      if (e == Song.TrackEventTails[t]) break;
      e = e->next;
      continue;
    }
    TSegment seg = havePrev ? SegmentBetween(p, cur) : TSegment{};
    // As in SimplifyNodes, it is the previous point that is removed, once the current one shows
    // that it lay inside a ramp.
    if (havePrev && IsIntermediate(prevSeg, seg) && p.Tick >= from && !keepAll)
      DeleteNodesAtTick(t, p.Tick, kVolumeNodeController);
    EvPntr at = e;
    // After a gap of more than 100 ms the old level is repeated at the new tick, so the envelope
    // holds and then jumps. Events of 60 at 0 ms and 100 at 500 ms give 60 and then 100 at the
    // second tick; linked the other way round, the jump would run backwards.
    if (havePrev && cur.Ms - p.Ms > 100)
      if (EvPntr step = LinkAfter(t, at, e->EventType, kVolumeNodeController, static_cast<uint8_t>(p.Level))) at = step;
    if (EvPntr node = LinkAfter(t, at, e->EventType, kVolumeNodeController, static_cast<uint8_t>(cur.Level))) at = node;
    havePrev = true;
    p = cur;
    prevSeg = seg;
    // Compared through at, since nodes linked behind the last event become the new tail. Going on
    // from at also steps over the nodes just added.
    if (at == Song.TrackEventTails[t]) break;
    e = at->next;
  }
}

// Tracks that already have nodes are left alone, because the conversion would delete them.
void ConvertTrackVolumeToNodes(int t) {
  if (ValidTrack(t) && Song.TrackVars->EventCount[t] > 0 && TrackHasVolumeEventsButNoNodes(t))
    ConvertVolumeEventsToNodes(t, 0, kLastNodeTick);
}

// Builds the whole ramp as a separate chain of events and merges it into the track in one go, so
// the track's list is untouched while the points are worked out.
bool AddControllerRamp(int t, int32_t fromMs, int32_t thruMs, bool skipRepeat, uint8_t channel, uint8_t status,
                       int32_t endValue, int32_t startValue, uint8_t controller) {
  if (t < 1 || t > kSongTrackCount || !Song.TrackVars) return false;
  ChaseToFrom();
  const TRampPlan plan = PlanRamp(fromMs, thruMs, endValue, startValue);
  if (RampTooLarge(plan)) return false;
  const bool midi = Song.TrackVars->TrackType[t] == 1;
  // Tracks of another type take controller ramps only; for other statuses nothing is written and
  // the call still counts as done.
  if (!midi && status != 0xB0) return true;
  EvPntr head = nullptr, tail = nullptr;
  WalkRamp(plan, fromMs, skipRepeat, endValue, startValue, [&](int32_t tick, int32_t value) {
    EvPntr n = nullptr;
    AllocEvRec(n, kEvRecSize);
    if (!n) return;
    *n = EvRec{};
    n->EventType = static_cast<uint8_t>(status + (channel & 0x0F));
    if (status == 0xB0) {
      n->ByteB = controller;
      n->ByteC = static_cast<uint8_t>(std::clamp(value, 0, 127));
    } else if (status == 0xE0) {
      // The value is split into its low and high seven bits: 8192 gives 0 and 64.
      n->ByteB = static_cast<uint8_t>(value % 128);
      n->ByteC = static_cast<uint8_t>(value / 128);
    } else {
      n->ByteB = static_cast<uint8_t>(value);
    }
    n->TimeStamp = tick;
    if (tail) tail->next = n;
    else head = n;
    tail = n;
  });
  // The chain can be empty, for instance when a flat ramp only repeats the last point of the ramp
  // before it.
  if (head) {
    TEngineOffLists off;
    // The scratch list may hold a take being recorded: the ramp goes through it on its own.
    const EvPntr takeHead = ScratchHead, takeTail = ScratchTail, takeCursor = ScratchCursor;
    ScratchHead = ScratchCursor = head;
    ScratchTail = tail;
    MergeScratchIntoTrack(t, true);
    // Put back only after the merge, which works on the scratch pointers.
    ScratchHead = takeHead;
    ScratchTail = takeTail;
    ScratchCursor = takeCursor;
    RecountAllTrackEvents();
    UpdateSongEnd();
  }
  ChaseToNow();
  return true;
}

// Same plan and walk as AddControllerRamp, but the points go to the end of the track's gain array
// and the event list is not touched.
bool AddGainNodeRamp(int t, int32_t fromMs, int32_t thruMs, uint8_t channel, bool skipRepeat, int32_t endValue,
                     int32_t startValue) {
  if (t < 1 || t > kSongTrackCount) return false;
  ChaseToFrom();
  const TRampPlan plan = PlanRamp(fromMs, thruMs, endValue, startValue);
  if (RampTooLarge(plan)) return false;
  WalkRamp(plan, fromMs, skipRepeat, endValue, startValue, [&](int32_t tick, int32_t value) {
    AppendGainNodeElement(t, tick, static_cast<uint8_t>(std::clamp(value, 0, 127)), channel);
  });
  ChaseToNow();
  return true;
}

void ExpandVolumeNodesToEvents(int t, int32_t from, int32_t thru, bool fromPrevious) {
  if (!ValidTrack(t)) return;
  DeleteVolumeEventsInRange(t, from, thru, false);
  // Without the reset, a point left from an earlier series could suppress the first point of this
  // one.
  VolumeNodesVars.LastRampTick = VolumeNodesVars.LastRampValue = -1;
  const bool perNoteChannel = TrackNoteChannels(t);
  // Copied because the table is shared and the next TrackNoteChannels call refills it.
  const std::array<bool, 16> channels = VolumeNodesVars.NoteChannelTable;
  RampBetweenNodes(t, from, thru, fromPrevious, kVolumeNodeController,
                   [&](int64_t prevMs, int64_t ms, int32_t prevLevel, const TNodePoint& n) {
                     for (int c = 0; c < 16; ++c) {
                       // A track without a fixed channel gets the ramp on each channel that
                       // carries notes, otherwise on the channel of the node that ends the ramp.
                       if (perNoteChannel ? !channels[static_cast<size_t>(c)] : c != n.Channel) continue;
                       AddControllerRamp(t, static_cast<int32_t>(prevMs), static_cast<int32_t>(ms), true,
                                         static_cast<uint8_t>(c), 0xB0, n.Level, prevLevel, 7);
                     }
                   });
}

void BuildGainNodeArray(int t, int32_t from, int32_t thru, bool fromPrevious) {
  if (!ValidTrack(t)) return;
  VolumeNodesVars.LastRampTick = VolumeNodesVars.LastRampValue = -1;
  // The ramps only append, so old points have to go first.
  ClearGainNodeArray(t);
  RampBetweenNodes(t, from, thru, fromPrevious, kGainNodeController,
                   [&](int64_t prevMs, int64_t ms, int32_t prevLevel, const TNodePoint& n) {
                     AddGainNodeRamp(t, static_cast<int32_t>(prevMs), static_cast<int32_t>(ms), n.Channel, true,
                                     n.Level, prevLevel);
                   });
  // A single node holds its level for the whole track.
  const auto nodes = CollectNodes(t, kGainNodeController);
  // The nodes are collected from the whole track, so the level used is that of the track's first
  // node even when it lies outside from..thru.
  if (GainNodeCounts[t] == 0 && !nodes.empty())
    AppendGainNodeElement(t, nodes.front().Tick, static_cast<uint8_t>(nodes.front().Level), nodes.front().Channel);
}

// The controller-7 events go first because SimplifyNodes looks at the event directly behind a
// node: ramp events lying between nodes would keep repeated levels from being dropped. The ramps
// are then written anew from the nodes that remain.
void SimplifyVolumeNodes(int t, int32_t from, int32_t thru) {
  if (!ValidTrack(t)) return;
  DeleteVolumeEventsInRange(t, from, thru, false);
  SimplifyNodes(t, from, thru, kVolumeNodeController);
  ExpandVolumeNodesToEvents(t, from, thru, true);
}

void SimplifyGainNodes(int t, int32_t from, int32_t thru) { SimplifyNodes(t, from, thru, kGainNodeController); }

// The ramps are rewritten after the change, as they would otherwise still follow the old levels.
void AdjustVolumeNodesInRange(int t, int32_t from, int32_t thru, int32_t amount) {
  if (!ValidTrack(t)) return;
  AdjustNodes(t, from, thru, amount, kVolumeNodeController, MainOptions.GetBool(MainOpt::NodeAdjustByPercent));
  ExpandVolumeNodesToEvents(t, from, thru, true);
}

// Changes the nodes only; the track's GainNodeArrays entry stays as it was until
// BuildGainNodeArray runs.
void AdjustGainNodesInRange(int t, int32_t from, int32_t thru, int32_t amount) {
  if (!ValidTrack(t)) return;
  // Scaling is limited to tracks of type 1. On audio tracks level 64 means 0 dB, so halving it to
  // 32 would give -32 dB instead of half the gain.
  const bool percent = Song.TrackVars->TrackType[t] == 1 && MainOptions.GetBool(MainOpt::NodeAdjustByPercent);
  AdjustNodes(t, from, thru, amount, kGainNodeController, percent);
}

void AssignGainNodesForPlayback() {
  // A true option turns gain nodes off, despite its name.
  const bool disabled = MainOptions.GetBool(MainOpt::GainNodeOption);
  const GainNodeElement* arrays[kSongTrackCount] = {};
  int32_t counts[kSongTrackCount] = {};
  for (int t = 1; t <= kSongTrackCount; ++t) {
    // No node can lie before tick 0, so there is no earlier node to start from. Tracks without
    // nodes are cleared as well, so that ramps from an earlier start do not linger.
    if (!disabled && TrackHasGainNodes(t)) BuildGainNodeArray(t, 0, kLastNodeTick, false);
    else ClearGainNodeArray(t);
    if (GainNodeCounts[t] > 0) {
      // Tracks count from 1 here and from 0 in the arrays passed on, and a track's points begin at
      // index 1. Tracks without points pass null and a count of 0.
      arrays[t - 1] = &GainNodeArrays[t][1];
      counts[t - 1] = GainNodeCounts[t];
    }
  }
  GainNodesPlayed = !disabled;
  AssignGainNodeArray(arrays, counts, disabled, 102);
}

}  // namespace vx
