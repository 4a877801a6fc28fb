/*
 * Checks the meter map, the linked list of meter changes that converts between ticks, measures,
 * beats and display lines. Each test starts from the one four-four record the fixture provides, at
 * 120 ticks per quarter, and adds changes by measure number with AddMeter, which works out their
 * ticks from the records before them. Conversions are run in both directions where possible.
 * QuarterBeatMode is a global that changes what counts as a beat, so tests that set it also put it
 * back.
 */
#include "song/meter_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/song/song_maps_fixture.h"

namespace vx {
namespace {

class MeterMapTest : public test::SongMapsTest {
 protected:
  // The slot lists point into events_, which dies with the fixture while Song lives on, so the
  // links are cleared here.
  void TearDown() override {
    for (int slot = 1; slot <= kTrackSlotCount; ++slot) {
      Song.TrackEventHeads[slot] = Song.TrackEventTails[slot] = Song.TrackEventCursors[slot] = nullptr;
    }
  }

  // Puts controller 88 marks (tick, value) into slot 1 as its event list.
  void SetBarsPerLineMarks(std::vector<std::pair<int32_t, uint8_t>> marks) {
    // The vector gets its full size before any address is taken, because growing it later could
    // move the events and break the next links. The marks must not be empty, since front and back
    // are used below.
    events_.assign(marks.size(), EvRec{});
    for (size_t i = 0; i < marks.size(); ++i) {
      events_[i].EventType = 0xB3;
      events_[i].ByteB = 88;
      events_[i].ByteC = marks[i].second;
      events_[i].TimeStamp = marks[i].first;
      events_[i].next = i + 1 < marks.size() ? &events_[i + 1] : nullptr;
    }
    Song.TrackEventHeads[1] = &events_.front();
    Song.TrackEventTails[1] = &events_.back();
    Song.TrackVars->EventCount[1] = static_cast<int32_t>(events_.size());
  }

  std::vector<EvRec> events_;
};

struct MBT {
  int32_t tick;
  uint16_t measure;
  uint8_t beat;
  int32_t ticks;
};

void ExpectMBT(const std::vector<MBT>& cases) {
  for (const MBT& c : cases) {
    SCOPED_TRACE(c.tick);
    uint16_t m;
    uint8_t b;
    int32_t t;
    TickToMBT(c.tick, m, b, t);
    EXPECT_EQ(m, c.measure);
    EXPECT_EQ(b, c.beat);
    EXPECT_EQ(t, c.ticks);
    // Starting from -1 makes the check fail if MBTToTick leaves its output unwritten.
    int32_t back = -1;
    MBTToTick(back, c.measure, c.beat, c.ticks);
    EXPECT_EQ(back, c.tick);
  }
}

TEST_F(MeterMapTest, NewMapIsFourFour) {
  ExpectMBT({{0, 1, 1, 0}, {479, 1, 4, 119}, {480, 2, 1, 0}, {1000, 3, 1, 40}});
  EXPECT_EQ(MeasureToTick(1), 0);
  // Measure 0 is one bar of 480 ticks before the start; this conversion does not stop at 0, unlike
  // MBTToTick below.
  EXPECT_EQ(MeasureToTick(0), -480);
  ChaseMeterToTick(100);
  // After the chase the cursor is null because no later meter change remains.
  EXPECT_EQ(MeterCursor, nullptr);
  EXPECT_EQ(Song.MeterVars->Numerator, 4);
  EXPECT_EQ(+Song.MeterVars->TicksperBeat, 120);
  int32_t tick = 99;
  MBTToTick(tick, 1, 1, -50);
  EXPECT_EQ(tick, 0);  // never below 0
}

TEST_F(MeterMapTest, MeasureBeatTickAcrossMeterChanges) {
  AddMeter(3, 3, 4);  // tick 960
  AddMeter(5, 6, 8);  // tick 960 + 2 x 360 = 1680
  EXPECT_EQ(+MeterTail->Time, 1680);
  // From measure 3 a bar has 3 x 120 = 360 ticks. Tick 1215 is 255 past 960, which is two beats
  // and 15 ticks, so beat 3. From measure 5 a beat has 60 ticks, so 2039, 359 past 1680, is five
  // beats and 59 ticks, so beat 6.
  ExpectMBT({{959, 2, 4, 119},
             {960, 3, 1, 0},
             {1000, 3, 1, 40},
             {1215, 3, 3, 15},
             {1320, 4, 1, 0},
             {1680, 5, 1, 0},
             {1740, 5, 2, 0},
             {2039, 5, 6, 59},
             {2040, 6, 1, 0}});
  EXPECT_EQ(MeasureToTick(4), 1320);
  EXPECT_EQ(MeasureToTick(6), 2040);
  EXPECT_EQ(TicksPerBeatAtMeasure(5), 60);
  EXPECT_EQ(NumeratorAtMeasure(3), 3);
  EXPECT_EQ(TicksPerBeatAtTick(1700), 60);
  EXPECT_EQ(BeatsPerMeasureAt(5), 6);
  QuarterBeatMode = true;
  // Six eighths are as long as three quarters.
  EXPECT_EQ(BeatsPerMeasureAt(5), 3);
  QuarterBeatMode = false;
}

TEST_F(MeterMapTest, TickToMBTLeavesTheSharedMeterAtThePlayPosition) {
  AddMeter(3, 3, 4);
  Song.TimeVars->CurrentTick = 100;
  uint16_t m;
  uint8_t b;
  int32_t t;
  TickToMBT(1000, m, b, t);
  // Tick 1000 lies in three-four, yet the shared meter record must match the current tick, 100,
  // after the call.
  EXPECT_EQ(Song.MeterVars->Numerator, 4);
  ChaseMeterToTick(0);
  MeterRec* before = MeterCursor;
  EXPECT_EQ(TickToMeasure(1000), 3);
  EXPECT_EQ(MeterCursor, before);
}

TEST_F(MeterMapTest, QuarterBeatsPerMeasure) {
  struct Case {
    uint8_t num, den;
    int32_t quarters;
  };
  // The result is numerator x 4 / denominator with the fraction dropped: 7/8 gives 3.5, so 3, and
  // 5/16 gives 1.25, so 1.
  for (const Case& c : {Case{6, 8, 3}, Case{7, 8, 3}, Case{5, 16, 1}, Case{3, 2, 6}}) {
    ResetMeterMap();
    AddMeter(2, c.num, c.den);
    EXPECT_EQ(QuarterBeatsPerMeasureAt(2), c.quarters) << int(c.num) << "/" << int(c.den);
  }
}

TEST_F(MeterMapTest, BeatNumbers) {
  EXPECT_EQ(TickToBeatNumber(0), 0);
  EXPECT_EQ(TickToBeatNumber(1199), 9);
  EXPECT_EQ(TickToBeatRounded(1199), 10);
  // 16000000 / 120 is 133333, which is held at 65535 here; in quarter beat mode below the full
  // number comes back.
  EXPECT_EQ(TickToBeatNumber(16000000), 65535);
  AddMeter(3, 3, 4);  // 8 beats before tick 960
  AddMeter(5, 6, 8);  // then 6 beats of 120 ticks
  EXPECT_EQ(TickToBeatNumber(1000), 8);
  EXPECT_EQ(TickToBeatNumber(1215), 10);
  // Eight beats of four-four and six of three-four reach tick 1680; the 60 ticks left are one
  // eighth beat, so 14 + 1 = 15.
  EXPECT_EQ(TickToBeatNumber(1740), 15);
  EXPECT_EQ(BeatNumberToTick(8), 960);
  EXPECT_EQ(BeatNumberToTick(10), 1200);
  EXPECT_EQ(BeatNumberToTick(15), 1740);
  QuarterBeatMode = true;
  EXPECT_EQ(TickToBeatNumber(16000000), 16000000 / 120);
  EXPECT_EQ(BeatNumberToTick(3), 360);
  QuarterBeatMode = false;
}

TEST_F(MeterMapTest, ResetMeterMapKeepsTheFirstRecord) {
  MeterRec* first = MeterHead;
  AddMeter(3, 3, 4);
  AddMeter(5, 6, 8);
  ResetMeterMap();
  // The first record is reused, not replaced, so a pointer taken before the reset stays valid; the
  // later records are gone.
  EXPECT_EQ(MeterHead, first);
  EXPECT_EQ(MeterTail, first);
  EXPECT_EQ(MeterCursor, first);
  EXPECT_EQ(first->Numerator, 4);
  EXPECT_EQ(first->Denominator, 4);
}

// A damaged meter (numerator or denominator 0) must not divide by zero.
TEST_F(MeterMapTest, ZeroNumeratorOrDenominatorIsSafe) {
  MeterHead->Numerator = 0;
  MeterHead->Denominator = 0;
  uint16_t m;
  uint8_t b;
  int32_t t;
  TickToMBT(500, m, b, t);
  EXPECT_EQ(+Song.MeterVars->TicksperBeat, 120);
  // The bar falls back to a single beat of 120 ticks: 500 is four such bars and 20 ticks, so
  // measure 5.
  EXPECT_EQ(m, 5);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(t, 20);
  EXPECT_EQ(QuarterBeatsPerMeasureAt(1), 0);
}

TEST_F(MeterMapTest, SongLastMeasure) {
  Song.TimeVars->EndTick = 1920;  // exactly the start of measure 5
  EXPECT_EQ(SongLastMeasure(), 4);
  Song.TimeVars->EndTick = 1921;
  EXPECT_EQ(SongLastMeasure(), 5);
  Song.TimeVars->AudioEndTick = 2400;
  // 2400 is exactly the start of measure 6, so measure 5 is still the last.
  EXPECT_EQ(SongLastMeasure(), 5);
}

TEST_F(MeterMapTest, BarsPerLineMarks) {
  // A value above 32 gives the bars per line as value - 32, so 36 means 4 and 40 means 8. The 128
  // is reported separately as a marker and does not change the line length.
  SetBarsPerLineMarks({{0, 36}, {960, 128}, {1920, 40}});
  EvPntr line, marker;
  int32_t value;
  EXPECT_EQ(FindBarsPerLineEvent(1, 2000, true, line, marker, value), 8);
  EXPECT_EQ(+line->TimeStamp, 1920);
  EXPECT_EQ(+marker->TimeStamp, 960);
  EXPECT_EQ(value, 128);
  // Without looking back, a mark slightly ahead still counts: 1920 is 20 ticks away, within one
  // beat of 120, while from 1700 it is 220 away.
  EXPECT_EQ(FindBarsPerLineEvent(1, 1900, false, line, marker, value), 8);
  EXPECT_EQ(FindBarsPerLineEvent(1, 0, false, line, marker, value), 4);
  EXPECT_EQ(FindBarsPerLineEvent(1, 0, true, line, marker, value), 4);
  EXPECT_EQ(FindBarsPerLineEvent(1, 1700, false, line, marker, value), 0);  // next mark is beyond one beat
  EXPECT_EQ(FindBarsPerLineEvent(2, 0, true, line, marker, value), 0);      // empty slot
  // The mark at tick 0 is still in force at 1000, as the 128 at 960 is skipped. Slot 2 has no
  // marks and falls back to the last argument.
  EXPECT_EQ(BarLengthInBeats(1, 1000, 2), 4);
  EXPECT_EQ(BarLengthInBeats(2, 1000, 2), 2);
}

TEST_F(MeterMapTest, LinesOfVaryingBars) {
  SetBarsPerLineMarks({{0, 36}});
  EXPECT_EQ(BarAfterBars(1, 1, 2), 1);
  // With four bars per line, lines start at measures 1, 5 and 9, and measure 9 starts at 8 x 480 =
  // 3840.
  EXPECT_EQ(BarAfterBars(1, 3, 2), 9);
  EXPECT_EQ(TickAfterBars(1, 3, 2), 3840);
  EXPECT_EQ(BarOfTickVarying(1, 3840 + 10, 2), 3);
  EXPECT_EQ(BarOfTickVarying(1, 3839, 2), 2);
  SetBarsPerLineMarks({{0, 34}, {960, 40}});  // 2 bars, then 8 from measure 3
  EXPECT_EQ(BarAfterBars(1, 2, 4), 3);
  EXPECT_EQ(BarAfterBars(1, 3, 4), 11);
  // No marks and a default of 0: each line still advances one measure.
  EXPECT_EQ(BarOfTickVarying(2, 1920, 0), 5);
}

}  // namespace
}  // namespace vx
