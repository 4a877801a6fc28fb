// The Mixer's "Ins." and "Del.": a snapshot of the table goes into every
// track with events at the current tick (never twice at one tick), and the
// four mixer controllers leave the selected and current tracks only, after
// the undo level was granted.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "mixer/mixer_events.h"
#include "mixer/mixer_output.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

using Ev = std::array<int, 4>;  // tick, status, data 1, data 2

class MixerEventsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetEventLists();
    InitMixerTable();
    ResetMixerTableDefaults();
    for (int t = 1; t <= 48; ++t) {
      Song.TrackVars->TrackType[t] = 1;
      Song.TrackVars->Selected[t] = false;
      Song.TrackVars->Channel[t] = 0;
    }
    Song.TrackVars->CurrentTrack = 1;
    MixerEventHooks = {};
  }
  void TearDown() override {
    MixerEventHooks = {};
    ResetEventLists();
    EngineTest::TearDown();
  }
  static void Put(int track, const std::vector<Ev>& events) {
    for (const Ev& e : events)
      ASSERT_NE(InsertEvent(track, static_cast<uint8_t>(e[1]), static_cast<uint8_t>(e[2]), static_cast<uint8_t>(e[3]),
                            e[0], 0, false),
                nullptr);
  }
  static std::vector<Ev> Events(int track) {
    std::vector<Ev> out;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      out.push_back({e->TimeStamp, e->EventType, e->ByteB, e->ByteC});
    return out;
  }
};

TEST_F(MixerEventsTest, SnapshotPutsTheFourValuesIntoEveryTrackWithEventsOnce) {
  Put(2, {{0, 0x92, 60, 100}});           // channel 3 from its events
  Put(5, {{0, 0x90, 62, 90}});            // a fixed channel 10 wins
  Song.TrackVars->Channel[5] = 10;
  Put(7, {{0, 126, 0, 0}});               // an audio track: channel 0
  Song.TrackVars->TrackType[7] = 2;
  Song.MixerTable.Volume[2] = 90;
  Song.MixerTable.Pan[2] = 20;
  Song.MixerTable.ReverbOrAux1Send[2] = 55;
  Song.MixerTable.ChorusOrAux2Send[2] = 12;
  Song.TimeVars->CurrentTick = 480;
  // Track 2 already has a pan at this tick: it keeps it and gets no second one.
  Put(2, {{480, 0xB2, 10, 1}});
  const int32_t before = TotalEventCount;

  EXPECT_EQ(InsertMixerSnapshot(), 3 + 4 + 4);
  EXPECT_EQ(TotalEventCount, before + 11);
  // Events at one tick keep no particular order: compare them sorted.
  auto sorted = [](std::vector<Ev> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(Events(2)), (std::vector<Ev>{{0, 0x92, 60, 100}, {480, 0xB2, 7, 90}, {480, 0xB2, 10, 1},
                                                {480, 0xB2, 91, 55}, {480, 0xB2, 93, 12}}));
  EXPECT_EQ(sorted(Events(5)), (std::vector<Ev>{{0, 0x90, 62, 90}, {480, 0xB9, 7, 100}, {480, 0xB9, 10, 64},
                                                {480, 0xB9, 91, 40}, {480, 0xB9, 93, 0}}));
  for (const Ev& e : Events(7)) {
    if (e[1] != 126) EXPECT_EQ(e[1], 0xB0);
  }
  EXPECT_TRUE(Events(1).empty()) << "an empty track gets nothing";
  EXPECT_TRUE(Song.SongModified);
  // A second snapshot at the same tick adds nothing.
  EXPECT_EQ(InsertMixerSnapshot(), 0);
  EXPECT_EQ(FindControllerEventAtTick(2, 0xB0, 93, 480)->ByteC, 12);
  EXPECT_EQ(FindControllerEventAtTick(2, 0xB0, 93, 479), nullptr);
  EXPECT_EQ(FindControllerEventAtTick(2, 0xB0, 1, 480), nullptr);
}

TEST_F(MixerEventsTest, DeleteTakesTheFourControllersFromSelectedAndCurrentTracksOnly) {
  const std::vector<Ev> mixed = {{0, 0xB0, 7, 100}, {1, 0xB0, 10, 64},  {2, 0x90, 60, 90}, {10, 0xB0, 1, 5},
                                 {20, 0xB0, 91, 40}, {30, 0xB0, 11, 80}, {40, 0xB0, 93, 0}};
  for (int t : {1, 2, 3}) Put(t, mixed);
  Put(4, {{0, 0xB0, 7, 100}, {5, 0xB0, 10, 64}});  // only mixer events: emptied
  Song.TrackVars->CurrentTrack = 1;
  Song.TrackVars->Selected[3] = true;
  Song.TrackVars->Selected[4] = true;
  const int32_t total = TotalEventCount;

  // A refused undo level changes nothing.
  MixerEventHooks.TakeDeleteUndo = [] { return false; };
  EXPECT_EQ(DeleteMixerEvents(), -1);
  EXPECT_EQ(TotalEventCount, total);
  EXPECT_EQ(Events(1), mixed);

  static int undoCalls = 0;
  undoCalls = 0;
  MixerEventHooks.TakeDeleteUndo = [] { return ++undoCalls > 0; };
  EXPECT_EQ(DeleteMixerEvents(), 4 + 4 + 2);
  EXPECT_EQ(undoCalls, 1);
  const std::vector<Ev> kept = {{2, 0x90, 60, 90}, {10, 0xB0, 1, 5}, {30, 0xB0, 11, 80}};
  EXPECT_EQ(Events(1), kept) << "the current track";
  EXPECT_EQ(Events(3), kept) << "a selected track";
  EXPECT_EQ(Events(2), mixed) << "neither selected nor current";
  EXPECT_EQ(Song.TrackEventHeads[4], nullptr);
  EXPECT_EQ(Song.TrackEventTails[4], nullptr);
  EXPECT_EQ(Song.TrackVars->EventCount[4], 0);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 3);
  EXPECT_EQ(TotalEventCount, total - 10);
  EXPECT_EQ(Song.TrackEventTails[1]->ByteB, 11);
  EXPECT_TRUE(Song.SongModified);
}

}  // namespace
}  // namespace vx::test
