// Soft-synth MIDI per audio block: messages with their times, the pending
// note-off pool (order, blocks, a full pool that loses nothing) and the
// messages that never reach a soft synth.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "settings/master_tuning.h"
#include "settings/soft_synth_schedule.h"
#include "tests/settings/settings_test_support.h"

namespace vx::test {
namespace {

struct TSent {
  int Port;
  int32_t Ms;
  uint32_t Msg;
};
std::vector<TSent>& Sent() {
  static std::vector<TSent> s;
  return s;
}

class SoftSynthScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.SetUp();
    for (int t = 1; t <= kTrackSlotCount; ++t) TrackEventHeads[t] = TrackEventTails[t] = nullptr;
    saved = SoftSynthScheduleHooks;
    savedLoaded = IsSoftSynthPortLoaded;
    // One sample is one tick, one tick is one millisecond.
    SoftSynthScheduleHooks.SampleToTick = [](int64_t s) { return static_cast<int32_t>(s); };
    SoftSynthScheduleHooks.TickToMs = [](int32_t t) { return t; };
    SoftSynthScheduleHooks.SendToSoftSynth = [](int port, int32_t ms, uint32_t msg) -> uint32_t {
      Sent().push_back({port, ms, msg});
      return 0;
    };
    IsSoftSynthPortLoaded = [](uint8_t port) { return port == 17; };
    Sent().clear();
    ClearPendingSynthEvents();
    TrackVars->TrackType[1] = TrackVars->TrackType[2] = 1;
    TrackVars->PlayState[1] = TrackVars->PlayState[2] = 2;
    TrackVars->Port[1] = TrackVars->Port[2] = 17;
    TrackVars->LastUsedTrack = 2;
  }
  void TearDown() override {
    for (int t = 1; t <= 2; ++t) FreeTrackEvents(t);
    SoftSynthScheduleHooks = saved;
    IsSoftSynthPortLoaded = savedLoaded;
    env.TearDown();
  }
  void Note(int track, int32_t tick, uint8_t note, uint16_t dur) {
    ASSERT_NE(InsertEvent(track, 0x90, note, 100, tick, dur, false), nullptr);
    ++TrackVars->EventCount[track];
  }
  TSettingsEnvironment env;
  TSoftSynthScheduleHooks saved;
  bool (*savedLoaded)(uint8_t) = nullptr;
};

TEST_F(SoftSynthScheduleTest, NoteOffsComeInTheirBlockInStartOrder) {
  Note(1, 10, 60, 300);  // ends at 310, three blocks later
  Note(2, 20, 62, 290);  // ends at 310 too, after the first
  ScheduleSynthMidiForBlock(0, 99, -1);
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[0].Ms, 10);
  EXPECT_EQ(Sent()[1].Msg, 0x643E90u);
  ScheduleSynthMidiForBlock(100, 199, -1);
  ScheduleSynthMidiForBlock(200, 299, -1);
  EXPECT_EQ(Sent().size(), 2u);
  ScheduleSynthMidiForBlock(300, 399, -1);
  ASSERT_EQ(Sent().size(), 4u);
  EXPECT_EQ(Sent()[2].Msg, 0x003C90u);
  EXPECT_EQ(Sent()[2].Ms, 310);
  EXPECT_EQ(Sent()[3].Msg, 0x003E90u);
  EXPECT_EQ(PendingCount(), 0);
}

// 130 overlapping notes: the pool holds 120; the earliest pending note-off
// goes out at once instead of being lost.
TEST_F(SoftSynthScheduleTest, FullPoolLosesNoNoteOff) {
  for (int i = 0; i < 130; ++i) Note(1, i, static_cast<uint8_t>(i % 128), 1000);
  ScheduleSynthMidiForBlock(0, 199, -1);
  EXPECT_EQ(PendingCount(), kPendingPoolSize);
  ScheduleSynthMidiForBlock(200, 1999, -1);
  int ons = 0, offs = 0;
  for (const TSent& s : Sent()) ((s.Msg >> 16) ? ons : offs)++;
  EXPECT_EQ(ons, 130);
  EXPECT_EQ(offs, 130);
  EXPECT_EQ(PendingCount(), 0);
}

TEST_F(SoftSynthScheduleTest, OnlyChannelMessagesOfPlayingTracksReachTheSynth) {
  ASSERT_NE(InsertEvent(1, 0xD0, 50, 0, 5, 0, false), nullptr);   // channel pressure
  ASSERT_NE(InsertEvent(1, 0xB0, 85, 10, 6, 0, false), nullptr);  // controller 85
  ASSERT_NE(InsertEvent(1, 0xB0, 7, 90, 7, 0, false), nullptr);   // volume
  TrackVars->EventCount[1] = 3;
  Note(2, 8, 64, 10);
  TrackVars->Solo[1] = true;  // track 2 is not heard
  ScheduleSynthMidiForBlock(0, 99, -1);
  TrackVars->Solo[1] = false;
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].Msg, 0x5A07B0u);
}

// A track with LoopCount 2 plays its bars three times: each later pass and
// its note-offs come one loop length (whole bars) later; a block that starts
// inside a later pass picks the pass up there.
TEST_F(SoftSynthScheduleTest, LoopingTrackPlaysItsBarsOncePerPassShiftedByTheLoopLength) {
  ASSERT_TRUE(InitMeterMap());  // 4/4 from tick 0
  TempoVars->PPQ = 100;         // a bar is 400 ticks
  Note(1, 10, 60, 50);
  Note(1, 250, 62, 20);
  TrackVars->LoopCount[1] = 2;
  for (int64_t b = 0; b < 1600; b += 300) ScheduleSynthMidiForBlock(b, b + 299, -1);
  std::vector<std::pair<int32_t, uint32_t>> got;
  for (const TSent& m : Sent()) got.push_back({m.Ms, m.Msg});
  const std::vector<std::pair<int32_t, uint32_t>> want = {
      {10, 0x643C90u},  {60, 0x003C90u},  {250, 0x643E90u},  {270, 0x003E90u},  // the first pass
      {410, 0x643C90u}, {460, 0x003C90u}, {650, 0x643E90u},  {670, 0x003E90u},  // one bar later
      {810, 0x643C90u}, {860, 0x003C90u}, {1050, 0x643E90u}, {1070, 0x003E90u},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(PendingCount(), 0);

  // Starting inside the second pass (a play start at 600).
  Sent().clear();
  ClearPendingSynthEvents();
  ScheduleSynthMidiForBlock(600, 899, -1);
  got.clear();
  for (const TSent& m : Sent()) got.push_back({m.Ms, m.Msg});
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, uint32_t>>{
                     {650, 0x643E90u}, {670, 0x003E90u}, {810, 0x643C90u}, {860, 0x003C90u}}));
  // Past the last pass nothing sounds.
  Sent().clear();
  ClearPendingSynthEvents();
  ScheduleSynthMidiForBlock(1200, 2000, -1);
  EXPECT_TRUE(Sent().empty());
  TrackVars->LoopCount[1] = 0;
}

// The synths are done at a tick only once it has reached the song end and
// the last pass of every looping track, and no note-off waits in the pool.
TEST_F(SoftSynthScheduleTest, SongIsDoneAtItsEndLoopsAndEmptyPoolOnly) {
  ASSERT_TRUE(InitMeterMap());  // 4/4 from tick 0
  TempoVars->PPQ = 100;         // a bar is 400 ticks
  Note(1, 10, 60, 500);         // its note-off at 510
  UpdateSongEnd();
  ASSERT_EQ(TimeVars->EndTick, 10);
  ScheduleSynthMidiForBlock(0, 99, -1);
  ASSERT_EQ(PendingCount(), 1);
  EXPECT_FALSE(SoftSynthSongDone(5));    // before the end
  EXPECT_FALSE(SoftSynthSongDone(200));  // the note-off still waits
  ScheduleSynthMidiForBlock(100, 599, -1);
  ASSERT_EQ(PendingCount(), 0);
  EXPECT_TRUE(SoftSynthSongDone(10));
  if (Switches) {  // recording keeps the synths playing past the end
    Switches->Recording = true;
    EXPECT_FALSE(SoftSynthSongDone(10));
    Switches->Recording = false;
  }
  EXPECT_EQ(GetLongestLoopedTrackLength(), 0);
  // Played twice more, the track's one bar ends at 1,200.
  TrackVars->LoopCount[1] = 2;
  EXPECT_EQ(GetLongestLoopedTrackLength(), 1200);
  EXPECT_FALSE(SoftSynthSongDone(1199));
  EXPECT_TRUE(SoftSynthSongDone(1200));
  TrackVars->LoopCount[1] = 0;
}

}  // namespace
}  // namespace vx::test
