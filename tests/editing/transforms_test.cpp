// The range transforms' workers on songs built in memory: the arithmetic of
// each Part's cases, which events move and which stay, and the lists' order
// and counts afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/time_rounding.h"
#include "editing/channel_transforms.h"
#include "editing/length_fill_overlap.h"
#include "editing/note_transforms.h"
#include "editing/quantize.h"
#include "editing/range_walk.h"
#include "editing/transform_options.h"
#include "song/mixer_table.h"
#include "song/tempo_map.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

// The last tick a song can hold, 2^24 - 1. Used as Thru it means the whole song, and it is also
// the limit where moved events stop.
constexpr int32_t kEnd = 16777215;

// Fixture for the transforms. The options, the tick resolution and the random seed source are
// globals, so they are set to known values before each test, and the expected ticks below all
// assume 480 ticks per quarter unless a call passes its own value.
class TransformsTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;
    ResetTransformOptions();
    RandomizeSeedSource = nullptr;
  }
  void TearDown() override {
    // A test may have installed its own seed source, which must not carry over into whatever runs
    // next.
    RandomizeSeedSource = nullptr;
    EditingTest::TearDown();
  }
  // The channel is zero-based here, so ch 9 gives status 0x99, while the track settings and the
  // rechannel calls count channels from 1.
  static EvPntr Note(int slot, int32_t tick, uint8_t note, uint8_t vel = 100, uint16_t dur = 10, uint8_t ch = 0) {
    return Add(slot, tick, static_cast<uint8_t>(0x90 | ch), note, vel, dur);
  }
  // The slot is well formed: times ordered, count and tail right.
  static void ExpectWellFormed(int slot) {
    int32_t n = 0;
    EvPntr last = nullptr;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e->next) {
      if (last) {
        EXPECT_LE(last->TimeStamp, e->TimeStamp) << "slot " << slot;
      }
      last = e;
      ++n;
    }
    EXPECT_EQ(last, Song.TrackEventTails[slot]);
    EXPECT_EQ(n, Song.TrackVars->EventCount[slot]);
  }
  static std::vector<int32_t> Times(int slot) {
    std::vector<int32_t> out;
    for (const auto& e : Slot(slot)) out.push_back(std::get<0>(e));
    return out;
  }
};

TEST_F(TransformsTest, DetachedEventsOutOfOrderAreSortedBeforeTheMerge) {
  for (int i = 0; i < 5; ++i) Note(1, 10 * i, static_cast<uint8_t>(60 + i));
  Add(1, 25, 0xB0, 7, 1, 0);
  // The notes at 0, 10, 20, 30, 40 are mirrored to 100, 90, 80, 70, 60, so they leave the track in
  // falling time order. The controller at 25 is kept and has to end up in front of all of them.
  const int32_t n = WalkTrackRange(1, 0, kEnd, [](EvPntr e) {
    if (!IsNoteOnEvent(e)) return TWalkAction::Keep;
    e->TimeStamp = 100 - e->TimeStamp;
    return TWalkAction::Detach;
  });
  EXPECT_EQ(n, 5);
  MergeDetachedIntoTrack(1, n);
  EXPECT_EQ(Times(1), (std::vector<int32_t>{25, 60, 70, 80, 90, 100}));
  // Note 64 came last, at tick 40, and is now the earliest of the moved notes at tick 60.
  EXPECT_EQ(std::get<2>(Slot(1)[1]), 64);
  ExpectWellFormed(1);
}

// ------------------------------------------------------------- Quantize

TEST_F(TransformsTest, QuantizeArithmetic_TimesAndDurations) {
  struct Case {
    int32_t t;
    uint16_t grid;
    int pct;
    int32_t want;
  } times[] = {{59, 120, 100, 0}, {60, 120, 100, 0}, {180, 120, 100, 240}, {100, 120, 50, 110},
               {30, 120, 50, 15},  {kEnd, 60000, 100, kEnd}, {0, 120, 100, 0}};
  // Halves round to the even multiple: 60 of 120 goes to 0, but 180 is 1.5 grids and goes to 240.
  // A percentage covers part of the way, so 100 at 50 percent goes halfway to 120, giving 110.
  // With a grid of 60000 the nearest multiple of the last tick is 16,800,000, which is cut back to
  // the last tick.
  for (const Case& c : times) EXPECT_EQ(QuantizedTime(c.t, c.grid, c.pct), c.want) << c.t;
  struct DurCase {
    uint16_t d, grid;
    int pct;
    uint16_t want;
  } durs[] = {{50, 120, 100, 119}, {250, 120, 100, 239}, {65000, 40000, 100, 65535}, {65535, 1920, 100, 65279}};
  // A duration becomes a multiple of the grid less one tick, and at least one grid less one: 50 on
  // 120 rounds to 0, is raised to 120 and ends as 119. Two grids of 40000 exceed 16 bits and are
  // held at 65535.
  for (const DurCase& c : durs) EXPECT_EQ(QuantizedDuration(c.d, c.grid, c.pct), c.want) << c.d;
  // Every tick near each grid's half-way points rounds as the division in
  // doubles with halves to even does, up to the last tick.
  for (uint16_t grid : {1, 2, 3, 7, 10, 40, 120, 320, 1920, 40000, 65535}) {
    auto check = [&](int32_t t) {
      const int64_t target = RoundHalfEven(static_cast<double>(t) / grid) * grid;
      const int32_t want = static_cast<int32_t>(std::min<int64_t>(target, kEnd));
      // ASSERT leaves only this lambda, so the loops go on after a failure and report further
      // ticks.
      ASSERT_EQ(QuantizedTime(t, grid, 100), want) << t << " on " << grid;
    };
    // The first 200 multiples are all tried, after that every 997th, which keeps the run short
    // while still reaching the end of the range.
    for (int64_t m = 0; m * grid <= kEnd + grid; m += m < 200 ? 1 : 997)
      for (int32_t d = -2; d <= 2; ++d) {
        // Two ticks either side of the half-way point cover the exact tie and both directions of
        // rounding, for odd and even grids alike.
        const int64_t t = m * grid + grid / 2 + d;
        if (t >= 0 && t <= kEnd) check(static_cast<int32_t>(t));
      }
    // The last three grids before the final tick are where rounding up can pass the end and the
    // limit has to act.
    for (int32_t t = kEnd - 3 * grid; t <= kEnd; t += std::max(1, grid / 5))
      if (t >= 0) check(t);
    for (uint32_t d = 0; d <= 65535; d += d < 4096 ? 1 : 61) {
      int64_t q = RoundHalfEven(static_cast<double>(d) / grid) * grid;
      // A duration that rounds to nothing gets one whole grid, as otherwise the minus one below
      // would go negative.
      if (q == 0) q = grid;
      ASSERT_EQ(QuantizedDuration(static_cast<uint16_t>(d), grid, 100), std::clamp<int64_t>(q - 1, 0, 65535))
          << d << " on " << grid;
    }
  }
  // The grid list at 480 and 120 ticks per quarter.
  const uint16_t at480[] = {1920, 960, 480, 320, 240, 160, 120, 80, 60, 40};
  for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(QuantizeGridTicks(i, 480), at480[i]) << i;
  // The grid scales with the resolution: 40 ticks at 480 per quarter are 10 at 120. An index past
  // the ten entries gives 0 and not a neighbouring value.
  EXPECT_EQ(QuantizeGridTicks(9, 120), 10);
  EXPECT_EQ(QuantizeGridTicks(10, 480), 0);
  EXPECT_EQ(QuantizeGridTicks(65535, 480), 0);
}

TEST_F(TransformsTest, QuantizeMovesOnlyNotesInRangeAndKeepsTheListOrdered) {
  Note(1, 59, 60);
  Add(1, 70, 0xB0, 7, 100, 0);   // a controller in the range stays at 70
  Note(1, 180, 62);
  Add(1, 200, 0xE0, 0, 64, 0);   // pitch bend stays
  Note(1, 1000, 64);             // after Thru: untouched
  // The note at 180 rounds up to 240 and so passes the pitch bend at 200, which means the list
  // must be relinked and not just edited in place.
  QuantizeEvents(0, 500, 120, 100, true, false, false, false);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{0, 0x90, 60, 100, 10},
                                             {70, 0xB0, 7, 100, 0},
                                             {200, 0xE0, 0, 64, 0},
                                             {240, 0x90, 62, 100, 10},
                                             {1000, 0x90, 64, 100, 10}}));
  ExpectWellFormed(1);
  EXPECT_TRUE(Song.SongModified);
}

TEST_F(TransformsTest, QuantizeWholeTrackRebuildsTheListAndSkipsTracksOutsideTheRange) {
  Note(1, 10, 60);
  Note(1, 130, 61);
  Note(1, 250, 62);
  Note(2, 10, 70);  // track 2: all before From
  Song.TrackVars->Selected[2] = true;
  Note(3, 900, 71);  // track 3: first event after Thru
  Song.TrackVars->Selected[3] = true;
  // Start times and durations are both switched on here. The note at 10 lies before From and keeps
  // its time, while 130 goes to 120 and its duration of 10 grows to 119.
  QuantizeEvents(100, 800, 120, 100, true, true, false, false);
  EXPECT_EQ(Times(1), (std::vector<int32_t>{10, 120, 240}));
  EXPECT_EQ(std::get<4>(Slot(1)[1]), 119);
  EXPECT_EQ(Slot(2), (std::vector<test::Ev>{{10, 0x90, 70, 100, 10}}));
  EXPECT_EQ(Slot(3), (std::vector<test::Ev>{{900, 0x90, 71, 100, 10}}));
  // With the range now open at both ends the first note moves as well, from 10 to 0, and no event
  // may be lost on any of the three tracks.
  QuantizeEvents(0, kEnd, 120, 100, true, false, false, false);
  EXPECT_EQ(Times(1), (std::vector<int32_t>{0, 120, 240}));
  ExpectWellFormed(1);
  EXPECT_EQ(TotalEventCount, 5);
}

TEST_F(TransformsTest, QuantizeWithBothSwitchesOffOrTheFilterLeavesOtherNotes) {
  Note(1, 59, 60);
  Note(1, 70, 72);
  // With neither times nor durations to change, the call must also leave the modified flag alone.
  QuantizeEvents(0, kEnd, 120, 100, false, false, false, false);
  EXPECT_EQ(Times(1), (std::vector<int32_t>{59, 70}));
  EXPECT_FALSE(Song.SongModified);
  // Only notes 70..80 pass the filter.
  FilterVars.DataFilter->NoteMin = 70;
  FilterVars.DataFilter->NoteMax = 80;
  // Note 60 fails the filter and stays at 59, while note 72 at tick 70 is nearer to 120 than to 0
  // and moves.
  QuantizeEvents(0, kEnd, 120, 100, true, false, true, false);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{59, 0x90, 60, 100, 10}, {120, 0x90, 72, 100, 10}}));
}

// ---------------------------------------------------- Pitch and velocity

TEST_F(TransformsTest, TransposeLimitsVelocityScalingAndDynamics) {
  struct {
    uint8_t n;
    int v;
    uint8_t want;
  } tr[] = {{120, 12, 120}, {100, 30, 124}, {5, -12, 5}, {30, -40, 6}, {60, 3, 63}, {0, -1, 0}, {127, 127, 127}};
  // A note pushed out of 0 to 127 moves by whole octaves only, as far as they fit: 100 + 30 is too
  // high, so two octaves give 124, and 30 - 40 becomes 30 - 24 = 6.
  for (const auto& c : tr) EXPECT_EQ(TransposedNote(c.n, c.v), c.want) << int(c.n) << " " << c.v;
  // Half values round to even here too: 0.5 becomes 0 and 1.5 becomes 2.
  EXPECT_EQ(ScaledVelocity(1, 50), 0);
  EXPECT_EQ(ScaledVelocity(3, 50), 2);
  EXPECT_EQ(ScaledVelocity(100, 200), 127);
  EXPECT_EQ(DynamicsVelocity(90, 0, 80), 80);
  // Dynamics scales the distance from the average: 90 is 10 above 80, and half of that gives 85.
  // At 200 percent, 120 would reach 160 and 10 would reach -60, so both ends are limited.
  EXPECT_EQ(DynamicsVelocity(90, 50, 80), 85);
  EXPECT_EQ(DynamicsVelocity(120, 200, 80), 127);
  EXPECT_EQ(DynamicsVelocity(10, 200, 80), 0);
}

TEST_F(TransformsTest, TransposeAndVelocityWorkersTouchOnlyNoteOns) {
  Note(1, 0, 60, 100);
  Add(1, 10, 0x80, 60, 0, 0);    // note-off: not transposed
  Add(1, 20, 0xA0, 60, 50, 0);   // key aftertouch: not transposed
  Note(1, 30, 64, 40);
  // Two workers run one after the other, so the note events show both changes (60 to 63, 100 to
  // 50) and the two other events must come through both untouched.
  TransposeEvents(3, 0, kEnd, false);
  ChangeVelocities(50, 0, kEnd, false, false);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{0, 0x90, 63, 50, 10},
                                             {10, 0x80, 60, 0, 0},
                                             {20, 0xA0, 60, 50, 0},
                                             {30, 0x90, 67, 20, 10}}));
}

TEST_F(TransformsTest, NormalizeRaisesEachTrackByItsOwnLoudestNote) {
  Note(1, 0, 60, 100);
  Note(1, 10, 61, 50);
  Note(2, 0, 60, 127);
  Note(2, 10, 61, 20);
  Song.TrackVars->Selected[2] = true;
  // Normalizing adds the same amount to all notes of a track: the loudest, 100, needs 27 to reach
  // 127, so 50 becomes 77. Track 2 already has a 127 and gets nothing. The 120 plays no part in
  // these results.
  ChangeVelocities(120, 0, kEnd, true, false);
  EXPECT_EQ(std::get<3>(Slot(1)[0]), 127);
  EXPECT_EQ(std::get<3>(Slot(1)[1]), 77);
  EXPECT_EQ(std::get<3>(Slot(2)[1]), 20);
  // At 0 percent each note takes the average of its own track, which must come from the normalized
  // velocities.
  ApplyVelocityDynamics(0, 0, kEnd, false);
  EXPECT_EQ(std::get<3>(Slot(1)[0]), 102);  // Round((127 + 77) / 2)
  EXPECT_EQ(std::get<3>(Slot(2)[0]), 74);   // Round(73.5) = 74
}

TEST_F(TransformsTest, RandomizeBoundsAndOrder) {
  // A fixed seed makes each run repeatable. The checks below are still bounds and not exact
  // values, so they do not depend on the generator's sequence.
  RandomizeSeedSource = [] { return 12345u; };
  // A zero offset switches time off.
  Note(1, 1000, 60);
  RandomizeEvents(0, kEnd, 0, 5, 0, 0, false, true);
  EXPECT_EQ(Times(1), (std::vector<int32_t>{1000}));
  for (int i = 1; i < 50; ++i) Note(1, 1000 + 10 * i, 60);
  Note(2, 100, 60, 100, 60000);
  Song.TrackVars->Selected[2] = true;
  // An offset of 3 may move a note by up to 12 ticks. The notes are only 10 ticks apart, so
  // neighbours can change places and the list has to be put in order again.
  RandomizeEvents(0, kEnd, -3, 3, 0, 100, false, true);
  const auto times = Times(1);
  for (size_t i = 0; i < times.size(); ++i) {
    // The bound by index holds even after sorting, because every note has the same tolerance
    // around evenly rising start times.
    EXPECT_GE(times[i], 1000 + 10 * int(i) - 12);
    EXPECT_LE(times[i], 1000 + 10 * int(i) + 12);
  }
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  ExpectWellFormed(1);
  EXPECT_LE(std::get<4>(Slot(2)[0]), 65535);
  // Velocities within their percentage of the old value.
  RandomizeEvents(0, kEnd, 0, 0, 10, 0, false, true);
  for (const auto& e : Slot(1)) {
    EXPECT_GE(std::get<3>(e), 90);
    EXPECT_LE(std::get<3>(e), 110);
  }
}

TEST_F(TransformsTest, RandomizeInMillisecondsUsesTheTempoAtTheNote) {
  RandomizeSeedSource = [] { return 7u; };
  ASSERT_TRUE(InsertTempo(0, false, 120.0));  // 480 ticks per quarter at 120: ~1 tick per ms
  for (int i = 0; i < 20; ++i) Note(1, 5000 + 100 * i, 60);
  // The last argument now selects milliseconds. At 120 a quarter lasts 500 ms, so 10 ms are 9.6
  // ticks and no note may move further than 10.
  RandomizeEvents(0, kEnd, -10, 10, 0, 0, false, false);
  const auto times = Times(1);
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_GE(times[i], 5000 + 100 * int(i) - 10);
    EXPECT_LE(times[i], 5000 + 100 * int(i) + 10);
  }
}

TEST_F(TransformsTest, DrumRemapsSkipNoteZeroAndPatch255) {
  // The mirrored tables change every number, so a value that stays the same proves it was skipped:
  // note 0 would otherwise become 127, whereas 36 goes to 91 and patch 5 to 122.
  for (int i = 0; i < 128; ++i) NoteTransformsVars.DrumNoteRemap[i] = NoteTransformsVars.DrumPatchRemap[i] = static_cast<uint8_t>(127 - i);
  Note(1, 0, 0);
  Note(1, 10, 36);
  Add(1, 20, 0xC0, 5, 0, 0);
  Song.TrackVars->Patch[1] = -1;
  RemapTrackDrumNotes(1);
  RemapTrackPatches(1);
  EXPECT_EQ(std::get<2>(Slot(1)[0]), 0);
  EXPECT_EQ(std::get<2>(Slot(1)[1]), 91);
  EXPECT_EQ(std::get<2>(Slot(1)[2]), 122);
  EXPECT_EQ(Song.TrackVars->Patch[1], -1);
}

// ----------------------------------------------------------- Channels

TEST_F(TransformsTest, RechannelMapping) {
  struct {
    int c, ol, oh, nl, nh, want;
  } cases[] = {{1, 1, 16, 2, 2, 2}, {16, 1, 16, 2, 2, 2}, {3, 3, 8, 11, 16, 11}, {8, 3, 8, 11, 16, 16},
               {2, 1, 16, 1, 8, 1},  {4, 1, 16, 1, 8, 2},  {5, 5, 5, 9, 12, 9}};
  // The position in the old range is scaled to the new one and rounded down: channel 4 of 1 to 16
  // has offset 3, which is 1.5 in a range of 8, so it becomes 1 + 1 = 2. A single new channel
  // takes them all.
  for (const auto& c : cases) EXPECT_EQ(RechannelTarget(c.c, c.ol, c.oh, c.nl, c.nh), c.want) << c.c;
  Note(1, 0, 60, 100, 10, 0);
  Add(1, 5, 0xB3, 7, 100, 0);
  Add(1, 6, kTextEventType, 0, 0, 0);
  Note(1, 7, 60, 100, 10, 9);
  // The channel is the low four bits of the status byte, so only these may change. The text event
  // carries no channel and must keep its type.
  RechannelEvents(1, 16, 2, 2, 0, kEnd, false);
  const auto s = Slot(1);
  EXPECT_EQ(std::get<1>(s[0]), 0x91);
  EXPECT_EQ(std::get<1>(s[1]), 0xB1);
  EXPECT_EQ(std::get<1>(s[2]), kTextEventType);
  EXPECT_EQ(std::get<1>(s[3]), 0x91);
}

TEST_F(TransformsTest, RechannelAllTracksUsesEachForcedChannel) {
  Note(1, 0, 60, 100, 10, 4);
  Note(2, 0, 60, 100, 10, 4);
  Song.TrackVars->Channel[1] = 10;
  Song.TrackVars->Channel[2] = 0;  // as recorded
  // Track 1 is forced to channel 10, written as 0x99. A setting of 0 forces nothing, so track 2
  // keeps 0x94.
  RechannelAllTrackEvents();
  EXPECT_EQ(std::get<1>(Slot(1)[0]), 0x99);
  EXPECT_EQ(std::get<1>(Slot(2)[0]), 0x94);
}

TEST_F(TransformsTest, ExtractWithoutTableSendsChannelNToTrackN) {
  for (int c = 0; c < 16; ++c) Note(1, 10 * c, 60, 100, 10, static_cast<uint8_t>(c));
  Add(1, 5, kTextEventType, 0, 0, 0);
  // The last argument leaves the table unused, so each channel goes to the track of its own
  // number, and the new tracks take that channel as their setting.
  ExtractChannelsToTracks(0, kEnd, false, TransformOpts.ExtractChannelTable, false);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);  // channel 1 and the text stay
  for (int t = 2; t <= 16; ++t) {
    ASSERT_EQ(Song.TrackVars->EventCount[t], 1) << t;
    EXPECT_EQ(std::get<1>(Slot(t)[0]), 0x90 + t - 1);
    EXPECT_EQ(Song.TrackVars->Channel[t], t);
    EXPECT_EQ(Song.TrackVars->PlayState[t], 2);
    ExpectWellFormed(t);
  }
  EXPECT_EQ(Song.TrackVars->Channel[1], 1);
  // Sixteen notes and one text event went in, and extraction moves events without copying or
  // dropping them.
  EXPECT_EQ(TotalEventCount, 17);
}

TEST_F(TransformsTest, ExtractMakesPassesOnlyForChannelsInUse) {
  Note(5, 0, 60, 100, 10, 2);   // channel 3
  Note(5, 10, 61, 100, 10, 8);  // channel 9
  Note(5, 20, 62, 100, 10, 2);
  Song.TrackVars->CurrentTrack = 5;
  // The source, track 5, has no events of channel 5 and ends up empty. The tracks of unused
  // channels must not be touched.
  ExtractTrackChannels(0, kEnd, 5, nullptr, false, false);
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0);
  EXPECT_EQ(Times(3), (std::vector<int32_t>{0, 20}));
  EXPECT_EQ(Times(9), (std::vector<int32_t>{10}));
  for (int t : {1, 2, 4, 6, 7, 8, 10}) EXPECT_EQ(Song.TrackVars->EventCount[t], 0) << t;
}

TEST_F(TransformsTest, ExtractThroughTheTableAndIntoAudioTracks) {
  uint8_t table[16];
  for (int i = 0; i < 16; ++i) table[i] = static_cast<uint8_t>(i + 1);
  table[4] = 30;  // channel 5 -> track 30
  Note(1, 0, 60, 100, 10, 4);
  Note(2, 0, 61, 100, 10, 4);
  Song.TrackVars->Selected[2] = true;
  Song.TrackVars->Channel[30] = 7;
  // Both source tracks hold channel 5 at tick 0, so track 30 has to take in two merges. With the
  // table in use, the destination's own channel setting of 7 is kept.
  ExtractChannelsToTracks(0, kEnd, false, table, true);
  EXPECT_EQ(Song.TrackVars->EventCount[30], 2);
  EXPECT_EQ(Song.TrackVars->Channel[30], 7);
  ExpectWellFormed(30);

  // An empty audio destination becomes MIDI; one holding audio is skipped.
  Note(1, 0, 60, 100, 10, 5);  // channel 6
  Note(1, 5, 60, 100, 10, 6);  // channel 7
  Song.TrackVars->TrackType[6] = 2;
  Song.TrackVars->TrackType[7] = 2;
  Add(7, 0, kTextEventType, 0, 0, 0);
  // Track 6 is empty and can change type to receive its note. Track 7 already holds an event, so
  // it keeps type and contents, and the note meant for it must remain in track 1 instead of being
  // lost.
  ExtractTrackChannels(0, kEnd, 1, nullptr, false, false);
  EXPECT_EQ(Song.TrackVars->TrackType[6], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[6], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[7], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);  // the channel 7 note stayed
}

TEST_F(TransformsTest, OfferOnLoadOnlyForTypeZeroWithManyChannels) {
  Note(1, 0, 60, 100, 10, 0);
  EXPECT_FALSE(TrackUsesManyChannels(1));
  Note(1, 10, 60, 100, 10, 3);
  EXPECT_TRUE(TrackUsesManyChannels(1));
  EXPECT_FALSE(OfferChannelExtractOnLoad(true, true, false));
  EXPECT_FALSE(OfferChannelExtractOnLoad(false, true, true));  // the question is answered No
  EXPECT_EQ(Song.TrackVars->EventCount[4], 0);
  // Set to 0 beforehand so that the 127 expected below can only come from the extraction.
  Song.MixerTable.ExpressionOrAux4Send[4] = 0;
  EXPECT_TRUE(OfferChannelExtractOnLoad(false, true, false));
  EXPECT_EQ(Song.TrackVars->EventCount[4], 1);
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[4], 127);
}

// ------------------------------------------------ Length, fill, overlap

TEST_F(TransformsTest, LengthScalesFromFromAndClampsDurationsAndTimes) {
  Note(1, 100, 59, 100, 241);  // before From
  Note(1, 1000 + 960, 60, 100, 241);
  Add(1, 1000 + 100, 0xB0, 7, 1, 0);
  // Times shrink around From, not around 0: 1960 is 960 past it and becomes 1480. The duration 241
  // halves to 120.5, which rounds to 120.
  ChangeLengths(1000, kEnd, true, true, false, 50.0);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{100, 0x90, 59, 100, 241},
                                             {1050, 0xB0, 7, 1, 0},
                                             {1480, 0x90, 60, 100, 120}}));
  ResetEventLists();
  Note(1, 0, 60, 100, 40000);
  Note(1, 10000000, 61);
  // Doubling takes 40000 past 16 bits and 10,000,000 past the last tick, and both stop at their
  // limits instead of wrapping.
  ChangeLengths(0, kEnd, true, true, false, 200.0);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{0, 0x90, 60, 100, 65535}, {kEnd, 0x90, 61, 100, 20}}));
  // A percentage of 0 does nothing at all.
  ChangeLengths(0, kEnd, true, true, false, 0.0);
  EXPECT_EQ(Times(1), (std::vector<int32_t>{0, kEnd}));
}

TEST_F(TransformsTest, FillArithmetic) {
  struct Case {
    int32_t from, thru, start, end;
    uint8_t status;
    std::vector<std::pair<int32_t, int32_t>> firstAndLast;
    int32_t count;
  };
  // Puts the three event kinds on one scale: pitch bend joins its two 7-bit bytes, low byte first,
  // a controller has its value in the second data byte, and channel aftertouch in the first.
  auto values = [](int slot, uint8_t status) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& e : Slot(slot)) {
      const int32_t v = status == 0xE0 ? std::get<2>(e) + 128 * std::get<3>(e)
                        : status == 0xB0 ? std::get<3>(e) : std::get<2>(e);
      out.emplace_back(std::get<0>(e), v);
    }
    return out;
  };
  ASSERT_TRUE(FillControllers(0, 999, 7, 0, 127, 0xB0, 0));
  auto v = values(1, 0xB0);
  ASSERT_EQ(v.size(), 128u);
  for (int j = 0; j < 128; ++j) {
    // With more ticks than values, each value appears once and the times are spread so that the
    // first falls on From and the last on Thru: step 1 is at 999 / 127 = 7.87, so tick 8.
    EXPECT_EQ(v[j].first, static_cast<int32_t>(std::nearbyint(j * 999.0 / 127))) << j;
    EXPECT_EQ(v[j].second, j);
  }
  EXPECT_EQ(std::get<1>(Slot(1)[0]), 0xB0);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 128);

  ResetEventLists();
  // With fewer ticks than values there is one event per tick and values are skipped instead, but 0
  // and 127 are still reached at the two ends.
  ASSERT_TRUE(FillControllers(0, 9, 7, 0, 127, 0xB0, 2));
  v = values(1, 0xB0);
  ASSERT_EQ(v.size(), 10u);
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(v[j].first, j);
    EXPECT_EQ(v[j].second, static_cast<int32_t>(std::nearbyint(j * 127.0 / 9)));
  }
  EXPECT_EQ(std::get<1>(Slot(1)[0]), 0xB2);

  ResetEventLists();
  // A range of one tick has room for one event, and it carries the end value. This case also has
  // no distance to divide by.
  ASSERT_TRUE(FillControllers(50, 50, 7, 0, 127, 0xB0, 0));
  EXPECT_EQ(values(1, 0xB0), (std::vector<std::pair<int32_t, int32_t>>{{50, 127}}));
  ResetEventLists();
  // Equal start and end values need a single event at From, not a row of identical ones.
  ASSERT_TRUE(FillControllers(50, 500, 7, 64, 64, 0xB0, 0));
  EXPECT_EQ(values(1, 0xB0), (std::vector<std::pair<int32_t, int32_t>>{{50, 64}}));
  // Pitch bend -8192..8191 arrives as 0..16,383 over 16,384 ticks.
  ResetEventLists();
  ASSERT_TRUE(FillControllers(0, 16383, 0, 0, 16383, 0xE0, 0));
  v = values(1, 0xE0);
  ASSERT_EQ(v.size(), 16384u);
  EXPECT_EQ(v.front().second, 0);
  EXPECT_EQ(v[300].second, 300);
  EXPECT_EQ(v.back().second, 16383);
  // Decreasing aftertouch, fewer values than ticks.
  ResetEventLists();
  // A falling fill from 10 to 0 has 11 values, and both ends must be exact.
  ASSERT_TRUE(FillControllers(0, 999, 0, 10, 0, 0xD0, 0));
  v = values(1, 0xD0);
  ASSERT_EQ(v.size(), 11u);
  EXPECT_EQ(v.front(), (std::pair<int32_t, int32_t>{0, 10}));
  EXPECT_EQ(v.back(), (std::pair<int32_t, int32_t>{999, 0}));
}

TEST_F(TransformsTest, FillMergesBeforeExistingEventsAndWritesControllersIntoAudioTracks) {
  Note(1, 0, 60);
  Note(1, 5, 60);
  Song.TrackVars->TrackType[2] = 2;
  Song.TrackVars->Selected[2] = true;
  Song.TrackVars->Selected[3] = true;
  ASSERT_TRUE(FillControllers(0, 9, 7, 0, 9, 0xB0, 0));
  // At tick 0 the controller goes in front of the note that was already there, so it takes effect
  // before the note sounds.
  EXPECT_EQ(std::get<1>(Slot(1)[0]), 0xB0);
  EXPECT_EQ(std::get<1>(Slot(1)[1]), 0x90);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 12);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 10);
  ExpectWellFormed(1);
  // The same fill as pitch bend is refused by track 2 because of its type, while the ordinary
  // track 3 takes both fills and reaches 20.
  ASSERT_TRUE(FillControllers(0, 9, 0, 0, 9, 0xE0, 0));
  EXPECT_EQ(Song.TrackVars->EventCount[2], 10);  // no pitch bend into an audio track
  EXPECT_EQ(Song.TrackVars->EventCount[3], 20);
}

TEST_F(TransformsTest, OverlapAndDuplicates) {
  Note(1, 0, 60, 100, 200);
  Note(1, 150, 62, 100, 50);  // D: another note number
  Note(1, 150, 60, 100, 50);
  // Restricted to equal note numbers, the first note runs until the next 60 at 150 and is cut one
  // tick short of it, to 149. Note 62 at the same tick does not count.
  auto r = EliminateNoteOverlap(true, true, 0, kEnd, false, 1, false, false);
  EXPECT_EQ(r.Fixed, 1);
  EXPECT_EQ(std::get<4>(Slot(1)[0]), 149);

  ResetEventLists();
  Note(1, 0, 60, 100, 200);
  Note(1, 150, 62, 100, 50);
  r = EliminateNoteOverlap(true, true, 0, kEnd, false, 1, false, false);
  EXPECT_EQ(r.Fixed, 0);
  EXPECT_EQ(std::get<4>(Slot(1)[0]), 200);
  // Without that restriction the 62 also ends the earlier note, so the same song now gives 149.
  r = EliminateNoteOverlap(false, true, 0, kEnd, false, 1, false, false);
  EXPECT_EQ(std::get<4>(Slot(1)[0]), 149);

  ResetEventLists();
  Note(1, 0, 60, 100, 100);
  Note(1, 0, 60, 90, 100);
  r = EliminateNoteOverlap(true, true, 0, kEnd, false, 1, false, false);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
  // Two equal notes on one tick are left alone until removal is switched on. Their velocities
  // differ, so velocity is no part of what makes a duplicate.
  r = EliminateNoteOverlap(true, true, 0, kEnd, false, 1, true, false);
  EXPECT_EQ(r.Removed, 1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
  EXPECT_EQ(TotalEventCount, 1);
  ExpectWellFormed(1);
}

TEST_F(TransformsTest, LegatoJoinsNotesWithinTheGap) {
  Note(1, 0, 60, 100, 100);
  Note(1, 300, 62, 100, 100);
  Note(1, 1000, 64, 100, 100);
  // The first note ends at 100 and the next starts at 300, a gap of 200 that is within 480, so it
  // is lengthened to 300. The last note has no successor and stays as it is.
  const auto r = MakeNotesLegato(false, false, 0, kEnd, false, 480, false, false, false);
  EXPECT_EQ(r.Fixed, 1);
  EXPECT_EQ(std::get<4>(Slot(1)[0]), 300);
  EXPECT_EQ(std::get<4>(Slot(1)[1]), 100);  // 600 ticks to the next: too far
  EXPECT_EQ(ChordNoteSeparationMS, 40);
}

TEST_F(TransformsTest, LegatoAlignsChordNotesAndKeepsTheListInTimeOrder) {
  ASSERT_TRUE(InsertTempo(0, false, 120.0));  // 40 ms and 90 ms: 38 and 86 ticks
  Note(1, 100, 60, 100, 200);
  Add(1, 110, 0xB0, 7, 90, 0);  // between the chord's notes
  Note(1, 120, 64, 100, 300);   // 20 ticks after: joins the chord at 100
  Note(1, 400, 67, 100, 100);
  // Moving the second chord note from 120 to 100 takes it past the controller at 110, so it must
  // be relinked directly behind the first note.
  MakeNotesLegato(false, false, 0, kEnd, false, 480, false, false, true);
  const auto s = Slot(1);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(std::get<0>(s[0]), 100);
  EXPECT_EQ(std::get<0>(s[1]), 100);  // the aligned note
  EXPECT_EQ(std::get<2>(s[1]), 64);
  EXPECT_EQ(std::get<0>(s[2]), 110);
  EXPECT_EQ(std::get<4>(s[0]), 300);  // the longer of the two, then legato up to 400
  ExpectWellFormed(1);
}

TEST_F(TransformsTest, FormatSpinNumber) {
  EXPECT_EQ(FormatSpinNumber(50), "50");
  EXPECT_EQ(FormatSpinNumber(33.3333333), "33.333");
  // Three decimals are kept, but the text stops at ten characters, so here only the point is left
  // of the fraction.
  EXPECT_EQ(FormatSpinNumber(123456789.5), "123456789.");
}

}  // namespace
}  // namespace vx
