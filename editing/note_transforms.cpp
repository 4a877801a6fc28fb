/*
 * Changes the pitch, velocity, duration or start of notes in a tick range on the selected MIDI
 * tracks, and remaps drum notes and patches over a whole track. Small value functions hold the
 * arithmetic, and the range functions apply them through WalkTrackRange while a TEngineOffLists
 * object is in scope. Edits that leave times alone end in FinishInPlace. RandomizeEvents can also
 * move notes, so it detaches them and merges them back into each track.
 */
#include "editing/note_transforms.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "core/time_rounding.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/range_walk.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

// While null, the clock seeds the generator; a function set here is asked once per track, so a
// fixed seed makes the results repeatable.
uint32_t (*RandomizeSeedSource)() = nullptr;
VX_CONSTINIT TNoteTransformsVars NoteTransformsVars;

namespace {

constexpr int32_t kMaxEventTick = 16777215;

bool Counts(const EvRec* e, bool useFilter) { return IsNoteOnEvent(e) && (!useFilter || EventPassesDataFilter(e)); }

// Every selected MIDI track holding events, walked from From through Thru.
template <typename PerTrack>
void ForEachTrack(PerTrack perTrack) {
  for (int slot = 1; slot <= kSongTrackCount; ++slot)
    if (IsTransformTrack(slot, false) && Song.TrackVars->TrackType[slot] == 1) perTrack(slot);
}

void FinishInPlace() {
  // The range edits move the track cursors, so these are brought back to the play position.
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
}

uint32_t ClockSeed() {
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

uint8_t TransposedNote(uint8_t note, int32_t value) {
  // A result outside 0..127 is replaced by the furthest whole-octave move that still fits, which
  // keeps the note name. Note 100 raised by 30 becomes 100 + 12 * 2 = 124, and note 120 raised by
  // 12 stays at 120 because no octave fits.
  int32_t m = note + value;
  if (m > 127)
    m = note + 12 * static_cast<int32_t>((127 - note) / 12);
  else if (m < 0)
    m = note - 12 * static_cast<int32_t>(note / 12);
  return static_cast<uint8_t>(m);
}

uint8_t ScaledVelocity(uint8_t velocity, int32_t percentage) {
  // 150 percent of velocity 100 would be 150 and is held at 127.
  const int64_t v = RoundHalfEven(percentage / 100.0L * velocity);
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 127));
}

uint8_t DynamicsVelocity(uint8_t velocity, int32_t percentage, uint8_t average) {
  if (percentage == 0) return average;
  // Scales the distance from the average. With an average of 80 and 50 percent, 100 becomes 90 and
  // 60 becomes 70; above 100 percent the velocities spread apart instead.
  const int64_t v = RoundHalfEven(percentage / 100.0L * (velocity - average) + average);
  return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 127));
}

uint8_t MaxNoteVelocity(int slot, int32_t thruTick, bool useFilter) {
  uint8_t high = 0;
  // Starts at the track cursor, so the caller must have run ChaseTrackTo for the start of the
  // range.
  for (EvPntr e = Song.TrackEventCursors[slot]; e && e->TimeStamp <= thruTick;
       e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    if (!Counts(e, useFilter)) continue;
    high = std::max(high, e->ByteC);
    if (high >= 127) break;
  }
  return high;
}

uint8_t AverageNoteVelocity(int slot, int32_t thruTick, bool useFilter) {
  int64_t sum = 0, count = 0;
  for (EvPntr e = Song.TrackEventCursors[slot]; e && e->TimeStamp <= thruTick;
       e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if (Counts(e, useFilter)) {
      sum += e->ByteC;
      ++count;
    }
  // Avoids a division by zero; with no counted notes, ApplyVelocityDynamics has none to change
  // either.
  if (count == 0) return 100;
  return static_cast<uint8_t>(RoundHalfEven(static_cast<long double>(sum) / count));
}

void TransposeEvents(int8_t value, int32_t fromTick, int32_t thruTick, bool useFilter) {
  TEngineOffLists engineOff;
  ForEachTrack([&](int slot) {
    WalkTrackRange(slot, fromTick, thruTick, [&](EvPntr e) {
      if (Counts(e, useFilter)) e->ByteB = TransposedNote(e->ByteB, value);
      return TWalkAction::Keep;
    });
  });
  FinishInPlace();
}

void ChangeVelocities(uint8_t percentage, int32_t fromTick, int32_t thruTick, bool normalize, bool useFilter) {
  TEngineOffLists engineOff;
  ForEachTrack([&](int slot) {
    int32_t raise = 0;
    if (normalize) {
      if (!ChaseTrackTo(slot, fromTick)) return;
      // Normalizing adds one amount to the whole track, so differences between notes stay and
      // percentage is ignored. If the loudest note is 100, raise is 27 and a note of 60 becomes
      // 87.
      raise = 127 - MaxNoteVelocity(slot, thruTick, useFilter);
    }
    WalkTrackRange(slot, fromTick, thruTick, [&](EvPntr e) {
      if (Counts(e, useFilter))
        e->ByteC = normalize ? static_cast<uint8_t>(std::min(e->ByteC + raise, 127))
                             : ScaledVelocity(e->ByteC, percentage);
      return TWalkAction::Keep;
    });
  });
  FinishInPlace();
}

void ApplyVelocityDynamics(uint8_t percentage, int32_t fromTick, int32_t thruTick, bool useFilter) {
  TEngineOffLists engineOff;
  ForEachTrack([&](int slot) {
    if (!ChaseTrackTo(slot, fromTick)) return;
    // Taken before the walk, because velocities already changed would shift the average.
    const uint8_t average = AverageNoteVelocity(slot, thruTick, useFilter);
    WalkTrackRange(slot, fromTick, thruTick, [&](EvPntr e) {
      if (Counts(e, useFilter)) e->ByteC = DynamicsVelocity(e->ByteC, percentage, average);
      return TWalkAction::Keep;
    });
  });
  FinishInPlace();
}

void RandomizeEvents(int32_t fromTick, int32_t thruTick, int32_t minOffset, int32_t maxOffset,
                     uint8_t velPercentage, uint8_t durPercentage, bool useFilter, bool inTicks) {
  TEngineOffLists engineOff;
  const bool moveTimes = minOffset != 0 && maxOffset != 0;
  const int32_t ppq = Song.TempoVars->PPQ;
  ForEachTrack([&](int slot) {
    std::mt19937 random(RandomizeSeedSource ? RandomizeSeedSource() : ClockSeed());
    auto uniform = [&](int64_t lo, int64_t hi) {
      // The distribution requires lo <= hi, so an empty or reversed span returns its lower end.
      if (hi <= lo) return lo;
      return std::uniform_int_distribution<int64_t>(lo, hi)(random);
    };
    int64_t previous = 0;
    const int32_t moved = WalkTrackRange(slot, fromTick, thruTick, [&](EvPntr e) {
      if (!Counts(e, useFilter)) return TWalkAction::Keep;
      if (durPercentage > 0) {
        const int64_t d = e->Dur;
        const int64_t r = RoundHalfEven(durPercentage / 100.0L * d);
        // A duration of 480 with 10 percent gives r = 48 and a draw from 432..528; the limits keep
        // it within the 16-bit field.
        e->Dur = static_cast<uint16_t>(uniform(std::max<int64_t>(d - r, 0), std::min<int64_t>(65535, d + r)));
      }
      if (velPercentage > 0) {
        const int64_t w = e->ByteC;
        const int64_t r = RoundHalfEven(velPercentage / 100.0L * w);
        e->ByteC = static_cast<uint8_t>(uniform(std::max<int64_t>(w - r, 0), std::min<int64_t>(127, w + r)));
      }
      if (!moveTimes) return TWalkAction::Keep;
      const int64_t t = e->TimeStamp;
      int64_t lo, hi;
      if (inTicks) {
        // Offsets count steps of 1/120 of a quarter note: at a PPQ of 480, k is 4 and an offset of
        // 5 means 20 ticks.
        const int64_t k = RoundHalfEven(ppq / 120.0L);
        lo = std::max<int64_t>(t + minOffset * k, 0);
        hi = std::min<int64_t>(kMaxEventTick, t + maxOffset * k);
      } else {
        // Looked up for each note, because the tempo can change within the range. At 120 BPM and a
        // PPQ of 480 a millisecond is 0.96 ticks, so an offset of 50 gives 48.
        ChaseTempoToTick(e->TimeStamp);
        const long double perMs = ppq * (Song.TempoVars->BPM / 60.0L) / 1000.0L;
        lo = std::max<int64_t>(t + RoundHalfEven(minOffset * perMs), 0);
        hi = std::min<int64_t>(kMaxEventTick, t + RoundHalfEven(maxOffset * perMs));
      }
      // A note never lands before the one moved ahead of it, so the detached notes stay in time
      // order. Draws of 1,000 and then 990 both end up at 1,000.
      previous = std::max(uniform(lo, hi), previous);
      e->TimeStamp = static_cast<int32_t>(std::min<int64_t>(previous, kMaxEventTick));
      // With a new time the note may no longer fit its place in the track, so it is taken out and
      // merged back after the walk.
      return TWalkAction::Detach;
    });
    MergeDetachedIntoTrack(slot, moved);
  });
  Song.SongModified = true;
  // Moved or lengthened notes can change where the song ends.
  UpdateSongEnd();
}

void RemapTrackDrumNotes(int slot) {
  if (slot < 1 || slot > kSongTrackCount || !Song.TrackEventHeads[slot]) return;
  TEngineOffLists engineOff;
  EvPntr& cursor = Song.TrackEventCursors[slot];
  // Walks with the track's own cursor, which is left on the tail. The tail is handled before the
  // loop stops, so a single event is covered too.
  for (cursor = Song.TrackEventHeads[slot];; cursor = cursor->next) {
    // Note 0 is left as it is, and the mask keeps the table index within 0..127.
    if (IsNoteOnEvent(cursor) && cursor->ByteB != 0) cursor->ByteB = NoteTransformsVars.DrumNoteRemap[cursor->ByteB & 0x7F];
    if (cursor == Song.TrackEventTails[slot]) break;
  }
}

void RemapTrackPatches(int slot) {
  if (slot < 1 || slot > kSongTrackCount || !Song.TrackEventHeads[slot]) return;
  TEngineOffLists engineOff;
  EvPntr& cursor = Song.TrackEventCursors[slot];
  for (cursor = Song.TrackEventHeads[slot];; cursor = cursor->next) {
    if ((cursor->EventType & 0xF0) == 0xC0) cursor->ByteB = NoteTransformsVars.DrumPatchRemap[cursor->ByteB & 0x7F];
    if (cursor == Song.TrackEventTails[slot]) break;
  }
  const uint8_t patch = static_cast<uint8_t>(Song.TrackVars->Patch[slot]);
  // The track's own patch goes through the same table as its program changes, so the two stay in
  // step; a stored 255 is left alone.
  if (patch != 255) Song.TrackVars->Patch[slot] = static_cast<int8_t>(NoteTransformsVars.DrumPatchRemap[patch & 0x7F]);
}

}  // namespace vx
