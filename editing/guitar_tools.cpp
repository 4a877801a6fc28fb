/*
 * Cleans up a recorded guitar track and spreads one-channel guitar parts over a channel per
 * string. Both cleanup passes walk a tick range of the current track, find a note's string through
 * the channels in GuitarToolsVars, and delete the note or move it earlier. They read the stored
 * settings, so StoreGuitarCleanupSettings has to run before them for edited settings to count. The
 * conversion instead walks the transform tracks from end to end and picks strings from the last
 * hand position it met.
 */
#include "editing/guitar_tools.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/time_rounding.h"
#include "editing/data_filter.h"
#include "editing/engine_suspension.h"
#include "editing/range_walk.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"
#include "settings/main_options.h"

namespace vx {

VX_CONSTINIT TGuitarToolsVars GuitarToolsVars;

// Only returns a copy: the settings in GuitarToolsVars, which the cleanup reads, change in
// StoreGuitarCleanupSettings.
TGuitarCleanupSettings GuitarCleanupSettingsFromOptions() {
  TGuitarCleanupSettings g;
  g.GuitarMinVelocity = MainOptions.GetByte(MainOpt::GuitarMinVelocity);
  g.GuitarMinDurationMs = MainOptions.GetInt32(MainOpt::GuitarMinDurationMs);
  for (uint32_t i = 0; i < 6; ++i) {
    g.GuitarStringChannels[i] = MainOptions.GetByte(MainOpt::GuitarStringChannels + i);
    // Latencies are two-byte words, hence the step of 2: string 3 (i = 2) sits at offset 4, while
    // its channel sits at offset 2.
    g.GuitarStringLatencyMs[i] = MainOptions.GetWord(MainOpt::GuitarStringLatencyMs + 2 * i);
  }
  g.GuitarRemoveOpenStrings = MainOptions.GetBool(MainOpt::GuitarRemoveOpenStrings);
  return g;
}

void StoreGuitarCleanupSettings(const TGuitarCleanupSettings& g) {
  MainOptions.SetByte(MainOpt::GuitarMinVelocity, g.GuitarMinVelocity);
  MainOptions.SetInt32(MainOpt::GuitarMinDurationMs, g.GuitarMinDurationMs);
  for (uint32_t i = 0; i < 6; ++i) {
    MainOptions.SetByte(MainOpt::GuitarStringChannels + i, g.GuitarStringChannels[i]);
    MainOptions.SetWord(MainOpt::GuitarStringLatencyMs + 2 * i, g.GuitarStringLatencyMs[i]);
  }
  MainOptions.SetBool(MainOpt::GuitarRemoveOpenStrings, g.GuitarRemoveOpenStrings);
  GuitarToolsVars.GuitarCleanupSettings = g;
}
namespace {

// Answers 0 when the current track is out of range or has no events; callers then skip the edit.
int CurrentTrackWithEvents() {
  const int t = Song.TrackVars->CurrentTrack;
  if (t < 1 || t > kSongTrackCount || Song.TrackVars->EventCount[t] == 0 || !Song.TrackEventHeads[t]) return 0;
  return t;
}

// The tick of a time in milliseconds, through the tempo map.
int32_t MsToTick(double ms) {
  TTempoChaseHint hint;
  const TempoRec* r = FindTempoAtMs(ms, hint);
  if (!r) return 0;
  // Time since the tempo record gives beats, then ticks: 500 ms at tempo 120 is one beat, so 120
  // ticks when PPQ is 120.
  const long double ticks = r->Time + (ms - r->Ms) / 60000.0L * r->Tempo * Song.TempoVars->PPQ;
  return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(ticks), 0, 16777215));
}

}  // namespace

// Expects channels 1..16, so callers add 1 to the low four bits of the event type. The search runs
// down from string 6: when strings 2 and 5 share a channel, the answer is 5.
int GuitarStringOfChannel(uint8_t channel) {
  for (int s = 6; s >= 1; --s)
    if (GuitarToolsVars.GuitarCleanupSettings.GuitarStringChannels[s - 1] == channel) return s;
  return 0;
}

void DeglitchGuitarNotes(int32_t fromTick, int32_t thruTick, uint8_t minVelocity, int32_t minMs) {
  GuitarToolsVars.GuitarGlitchesRemoved = 0;
  const int track = CurrentTrackWithEvents();
  if (track) {
    TEngineOffLists engineOff;
    WalkTrackRange(track, fromTick, thruTick, [&](EvPntr e) {
      if (!IsNoteOnEvent(e)) return TWalkAction::Keep;
      const int s = GuitarStringOfChannel(static_cast<uint8_t>((e->EventType & 0x0F) + 1));
      if (s == 0) return TWalkAction::Keep;
      // The tick rate depends on the tempo at this note, so the chase must come before
      // TicksPerSecond is read.
      ChaseTempoToTick(e->TimeStamp);
      const double tps = Song.TempoVars->TicksPerSecond > 0 ? Song.TempoVars->TicksPerSecond : 1;
      const int64_t ms = RoundHalfEven(e->Dur * 1000.0L / tps);
      // Both limits are exclusive: a velocity equal to minVelocity stays. A length of 10 ticks at
      // 240 ticks per second rounds to 42 ms and passes a minimum of 20.
      const bool glitch = e->ByteC < minVelocity || ms < minMs ||
                          (GuitarToolsVars.GuitarCleanupSettings.GuitarRemoveOpenStrings && e->ByteB == OpenStringNotes[s - 1]);
      if (!glitch) return TWalkAction::Keep;
      ++GuitarToolsVars.GuitarGlitchesRemoved;
      return TWalkAction::Delete;
    });
  }
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
}

void AdjustGuitarStringLatency(int32_t fromTick, int32_t thruTick) {
  GuitarToolsVars.GuitarNotesMoved = 0;
  const int track = CurrentTrackWithEvents();
  if (track) {
    TEngineOffLists engineOff;
    struct TMoved {
      int32_t Tick;
      uint8_t Type, Note, Velocity;
      uint16_t Dur;
    };
    // Moved notes wait here until the walk is over, so the walk cannot meet a note it has already
    // shifted and move it twice.
    std::vector<TMoved> moved;
    WalkTrackRange(track, fromTick, thruTick, [&](EvPntr e) {
      if (!IsNoteOnEvent(e)) return TWalkAction::Keep;
      const int s = GuitarStringOfChannel(static_cast<uint8_t>((e->EventType & 0x0F) + 1));
      if (s == 0) return TWalkAction::Keep;
      ChaseTempoToTick(e->TimeStamp);
      // A note at 10 ms with a latency of 30 ms stops at 0 instead of going negative.
      const double ms = std::max<double>(static_cast<double>(TickToMs(e->TimeStamp)) -
                                             GuitarToolsVars.GuitarCleanupSettings.GuitarStringLatencyMs[s - 1],
                                         0.0);
      const int32_t tick = MsToTick(ms);
      if (tick == e->TimeStamp) return TWalkAction::Keep;
      moved.push_back({tick, e->EventType, e->ByteB, e->ByteC, e->Dur});
      return TWalkAction::Delete;
    });
    for (const TMoved& m : moved) InsertEvent(track, m.Type, m.Note, m.Velocity, m.Tick, m.Dur, false);
    GuitarToolsVars.GuitarNotesMoved = static_cast<int32_t>(moved.size());
  }
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
}

// The upper limit is the interval to the next higher string. At position 5, string 3 takes frets 5
// to 8 (59 - 55 = 4) and string 4 takes 5 to 9. String 1 has no upper limit and string 6 no lower
// one, since no string lies beyond them.
bool StringFitsPosition(int32_t fret, int string, int32_t position) {
  if (position == kNoHandPosition) return false;
  if (string != 6 && fret < position) return false;
  if (string >= 2 && fret >= position + OpenStringNotes[string - 2] - OpenStringNotes[string - 1]) return false;
  return true;
}

// Note 60 at position 5: below string 1, fret 1 on string 2 is under the hand, fret 5 on string 3
// fits, so the answer is 3.
int AssignGuitarString(uint8_t note, int32_t position) {
  for (int s = 1; s <= 6; ++s) {
    const int open = OpenStringNotes[s - 1];
    if (note >= open && note <= open + 24 && StringFitsPosition(note - open, s, position)) return s;
  }
  return 0;
}

void ConvertGuitarTracks(bool useFilter) {
  TEngineOffLists engineOff;
  int32_t position = kNoHandPosition;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!IsTransformTrack(t, false)) continue;
    WalkTrackRange(t, 0, 16777215, [&](EvPntr e) {
      // Events the filter rejects stay untouched, and a rejected controller 84 does not move the
      // hand either.
      if (useFilter && !EventPassesDataFilter(e)) return TWalkAction::Keep;
      if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == 84) {
        // Value 127 clears the position; notes after it keep their channel until another position
        // comes.
        position = e->ByteC == 127 ? kNoHandPosition : e->ByteC;
        return TWalkAction::Delete;
      }
      if (IsNoteOnEvent(e) && position != kNoHandPosition) {
        const int s = AssignGuitarString(e->ByteB, position);
        // String 1 gives 0x9A (channel 11), string 6 gives 0x9F (channel 16). The tick stays the
        // same, so the event can be changed in place.
        if (s) e->EventType = static_cast<uint8_t>(0x90 | (s + 10 - 1));
      }
      return TWalkAction::Keep;
    });
  }
  RecountMidiTracks();
  UpdateSongEnd();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  Song.SongModified = true;
}

}  // namespace vx
