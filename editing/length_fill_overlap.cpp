/*
 * Edits a tick range in three ways: scaling lengths and start times, writing controller ramps, and
 * adjusting note ends against the notes that follow. Scaled and newly made events are merged back
 * into their track by time, since their order may have changed. Overlap removal and legato share
 * OverlapWalk, which edits notes in place and sorts a track only after chord notes were moved.
 * Each edit holds a TEngineOffLists while it changes the event chains.
 */
#include "editing/length_fill_overlap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/time_rounding.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "editing/range_walk.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

namespace {
constexpr int32_t kMaxEventTick = 16777215;
// Nearest, halves to even, in double precision (exact for ticks and lengths).
// Below 2^52 adding and taking away 2^52 rounds the same way std::nearbyint
// does in the default rounding mode, without the library call per event.
inline int64_t RoundDouble(double x) {
  constexpr double kTwo52 = 4503599627370496.0;
  const double m = std::fabs(x);
  // From 2^52 on a double has no fraction left to round away.
  if (!(m < kTwo52)) return static_cast<int64_t>(std::nearbyint(x));
  // Near 2^52 neighbouring doubles are 1 apart, so the addition itself rounds: 2.5 gives 2 and 3.5
  // gives 4. Compiler options that let floating-point sums be rearranged would cancel the two
  // steps and break this.
  return static_cast<int64_t>(std::copysign((m + kTwo52) - kTwo52, x));
}
}  // namespace

void ChangeLengths(int32_t fromTick, int32_t thruTick, bool startTimes, bool durations, bool useFilter,
                   double percentage) {
  // The negated comparison also turns away NaN.
  if ((!startTimes && !durations) || !(percentage > 0) || !std::isfinite(percentage)) return;
  const double g = percentage / 100.0;
  TEngineOffLists engineOff;
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    if (!IsTransformTrack(slot, false) || Song.TrackVars->TrackType[slot] != 1) continue;
    const int32_t moved = WalkTrackRange(slot, fromTick, thruTick, [&](EvPntr e) {
      if (useFilter && !EventPassesDataFilter(e)) return TWalkAction::Keep;
      // Dur has 16 bits: 1000 at 150 percent becomes 1500, but 50000 stops at 65535 instead of
      // wrapping.
      if (durations && IsNoteOnEvent(e))
        e->Dur = static_cast<uint16_t>(std::clamp<int64_t>(RoundDouble(e->Dur * g), 0, 65535));
      if (!startTimes) return TWalkAction::Keep;
      // Times scale around fromTick, which itself stays fixed. From 1920 at 50 percent, an event
      // at 2400 moves to 2160.
      const int64_t t = fromTick + RoundDouble(g * (static_cast<double>(e->TimeStamp) - fromTick));
      e->TimeStamp = static_cast<int32_t>(std::clamp<int64_t>(t, 0, kMaxEventTick));
      // Changing the time in place could break the track's order, so the event leaves the chain
      // and is merged back after the walk.
      return TWalkAction::Detach;
    });
    MergeDetachedIntoTrack(slot, moved);
  }
  UpdateSongEnd();
  Song.SongModified = true;
}

// Picks how many events a ramp needs, counting both ends of the ticks and of the values. Ticks
// 0..9 with values 0..4 give 5 events 2.25 ticks apart, one per value. Ticks 0..4 with values
// 0..100 give 5 events, one per tick, with steps of 25.
TFillPlan PlanFill(int32_t fromTick, int32_t thruTick, int32_t startValue, int32_t endValue) {
  TFillPlan plan;
  const int64_t r = static_cast<int64_t>(thruTick) - fromTick + 1;
  const int64_t v = std::abs(static_cast<int64_t>(endValue) - startValue) + 1;
  if (r <= 0) return plan;
  if (v >= r) {
    plan.Count = static_cast<int32_t>(r);
    plan.TimeStep = 1;
  } else {
    plan.Count = static_cast<int32_t>(v);
    plan.TimeStep = v > 1 ? static_cast<double>(r - 1) / static_cast<double>(v - 1) : 0;
  }
  double step = r > 1 ? static_cast<double>(v - 1) / static_cast<double>(r - 1) : 0;
  // When there are fewer values than ticks the quotient is below 1, yet each event has to move by
  // one whole value to reach endValue with the last.
  if (step < 1) step = 1;
  plan.ValueStep = endValue < startValue ? -step : step;
  return plan;
}

bool FillControllers(int32_t fromTick, int32_t thruTick, uint8_t controller, int32_t startValue,
                     int32_t endValue, uint8_t status, uint8_t channel) {
  TEngineOffLists engineOff;
  ChaseAllTracks(fromTick);
  const TFillPlan plan = PlanFill(fromTick, thruTick, startValue, endValue);
  if (plan.Count <= 0) return true;
  // Checked before any track is changed; the product is taken in 64 bits because tracks times
  // events can be large.
  if (static_cast<int64_t>(CountSelectedMidiTracks()) * plan.Count > MemAvail() / 12) {
    ShowErrorBox(PS(6), PS(28));
    return false;
  }
  // Pitch wheel values have 14 bits, other data 7.
  const int32_t maxValue = status == 0xE0 ? 16383 : 127;
  const bool singleTick = thruTick == fromTick;
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    if (!IsTrackSelected(slot)) continue;
    // Tracks that are not MIDI accept controller events but no other status.
    if (Song.TrackVars->TrackType[slot] != 1 && status != 0xB0) continue;
    ScratchHead = ScratchTail = nullptr;
    for (int32_t j = 0; j < plan.Count; ++j) {
      EvPntr e = nullptr;
      AllocEvRec(e, kEvRecSize);
      // Only this track's unfinished list is freed; tracks merged earlier in the loop keep their
      // new events.
      if (!e) {
        EvPntr walk = nullptr;
        EvPntr first = ScratchHead, last = ScratchTail;
        FreeEventRange(walk, first, last, false);
        ScratchHead = ScratchTail = nullptr;
        RecountAllTrackEvents();
        ShowErrorBox(PS(6), PS(28));
        return false;
      }
      // Also clears next, so the newest event always ends the scratch list.
      std::memset(static_cast<void*>(e), 0, sizeof(EvRec));
      const int64_t t = fromTick + RoundHalfEven(static_cast<long double>(j) * plan.TimeStep);
      e->TimeStamp = static_cast<int32_t>(std::clamp<int64_t>(t, 0, kMaxEventTick));
      // A single tick holds one event, and it takes the end value rather than the start value.
      int64_t value = singleTick ? endValue : startValue + RoundHalfEven(static_cast<long double>(j) * plan.ValueStep);
      value = std::clamp<int64_t>(value, 0, maxValue);
      e->EventType = static_cast<uint8_t>(status + (channel & 0x0F));
      if (status == 0xB0) {
        e->ByteB = controller;
        e->ByteC = static_cast<uint8_t>(value);
      } else if (status == 0xE0) {
        // The wheel value is split into two 7-bit halves: 8200 gives 64 in ByteC and 8 in ByteB.
        e->ByteC = static_cast<uint8_t>(value / 128);
        e->ByteB = static_cast<uint8_t>(value - 128 * e->ByteC);
      } else {
        e->ByteB = static_cast<uint8_t>(value);
      }
      if (ScratchHead)
        ScratchTail->next = e;
      else
        ScratchHead = e;
      ScratchTail = e;
    }
    MergeDetachedIntoTrack(slot, plan.Count);
  }
  RecountAllTrackEvents();
  UpdateSongEnd();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return true;
}

namespace {

bool Matches(const EvRec* n, const EvRec* e, bool sameNote, bool sameChannel) {
  return IsNoteOnEvent(e) && (!sameNote || e->ByteB == n->ByteB) &&
         (!sameChannel || (e->EventType & 0x0F) == (n->EventType & 0x0F));
}

// Length and velocity are not compared: same tick, pitch and channel are enough, whatever the
// sameNote and sameChannel options say.
bool IsDuplicate(const EvRec* n, const EvRec* e) {
  return IsNoteOnEvent(e) && e->ByteB == n->ByteB && (e->EventType & 0x0F) == (n->EventType & 0x0F) &&
         e->TimeStamp == n->TimeStamp;
}

uint16_t ClampDur(int64_t d) { return static_cast<uint16_t>(std::clamp<int64_t>(d, 0, 65535)); }

// Unlinks and frees the event after prev in the slot.
void DeleteAfter(int slot, EvPntr prev) {
  // The predecessor is passed in so that the chain can be closed without a search; prev must not
  // be the track's tail.
  EvPntr e = prev->next;
  prev->next = e->next;
  if (e == Song.TrackEventTails[slot]) {
    Song.TrackEventTails[slot] = prev;
    prev->next = nullptr;
  }
  // The cached event and the track's cursor must not go on pointing at freed memory.
  if (NthEventCacheEvent == e) NthEventCacheEvent = nullptr;
  if (Song.TrackEventCursors[slot] == e) Song.TrackEventCursors[slot] = prev;
  EvPntr walk = nullptr, first = e, last = e;
  // Cut off from the chain, the event is freed alone.
  e->next = nullptr;
  FreeEventRange(walk, first, last, false);
  --Song.TrackVars->EventCount[slot];
  --TotalEventCount;
}

// The walk both overlap workers share; legato when maxGap >= 0.
TOverlapResult OverlapWalk(bool sameNote, bool sameChannel, int32_t fromTick, int32_t thruTick, bool useFilter,
                           int32_t ticks, bool removeDuplicates, int32_t maxGap, bool align) {
  TOverlapResult result;
  const bool legato = maxGap >= 0;
  TEngineOffLists engineOff;
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    if (!IsTransformTrack(slot, false)) continue;
    if (!ChaseTrackTo(slot, fromTick)) continue;
    const int32_t a = legato ? MsToTicksA(Song.TempoVars->BPM) : 0;
    const int32_t b = legato ? MsToTicksB(Song.TempoVars->BPM) : 0;
    bool alignedAny = false;
    for (EvPntr n = Song.TrackEventCursors[slot]; n && n->TimeStamp <= thruTick;
         n = n == Song.TrackEventTails[slot] ? nullptr : n->next) {
      // The tail has no later note to be compared with.
      if (!IsNoteOnEvent(n) || (useFilter && !EventPassesDataFilter(n)) || n == Song.TrackEventTails[slot]) continue;
      const int64_t s = n->TimeStamp;
      int64_t e = s + n->Dur;
      int64_t lastAligned = s;
      // Trails one event behind x, because DeleteAfter needs the predecessor.
      EvPntr prev = n;
      while (prev != Song.TrackEventTails[slot]) {
        EvPntr x = prev->next;
        const int64_t xs = x->TimeStamp;
        bool aligned = false;
        // A note joins the chord when it is within a ticks of the last joined note and b ticks of
        // the first. With a = 20, b = 45 and n at 100, notes at 115 and 130 join, but 150 is too
        // far from the start.
        if (legato && align && IsNoteOnEvent(x) && xs <= lastAligned + a && xs <= s + b) {
          // The old start is kept for the next comparison, before the note is moved to s.
          lastAligned = xs;
          x->TimeStamp = static_cast<int32_t>(s);
          n->Dur = std::max(n->Dur, x->Dur);
          // The first note takes the longest length in the chord, so its end has to be worked out
          // again for the tests below.
          e = s + n->Dur;
          aligned = true;
          alignedAny = true;
        }
        // Notes starting together with n are not targets. With ticks = 10, a note from 100 to 200
        // followed by one at 205 is cut to end at 195. In legato with maxGap = 50, the same note
        // followed by one at 240 is lengthened to 240.
        const bool target = legato ? (s < xs && xs - e < maxGap) : (s < xs && xs < e + ticks);
        if (!aligned && target && Matches(n, x, sameNote, sameChannel)) {
          // The clamp gives 0 when the next note starts fewer than ticks after n.
          n->Dur = ClampDur(legato ? xs - s : xs - ticks - s);
          ++result.Fixed;
          break;
        }
        // Tested after alignment, so a chord note pulled onto the same pitch and channel counts as
        // a duplicate. prev stays where it is, as its next is now a new event.
        if (removeDuplicates && IsDuplicate(n, x)) {
          DeleteAfter(slot, prev);
          ++result.Removed;
          continue;
        }
        const bool ends = legato ? xs >= e + maxGap : xs >= e;
        if (ends || x == Song.TrackEventTails[slot] || xs > thruTick) break;
        prev = x;
      }
    }
    // Aligned chord notes moved back past events between them and the chord.
    if (alignedAny) SortTrackByTime(slot);
  }
  RecountMidiTracks();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
  return result;
}

// With the duplicates option on, the removed count is shown even when it is 0, provided some notes
// were fixed.
void ShowOverlapResult(const TOverlapResult& r, bool removeDuplicates, int foundId, int noneId) {
  std::string text;
  if (r.Fixed > 0 || r.Removed > 0) {
    text = std::to_string(r.Fixed) + " " + PS(foundId);
    if (removeDuplicates) text += "\r\r" + std::to_string(r.Removed) + " " + PS(1761);
  } else {
    text = PS(noneId);
  }
  ShowFlashMessage(10000, text);
}

}  // namespace

TOverlapResult EliminateNoteOverlap(bool sameNote, bool sameChannel, int32_t fromTick, int32_t thruTick,
                                    bool useFilter, uint8_t ticks, bool removeDuplicates, bool showResult) {
  // The gap of -1 selects overlap removal in the shared walk.
  const TOverlapResult r =
      OverlapWalk(sameNote, sameChannel, fromTick, thruTick, useFilter, ticks, removeDuplicates, -1, false);
  if (showResult) ShowOverlapResult(r, removeDuplicates, 373, 374);
  return r;
}

TOverlapResult MakeNotesLegato(bool sameNote, bool sameChannel, int32_t fromTick, int32_t thruTick,
                               bool useFilter, int32_t maxGap, bool removeDuplicates, bool showResult,
                               bool alignChordNotes) {
  ChordNoteSeparationMS = 40;
  ChordTotalSeparationMS = 90;
  // A negative maxGap is raised to 0, as it would otherwise switch the walk to overlap removal.
  const TOverlapResult r = OverlapWalk(sameNote, sameChannel, fromTick, thruTick, useFilter, 0, removeDuplicates,
                                       std::max(maxGap, 0), alignChordNotes);
  if (showResult) ShowOverlapResult(r, removeDuplicates, 6091, 6092);
  return r;
}

// Whole numbers lose their decimals: 12 gives "12" and 2.5 gives "2.500". The result is cut, not
// rounded, to 10 characters, so 1234567.125 becomes "1234567.12".
std::string FormatSpinNumber(double value) {
  char buf[64];
  if (std::floor(value) == value)
    std::snprintf(buf, sizeof buf, "%.0f", value);
  else
    std::snprintf(buf, sizeof buf, "%.3f", value);
  return std::string(buf).substr(0, 10);
}

}  // namespace vx
