#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

class EngineClock : public EngineTest {
 protected:
  // The engine's next due tick, found through the song-end test of the chase:
  // the song stops playing exactly when EndTick lies before it.
  int32_t NextEventTickAfterChase(int32_t chaseTick) {
    Song.TimeVars->EndTick = 0x7FFFFFFF;
    DLLChaseTime(chaseTick);
    int64_t lo = -1, hi = 0x7FFFFFFF;  // SongPlaying survives EndTick = hi, not lo
    while (hi - lo > 1) {
      const int32_t mid = static_cast<int32_t>(lo + (hi - lo) / 2);
      Song.Switches->SongPlaying = true;
      Song.TimeVars->EndTick = mid;
      DLLChaseTime(chaseTick);
      (Song.Switches->SongPlaying.load() ? hi : lo) = mid;
    }
    return static_cast<int32_t>(hi);
  }
};

TEST_F(EngineClock, RealTimeToTicksAtTheSegmentStartIsTheSegmentTick) {
  ASSERT_TRUE(InsertTempo(960, false, 90.0));
  ASSERT_TRUE(InsertTempo(1920, false, 150.0));
  AssignTempo(TempoHead, TempoHead, TempoTail);
  Song.TimeVars->ClockStartMs = 123456;
  for (int32_t tick : {0, 960, 1500, 1920, 5000}) {
    DLLChaseTempo(tick);
    const int64_t ms = Song.TimeVars->ClockStartMs + std::llrint(Song.TempoVars->SegmentMs);
    EXPECT_EQ(RealTimeToTicks(ms), Song.TempoVars->SegmentTick) << tick;
  }
  // 150 BPM at 120 PPQ: 300 ticks a second.
  DLLChaseTempo(5000);
  EXPECT_DOUBLE_EQ(Song.TempoVars->BPM, 150.0);
  EXPECT_DOUBLE_EQ(Song.TempoVars->TicksPerSecond, 300.0);
  EXPECT_DOUBLE_EQ(Song.TempoVars->TicksPerFrame, 10.0);
  const int64_t seg = Song.TimeVars->ClockStartMs + std::llrint(Song.TempoVars->SegmentMs);
  EXPECT_EQ(RealTimeToTicks(seg + 1000), 1920 + 300);
  // Chased back into the first segment.
  DLLChaseTempo(100);
  EXPECT_DOUBLE_EQ(Song.TempoVars->BPM, 120.0);
  EXPECT_EQ(Song.TempoVars->SegmentTick, 0);
}

TEST_F(EngineClock, CalcSongStartLandsOnTheTickWithAnySpeedFactor) {
  for (double factor : {1.0, 2.0, 0.5}) {
    Song.TimeVars->SpeedFactor = factor;
    Song.TimeVars->CurrentTick = 480;
    DLLChaseTempo(480);
    const int64_t before = timeGetTime();
    CalcSongStart(480);
    const int64_t after = timeGetTime();
    EXPECT_EQ(Song.TimeVars->ClockStartMs, Song.TimeVars->StartTimeMs);
    // The play tick scales the time since the origin, then converts it.
    auto tickAt = [&](int64_t now) {
      const int64_t scaled =
          static_cast<int64_t>(std::trunc((now - Song.TimeVars->StartTimeMs) * factor)) + Song.TimeVars->StartTimeMs;
      return RealTimeToTicks(scaled);
    };
    // 480 ticks at 120 BPM are 2,000 ms of song time.
    const int64_t songMs = std::llrint(2000 / factor);
    EXPECT_GE(Song.TimeVars->StartTimeMs + songMs, before) << factor;
    EXPECT_LE(Song.TimeVars->StartTimeMs + songMs, after) << factor;
    EXPECT_EQ(tickAt(Song.TimeVars->StartTimeMs + songMs), 480) << factor;
    // Ticks advance factor times as fast against real time.
    EXPECT_EQ(tickAt(Song.TimeVars->StartTimeMs + songMs + 1000) - 480, std::llrint(240 * factor)) << factor;
  }
  // From tick 0 the origin is simply now.
  Song.TimeVars->SpeedFactor = 1.0;
  Song.TimeVars->CurrentTick = 0;
  const int64_t before = timeGetTime();
  CalcSongStart(0);
  const int64_t after = timeGetTime();
  EXPECT_GE(Song.TimeVars->StartTimeMs, before);
  EXPECT_LE(Song.TimeVars->StartTimeMs, after);
}

struct TChaseCase {
  const char* Name;
  int32_t Tick;
  int32_t ExpectedNext;
};

TEST_F(EngineClock, ChaseFindsEachTracksNextEventThroughLoops) {
  // Track 1 loops twice more over its one bar (events at 0 and 240; 480 ticks a bar).
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {240, 0x90, 62, 100, 10}});
  Song.TrackVars->LoopCount[1] = 2;
  const TChaseCase cases[] = {
      {"before the second event", 100, 240},
      {"second pass", 700, 720},
      {"third pass, first event", 960, 960},
      {"third pass, past the last event", 1000, 1200},
  };
  for (const auto& c : cases) EXPECT_EQ(NextEventTickAfterChase(c.Tick), c.ExpectedNext) << c.Name;
  // Past every pass: nothing more to play.
  Song.Switches->SongPlaying = true;
  Song.TimeVars->EndTick = 100000;
  DLLChaseTime(1300);
  EXPECT_FALSE(Song.Switches->SongPlaying.load());

  // A second track plays its own events; the earliest of the two wins, and a
  // track that is not played (PlayState 0) takes no part.
  SetTrack(2, {{650, 0xB0, 7, 100}, {2000, 0xB0, 7, 90}});
  EXPECT_EQ(NextEventTickAfterChase(600), 650);
  Song.TrackVars->PlayState[2] = 0;
  EXPECT_EQ(NextEventTickAfterChase(600), 720);
}

TEST_F(EngineClock, LoopLengthCoversWholeBarsUnderTheirOwnMeter) {
  // 4/4 for bars 1-8 (3,840 ticks), then 3/4: a loop over events at 0 and
  // 4,000 covers bars 1-9, which end at 3,840 + 360 = 4,200.
  AddMeter(9, 3, 4);
  AssignMeter(MeterHead, MeterHead, MeterTail);
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {4000, 0x90, 62, 100, 10}});
  Song.TrackVars->LoopCount[1] = 1;
  EXPECT_EQ(NextEventTickAfterChase(4100), 4200);
  // Events inside one bar: the loop is one bar long.
  SetTrack(1, {{500, 0x90, 60, 100, 10}, {700, 0x90, 62, 100, 10}});
  EXPECT_EQ(NextEventTickAfterChase(800), 480 + 500);
}

TEST_F(EngineClock, ChaseBeyondEveryChangeKeepsTheLastTempoAndMeter) {
  ASSERT_TRUE(InsertTempo(480, false, 60.0));
  AddMeter(3, 6, 8);
  AssignTempo(TempoHead, TempoHead, TempoTail);
  AssignMeter(MeterHead, MeterHead, MeterTail);
  DLLChaseTime(100000);
  EXPECT_DOUBLE_EQ(Song.TempoVars->BPM, 60.0);
  EXPECT_EQ(Song.TempoVars->SegmentTick, 480);
  EXPECT_EQ(Song.MeterVars->Numerator, 6);
  EXPECT_EQ(Song.MeterVars->Denominator, 8);
  EXPECT_EQ(Song.MeterVars->MeasureOffset, 3);
  EXPECT_EQ(Song.MeterVars->MeterOffset, 960);
  EXPECT_EQ(Song.MeterVars->TicksperBeat, 60);
  DLLChaseTime(0);
  EXPECT_DOUBLE_EQ(Song.TempoVars->BPM, 120.0);
  EXPECT_EQ(Song.MeterVars->Numerator, 4);
}

}  // namespace
}  // namespace vx::test
