/*
 * Reads and edits clicks, which are note-ons whose pitch class tells bars from beats and definite
 * clicks from inferred ones. Lookups scan a track's events for the nearest click or count clicks
 * from the start to turn a tick into a bar and beat, and the reverse lookup builds on that count.
 * Scans share Song.TrackEventCursors as their position: StartClickScan must place the cursor
 * before the Next functions move it. The insert, move and delete functions write to the track in
 * the global ClickTrack, and those that add or move events also keep the song end behind the last
 * one.
 */
#include "editing/click_track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/base/audio_time.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "editing/range_helpers.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int32_t kNoDistance = 999999999;

// Accepts null, which the click tests below rely on; PitchClass does not, so it has to come after
// this test.
bool IsNoteOn(const EvRec* e) { return e && (e->EventType & 0xF0) == 0x90; }
int PitchClass(const EvRec* e) { return e->ByteB % 12; }

bool ValidTrack(int track) { return track >= 1 && track <= kTrackSlotCount; }
// An invalid track number counts as empty, so this one test also guards the array access that
// follows it.
bool TrackEmpty(int track) { return !ValidTrack(track) || !Song.TrackEventHeads[track]; }

// Leaves the meter chased to tick 0. The lower limit of 1 keeps the divisions by the numerator
// valid.
int32_t NumeratorAtStart() {
  ChaseMeterToTick(0);
  return std::max<int32_t>(Song.MeterVars->Numerator, 1);
}

// The next event of a track's list, nil after its last event.
EvPntr After(int track, EvPntr e) { return e == Song.TrackEventTails[track] ? nullptr : e->next; }

// On a tie the earlier event wins, because a later one must be strictly nearer: with clicks at 100
// and 200, tick 150 gives the one at 100. The difference is taken in 64 bits so that it can't
// overflow.
template <typename Match>
EvPntr Nearest(int track, int32_t tick, Match match) {
  if (TrackEmpty(track)) return nullptr;
  EvPntr best = nullptr;
  int64_t bestDistance = kNoDistance;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = After(track, e)) {
    if (!match(e)) continue;
    const int64_t d = std::llabs(static_cast<int64_t>(e->TimeStamp) - tick);
    if (d < bestDistance) {
      bestDistance = d;
      best = e;
      if (d == 0) break;
    }
  }
  return best;
}

// An empty click track of another type becomes a MIDI track before clicks go in.
void MakeEmptyTrackMidi(int track) {
  if (ValidTrack(track) && TrackEmpty(track) && Song.TrackVars->TrackType[track] != 1) Song.TrackVars->TrackType[track] = 1;
}

void InsertClick(int track, int32_t tick, uint8_t pitch) {
  // Clicks get velocity 100 and a length of PPQ / 2, which is 60 ticks at a PPQ of 120.
  EvPntr e = InsertEvent(track, 0x90, pitch, 100, tick, static_cast<uint16_t>(Song.TempoVars->PPQ / 2), false);
  if (e) ExtendSongEndToEvent(track, e);
}

void InsertClickUnlessPresent(int32_t tick, uint8_t pitch) {
  const int track = ClickTrack;
  if (!ValidTrack(track)) return;
  MakeEmptyTrackMidi(track);
  if (!TrackEmpty(track)) {
    // Any kind of click on the exact tick blocks the insertion, so a bar click is not put on top
    // of a beat click.
    EvPntr near = FindNearestClick(track, tick);
    if (near && near->TimeStamp == tick) return;
  }
  InsertClick(track, tick, pitch);
}

// A click-track walk with the cursor put back afterwards.
class TCursorKeeper {
 public:
  // Reads the cursor array directly, so the track must have been checked before. The destructor
  // puts the cursor back on every way out, early returns included.
  explicit TCursorKeeper(int track) : track_(track), saved_(Song.TrackEventCursors[track]) {}
  ~TCursorKeeper() { Song.TrackEventCursors[track_] = saved_; }

 private:
  int track_;
  EvPntr saved_;
};

// The walk of TickOfClickBarBeat and ClickEventOfBarBeat.
EvPntr WalkToBarBeat(int track, int32_t bar, int32_t beat) {
  // Asks ClickTrackBarAndBeatAt for the position of each click in turn. This works because that
  // function restores the cursor, so the walk can go on from where it stood. Every question counts
  // again from the first click, so the time grows with the square of the number of clicks.
  if (bar == 0 || TrackEmpty(track)) return nullptr;
  if (!StartClickScan(0, track)) return nullptr;
  for (;;) {
    EvPntr click = Song.TrackEventCursors[track];
    int32_t b = 0, bt = 0;
    ClickTrackBarAndBeatAt(track, click->TimeStamp, b, bt);
    if (b == bar && bt == beat) {
      // The walk leaves the cursor one click past the one found, or on it
      // when it is the last click.
      if (!NextClickEvent(track)) Song.TrackEventCursors[track] = click;
      return click;
    }
    // When no click matches, the last one is returned and not null, so a bar beyond the end gives
    // the final click.
    if (!NextClickEvent(track)) return click;
  }
}

template <typename Match>
int32_t BarOfLastClick(int track, int32_t tick, Match match) {
  if (TrackEmpty(track)) return 0;
  EvPntr last = nullptr;
  // Stops at the first event after tick, which relies on the list being sorted by time.
  for (EvPntr e = Song.TrackEventHeads[track]; e && e->TimeStamp <= tick; e = After(track, e))
    if (match(e)) last = e;
  if (!last) return 0;
  int32_t bar = 0, beat = 0;
  ClickTrackBarAndBeatAt(track, last->TimeStamp, bar, beat);
  return bar;
}

template <typename Match>
int32_t CountInRange(int track, Match match) {
  if (TrackEmpty(track) || Song.TrackVars->TrackType[track] != 1) return 0;
  // The chase places the cursor that the count starts from. The count itself walks a local
  // pointer, and events exactly on ThruValue are included.
  ChaseAllTracks(FromValue);
  int32_t n = 0;
  for (EvPntr e = Song.TrackEventCursors[track]; e;) {
    if (match(e)) ++n;
    e = After(track, e);
    if (e && e->TimeStamp > ThruValue) break;
  }
  return n;
}

}  // namespace

// The octave does not matter: pitch 52 is a bar click because 52 % 12 is 4. Class 4 is a definite
// bar and 7 an inferred one, 0 a definite beat and 6 an inferred one.
bool IsBarClick(const EvRec* e) { return IsNoteOn(e) && (PitchClass(e) == 4 || PitchClass(e) == 7); }
bool IsInferredBarClick(const EvRec* e) { return IsNoteOn(e) && PitchClass(e) == 7; }
bool IsDefiniteBarClick(const EvRec* e) { return IsNoteOn(e) && PitchClass(e) == 4; }
bool IsInferredBeatClick(const EvRec* e) { return IsNoteOn(e) && PitchClass(e) == 6; }
bool IsDefiniteBeatClick(const EvRec* e) { return IsNoteOn(e) && PitchClass(e) == 0; }
bool IsClickEvent(const EvRec* e) {
  if (!IsNoteOn(e)) return false;
  const int p = PitchClass(e);
  return p == 0 || p == 4 || p == 6 || p == 7;
}

int32_t GetClickTrack() { return ClickTrack; }

// An empty track of another type passes, since it is turned into a MIDI track when the first click
// goes in. A ClickTrack of 0 fails without a message.
bool CheckClickTrackUsable() {
  if (ClickTrack == 0) return false;
  if (ValidTrack(ClickTrack) && Song.TrackVars->TrackType[ClickTrack] != 1 && !TrackEmpty(ClickTrack)) {
    ShowFlashMessage(10000, PS(6109));
    return false;
  }
  return true;
}

// Moves at least one event on before testing, so the click under the cursor is not found a second
// time.
bool NextClickEvent(int track) {
  if (!ValidTrack(track)) return false;
  while (AdvanceTrackCursor(track))
    if (IsClickEvent(Song.TrackEventCursors[track])) return true;
  return false;
}

bool NextDefiniteBarClick(int track) {
  if (!ValidTrack(track)) return false;
  while (AdvanceTrackCursor(track))
    if (IsDefiniteBarClick(Song.TrackEventCursors[track])) return true;
  return false;
}

// A click exactly on tick still counts. After false the cursor may already stand on an event
// beyond tick, so callers have to remember the last click themselves.
bool NextClickUpTo(int track, int32_t tick) {
  if (!ValidTrack(track) || !Song.TrackEventCursors[track]) return false;
  if (Song.TrackEventCursors[track]->TimeStamp >= tick) return false;
  while (AdvanceTrackCursor(track)) {
    EvPntr e = Song.TrackEventCursors[track];
    if (e->TimeStamp > tick) return false;
    if (IsClickEvent(e)) return true;
  }
  return false;
}

// Leaves the cursor on the first click at or after fromTick. False means there is none, but the
// cursor has been moved all the same.
bool StartClickScan(int32_t fromTick, int track) {
  if (TrackEmpty(track)) return false;
  Song.TrackEventCursors[track] = Song.TrackEventHeads[track];
  if (!IsClickEvent(Song.TrackEventCursors[track]) && !NextClickEvent(track)) return false;
  while (Song.TrackEventCursors[track]->TimeStamp < fromTick)
    if (!NextClickEvent(track)) return false;
  return true;
}

EvPntr FindNearestClick(int track, int32_t tick) { return Nearest(track, tick, IsClickEvent); }

EvPntr FindNearestInferredBarClick(int track, int32_t tick) { return Nearest(track, tick, IsInferredBarClick); }

// The limit is 200 ms and not a number of ticks, so the distance allowed depends on the tempo: at
// 120 beats per minute it is 0.4 of a quarter note.
EvPntr FindNearestClickInTime(int track, int32_t tick) {
  EvPntr e = FindNearestClick(track, tick);
  if (!e) return nullptr;
  const double ms = std::fabs(TicksToMsFloat(e->TimeStamp) - TicksToMsFloat(tick));
  return ms > 200.0 ? nullptr : e;
}

// Counts clicks from the start of the track up to tick. The first click is bar 1, beat 1 whatever
// its kind; after that a bar click starts a new bar and any other click adds a beat. A bar, three
// beats, a bar and a beat thus end at bar 2, beat 2. The last click at or before tick is returned.
EvPntr ClickTrackBarAndBeatAt(int track, int32_t tick, int32_t& bar, int32_t& beat) {
  bar = 0;
  beat = 0;
  if (TrackEmpty(track)) return nullptr;
  TCursorKeeper keep(track);
  const int32_t n = NumeratorAtStart();
  if (!StartClickScan(0, track)) return nullptr;
  beat = 1;
  bar = 1;
  int32_t prevBeats = n;
  EvPntr lastBar = nullptr;
  EvPntr barStart = Song.TrackEventCursors[track];
  EvPntr last = Song.TrackEventCursors[track];
  bool done = false;
  while (!done) {
    // Noted before the step, because a failed NextClickUpTo can leave the cursor past tick.
    last = Song.TrackEventCursors[track];
    if (NextClickUpTo(track, tick)) {
      EvPntr click = Song.TrackEventCursors[track];
      last = click;
      if (IsBarClick(click)) {
        ++bar;
        prevBeats = beat;
        barStart = lastBar = click;
        beat = 1;
      } else {
        ++beat;
      }
    } else {
      done = true;
    }
    // Handles long runs without a bar click. If the bar before had an unusual length, the run is
    // counted once more from its bar click; setting prevBeats to n keeps that from repeating.
    // Otherwise the thirteenth beat becomes beat 1 three bars later, which with a numerator of 4
    // is exactly the twelve beats passed.
    if (beat > 12 && !done) {
      if (prevBeats != n && lastBar) {
        // The bar before had another length: count its beats again against N.
        Song.TrackEventCursors[track] = lastBar;
        prevBeats = n;
        beat = 1;
        barStart = lastBar;
        lastBar = nullptr;
      } else {
        beat = 1;
        barStart = lastBar = Song.TrackEventCursors[track];
        bar += 3;
      }
    }
  }
  // Splits a run into bars of n beats if no bar click comes soon. With n = 4, beat 10 becomes two
  // bars on, beat 2, and beat 8 becomes one bar on, beat 4, which is why a multiple of n takes one
  // bar off. A real five-beat bar stays whole, as its next bar click comes before 3 * n beats.
  if (beat > n && CountBeatsToNextBar(barStart, track) >= 3 * n) {
    bar += beat / n - (beat % n == 0 ? 1 : 0);
    beat = beat % n == 0 ? n : beat % n;
  }
  // A tick before the first click gives bar 0, though that first click is still returned.
  if (bar == 1 && (!last || last->TimeStamp > tick)) bar = 0;
  return last;
}

// The starting event counts as 1, so a bar click followed by three definite beats and another bar
// click gives 4. Inferred beats are not counted. The limit of three bars is also the result for
// null or when no bar click follows, so it stands for "none near".
int32_t CountBeatsToNextBar(EvPntr event, int track) {
  const int32_t limit = 3 * NumeratorAtStart();
  int32_t count = 1;
  if (!event || TrackEmpty(track)) return limit;
  for (EvPntr e = After(track, event); e; e = After(track, e)) {
    if (IsDefiniteBeatClick(e)) {
      if (++count >= limit) return count;
    } else if (IsBarClick(e)) {
      return count;
    }
  }
  return limit;
}

int32_t BarOfLastDefiniteBarClick(int track, int32_t tick) { return BarOfLastClick(track, tick, IsDefiniteBarClick); }

int32_t BarOfLastDefiniteBeatClick(int track, int32_t tick) {
  return BarOfLastClick(track, tick, IsDefiniteBeatClick);
}

// Returns 0 both when nothing was found and for a click at tick 0; ClickEventOfBarBeat tells the
// two apart.
int32_t TickOfClickBarBeat(int track, int32_t bar, int32_t beat) {
  EvPntr e = WalkToBarBeat(track, bar, beat);
  return e ? e->TimeStamp : 0;
}

EvPntr ClickEventOfBarBeat(int track, int32_t bar, int32_t beat) { return WalkToBarBeat(track, bar, beat); }

void InsertBeatClickEvent(int32_t tick) { InsertClickUnlessPresent(tick, kBeatClickPitch); }

void InsertBarClickEvent(int32_t tick) { InsertClickUnlessPresent(tick, kDefiniteBarClickPitch); }

// Moves the nearest click to tick however far away it is, and an inferred bar click becomes a
// definite one.
bool MoveNearestClickEvent(int32_t tick) {
  const int track = ClickTrack;
  if (!ValidTrack(track)) return false;
  MakeEmptyTrackMidi(track);
  if (TrackEmpty(track) || Song.TrackVars->TrackType[track] != 1) return false;
  EvPntr e = FindNearestClick(track, tick);
  if (!e) return false;
  e->TimeStamp = tick;
  if (IsInferredBarClick(e)) e->ByteB = kDefiniteBarClickPitch;
  // The new time may break the order that the scans depend on. Sorting moves contents between
  // nodes, so e may hold a different event afterwards.
  SortTrackEvents(track);
  return true;
}

void DeleteNearestClickEvent(int32_t tick) {
  const int track = ClickTrack;
  if (TrackEmpty(track) || Song.TrackVars->TrackType[track] != 1) return;
  if (EvPntr e = FindNearestClick(track, tick)) UnlinkEvent(track, e);
}

// Spaces the clicks evenly in milliseconds and not in ticks, so they stay even across tempo
// changes. With count 5 from 0 to 8000 ms the step is 2000 ms. The last click is definite and
// those before it are inferred, while the flags decide whether the two end clicks go in.
void InsertEvenBarClicks(int track, int32_t fromTick, int32_t thruTick, bool includeThru, bool includeFrom,
                         int32_t count) {
  MakeEmptyTrackMidi(track);
  const int target = ClickTrack;
  if (!ValidTrack(target) || count < 1) return;
  // One click has no spacing, and the step below would divide by zero.
  if (count == 1) {
    if (includeFrom) InsertClick(target, fromTick, kInferredBarClickPitch);
    if (includeThru) InsertClick(target, thruTick, kDefiniteBarClickPitch);
    return;
  }
  const double fromMs = TicksToMsFloat(fromTick);
  const double thruMs = TicksToMsFloat(thruTick);
  const double step = (thruMs - fromMs) / (count - 1);
  // The ticks are computed first: each insertion may move the song end.
  std::vector<int32_t> ticks;
  // The last entry takes thruTick itself, so rounding through milliseconds can't shift it.
  for (int32_t i = 1; i <= count; ++i)
    ticks.push_back(i == count ? thruTick
                               : static_cast<int32_t>(std::nearbyint(MsToTicksFloat(false, fromMs + (i - 1) * step))));
  for (int32_t i = 1; i <= count; ++i) {
    if (i == 1 && !includeFrom) continue;
    if (i == count && !includeThru) continue;
    InsertClick(target, ticks[static_cast<size_t>(i - 1)], i == count ? kDefiniteBarClickPitch : kInferredBarClickPitch);
  }
}

void SortTrackEvents(int track) {
  if (TrackEmpty(track)) return;
  // The event contents move between the list's nodes; the links and each
  // node's millisecond fields stay. A stable sort keeps equal times in order.
  struct TContent {
    uint8_t EventType, ByteB, ByteC;
    int32_t TimeStamp;
    uint16_t Dur;
    uint32_t ScoreBits;
  };
  std::vector<EvPntr> nodes;
  std::vector<TContent> contents;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = After(track, e)) {
    nodes.push_back(e);
    contents.push_back({e->EventType, e->ByteB, e->ByteC, e->TimeStamp, e->Dur, e->ScoreBits});
  }
  std::stable_sort(contents.begin(), contents.end(),
                   [](const TContent& a, const TContent& b) { return a.TimeStamp < b.TimeStamp; });
  for (size_t i = 0; i < nodes.size(); ++i) {
    EvPntr e = nodes[i];
    const TContent& c = contents[i];
    e->EventType = c.EventType;
    e->ByteB = c.ByteB;
    e->ByteC = c.ByteC;
    e->TimeStamp = c.TimeStamp;
    e->Dur = c.Dur;
    e->ScoreBits = c.ScoreBits;
    // Every event is checked, since any of them may now end later than the song did.
    ExtendSongEndToEvent(track, e);
  }
}

// The song end grows here but never shrinks. A note-on at 960 with Dur 60 ends at 1020 and sets
// EndTick to 1021, while other events count by their time alone. LastUsedTrack is raised only when
// the end moves.
void ExtendSongEndToEvent(int track, const EvRec* e) {
  if (!e) return;
  const int32_t end = e->TimeStamp + (IsNoteOn(e) ? e->Dur : 0);
  if (end > Song.TimeVars->EndTick) {
    Song.TimeVars->EndTick = end + 1;
    if (Song.TrackVars->LastUsedTrack < track) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(track);
  }
}

int32_t CountNoteOnsInRange(int track) { return CountInRange(track, IsNoteOn); }

// Pitch class 6, the inferred beats, is left out here, although IsClickEvent accepts it.
int32_t CountClickNotesInRange(int track) {
  return CountInRange(track, [](const EvRec* e) {
    return IsNoteOn(e) && (PitchClass(e) == 0 || PitchClass(e) == 4 || PitchClass(e) == 7);
  });
}

}  // namespace vx
