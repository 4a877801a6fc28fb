/*
 * Tests the linked map of tempo records and the conversions between ticks and milliseconds that
 * rest on it. A chase first finds the segment for a position and stores its values; TickToMs and
 * SegmentMsToTick then calculate from that segment, so the tests chase before they convert. One
 * chase works by tick and fills Song.TempoVars, the other works by milliseconds under TempoLock
 * and fills TempoSegmentCache. The editing tests check that record times in Ms, the tail and the
 * shared TempoCursor still fit the map after records are added, removed, moved or scaled.
 */
#include "song/tempo_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/beep.h"
#include "tests/song/song_maps_fixture.h"

namespace vx {
namespace {

using TempoMapTest = test::SongMapsTest;

// Stops at TempoTail rather than at a null next, so a tail that does not match the links shows up
// as a wrong list.
std::vector<int32_t> TempoTimes() {
  std::vector<int32_t> times;
  for (TempoRec* r = TempoHead;; r = r->next) {
    times.push_back(r->Time);
    if (r == TempoTail) break;
  }
  return times;
}

TEST_F(TempoMapTest, NewMapIsOneRecordAt120Bpm) {
  EXPECT_EQ(CountTempoRecords(), 1);
  EXPECT_EQ(TempoHead, TempoTail);
  EXPECT_EQ(+TempoHead->Tempo, 120.0);
  ChaseTempoToTick(480);
  EXPECT_EQ(TickToMs(480), 2000);
  EXPECT_EQ(TempoCursor, nullptr);  // no change follows
  EXPECT_EQ(+Song.TempoVars->SegmentTick, 0);
  EXPECT_DOUBLE_EQ(Song.TempoVars->TicksPerSecond, 240.0);
}

TEST_F(TempoMapTest, ChaseStopsBeforeTheNextChange) {
  SetTempos({{480, 60.0}});
  EXPECT_DOUBLE_EQ(TempoTail->Ms, 2000.0);
  ChaseTempoToTick(600);
  EXPECT_EQ(TickToMs(600), 3000);
  // One tick before the change, the cursor is on the record in force, because another one follows.
  // At tick 480 itself the new tempo applies, no record comes after it, and the cursor is null.
  ChaseTempoToTick(479);
  EXPECT_EQ(TempoCursor, TempoHead);
  ChaseTempoToTick(480);
  EXPECT_EQ(TempoCursor, nullptr);
  EXPECT_EQ(+Song.TempoVars->BPM, 60.0);
}

// Ticks to milliseconds and back across tempo changes: 120 BPM at 0, 60 at
// 480, 240 at 960, 200 at 1200 (PPQ 120). The 200 BPM segment has 2.5 ms per
// tick, so odd tick distances land on halves and round to even.
TEST_F(TempoMapTest, TickMsConversionsAcrossTempoChanges) {
  SetTempos({{480, 60.0}, {960, 240.0}, {1200, 200.0}});
  struct Case {
    int32_t tick;
    int64_t ms;
  };
  // Tick 479 is 479 / 240 s = 1995.8 ms, rounded to 1996. In the last segment tick 1203 is 6500 +
  // 3 * 2.5 = 6507.5, rounded to 6508, while 1205 gives 6512.5 and 6512.
  const Case cases[] = {
      {0, 0},       {240, 1000},  {479, 1996},  {480, 2000},  {600, 3000},  {960, 6000},
      {1080, 6250}, {1200, 6500}, {1201, 6502}, {1203, 6508}, {1205, 6512}, {1600, 7500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    ChaseTempoToTick(c.tick);
    EXPECT_EQ(TickToMs(c.tick), c.ms);
    EXPECT_NEAR(TickToMsExact(c.tick), static_cast<double>(c.ms), 2.5);
    // The lock covers the chase and the conversion together, since the second depends on the
    // segment the first has found.
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegmentByMs(static_cast<double>(c.ms));
    EXPECT_EQ(SegmentMsToTick(static_cast<int32_t>(c.ms)), c.tick);
  }
  EXPECT_DOUBLE_EQ(TickToMsExact(1080), 6250.0);
  EXPECT_DOUBLE_EQ(TickToMsExact(1201), 6502.5);
}

TEST_F(TempoMapTest, ForwardAndBackwardChasesAgree) {
  SetTempos({{480, 60.0}, {960, 240.0}, {1200, 200.0}});
  std::vector<int64_t> forward;
  for (int32_t t = 0; t <= 1500; t += 7) {
    ChaseTempoToTick(t);
    forward.push_back(TickToMs(t));
  }
  size_t i = forward.size();
  // 1500 / 7 * 7 = 1498 is the last tick of the forward run, so both loops visit the same ticks.
  for (int32_t t = (1500 / 7) * 7; t >= 0; t -= 7) {
    ChaseTempoToTick(t);
    EXPECT_EQ(TickToMs(t), forward[--i]) << t;
  }
}

TEST_F(TempoMapTest, MsToTicksRoundsHalvesToEven) {
  // 2500 ms at 60 BPM and one tick a beat are 2.5 ticks, which rounds to 2; 3.5 rounds to 4.
  EXPECT_EQ(MsToTicksAt(2500, 1, 60), 2);
  EXPECT_EQ(MsToTicksAt(3500, 1, 60), 4);
  EXPECT_EQ(MsToTicksAt(1000, 120, 120), 240);
  ChordNoteSeparationMS = 0;
  // A separation of 0 ms still gives one tick.
  EXPECT_EQ(MsToTicksA(120), 1);
  ChordTotalSeparationMS = 100;
  EXPECT_EQ(MsToTicksB(120), 24);
}

TEST_F(TempoMapTest, InsertTempoChangesOrLinksRecords) {
  SetTempos({{960, 60.0}});
  ASSERT_TRUE(InsertTempo(960, false, 90.0));
  EXPECT_EQ(CountTempoRecords(), 2);
  EXPECT_EQ(+TempoTail->Tempo, 90.0);
  // With true as second argument the song position moves to the new record as well.
  ASSERT_TRUE(InsertTempo(1920, true, 100.0));
  EXPECT_EQ(+TempoTail->Time, 1920);
  EXPECT_EQ(Song.TimeVars->CurrentTick, 1920);
  ASSERT_TRUE(InsertTempo(480, false, 240.0));
  EXPECT_EQ(TempoTimes(), (std::vector<int32_t>{0, 480, 960, 1920}));
  // 480 ticks at 120 BPM take 2000 ms and the next 480 at 240 BPM take 1000, so the insert has to
  // renew the Ms of the records behind it.
  EXPECT_DOUBLE_EQ(GetNthTempo(2)->Ms, 2000.0 + 1000.0);
  EXPECT_TRUE(Song.SongModified);
  EXPECT_FALSE(InsertTempo(100, false, 0.0));
  EXPECT_FALSE(InsertTempo(100, false, NAN));
  EXPECT_EQ(CountTempoRecords(), 4);
}

TEST_F(TempoMapTest, GetNthAndNextTempoRecord) {
  SetTempos({{480, 60.0}, {960, 90.0}});
  EXPECT_EQ(+GetNthTempo(1)->Time, 480);
  EXPECT_EQ(+TempoCursor->Time, 480);
  EXPECT_TRUE(NextTempoRecord());
  EXPECT_EQ(TempoCursor, TempoTail);
  EXPECT_FALSE(NextTempoRecord());
  // A number past the end gives null and leaves the cursor where it was.
  EXPECT_EQ(GetNthTempo(5), nullptr);
  EXPECT_EQ(TempoCursor, TempoTail);
  SeekTempoIndexFromTick(700);
  EXPECT_EQ(TempoListIndex, 2);
}

TEST_F(TempoMapTest, NextTempoRecordDoesNotFollowANilCursor) {
  SetTempos({{480, 60.0}});
  ChaseTempoToTick(5000);
  ASSERT_EQ(TempoCursor, nullptr);
  EXPECT_FALSE(NextTempoRecord());
  EXPECT_EQ(TempoCursor, nullptr);
}

TEST_F(TempoMapTest, DeleteTempoRecord) {
  EXPECT_FALSE(DeleteTempoRecord(TempoHead));  // the only record stays
  EXPECT_EQ(CountTempoRecords(), 1);
  SetTempos({{480, 60.0}});
  // False here does not mean that nothing changed: tick 0 now has the 60 BPM of the second record,
  // and the list is one record shorter.
  EXPECT_FALSE(DeleteTempoRecord(TempoHead));
  EXPECT_EQ(CountTempoRecords(), 1);
  EXPECT_EQ(+TempoHead->Time, 0);
  EXPECT_EQ(+TempoHead->Tempo, 60.0);
  SetTempos({{480, 90.0}, {960, 100.0}});
  GetNthTempo(2);
  EXPECT_TRUE(DeleteTempoRecord(TempoTail));
  EXPECT_EQ(+TempoTail->Time, 480);
  EXPECT_TRUE(InTempoMap(TempoCursor));
  // The new last record ends the chain: a walk along next stops there.
  EXPECT_EQ(TempoTail->next, nullptr);
  int walked = 0;
  for (TempoRec* t = TempoHead; t && walked < 10; t = t->next) ++walked;
  EXPECT_EQ(walked, 2);
}

TEST_F(TempoMapTest, DeleteTemposInRangeKeepsTheTickZeroRecord) {
  SetTempos({{480, 60.0}, {2000, 90.0}});
  EXPECT_TRUE(DeleteTemposInRange(0, 1000));
  RecalcTempoMapMs();
  EXPECT_EQ(TempoTimes(), (std::vector<int32_t>{0, 2000}));
  EXPECT_FALSE(DeleteTemposInRange(2500, 3000));
  // The record at tick 0 lies in the range but does not count as one that can be deleted.
  EXPECT_FALSE(DeleteTemposInRange(0, 10));
  EXPECT_EQ(CountTempoRecords(), 2);
}

// Removing the last record must leave the cursor on a record of the map, not
// on the freed one, and later chases must see the new map.
TEST_F(TempoMapTest, DeleteTemposInRangeLeavesNoCursorOnAFreedRecord) {
  SetTempos({{480, 60.0}, {960, 90.0}});
  ChaseTempoToTick(1000);  // chases walk on from the last record next time
  ASSERT_TRUE(DeleteTemposInRange(400, 5000));
  ASSERT_NE(TempoCursor, nullptr);
  EXPECT_TRUE(InTempoMap(TempoCursor));
  EXPECT_EQ(TempoTail, TempoHead);
  RecalcTempoMapMs();
  EXPECT_TRUE(InTempoMap(TempoCursor));
  EXPECT_FALSE(NextTempoRecord());
  ChaseTempoToTick(1000);
  EXPECT_EQ(TickToMs(1000), 4167);
}

TEST_F(TempoMapTest, ShiftOntoTickZeroReplacesTheFirstTempo) {
  SetTempos({{480, 60.0}});
  ShiftTemposInRange(-480, 480, 10000);
  EXPECT_EQ(CountTempoRecords(), 1);
  EXPECT_EQ(+TempoHead->Tempo, 60.0);
  EXPECT_TRUE(InTempoMap(TempoCursor) || TempoCursor == nullptr);
  SetTempos({{480, 120.0}, {960, 90.0}});
  ShiftTemposInRange(240, 480, 10000);
  EXPECT_EQ(TempoTimes(), (std::vector<int32_t>{0, 720, 1200}));
  // The head still has 60 BPM, so the shifted record at tick 720 starts after 720 / 120 = 6
  // seconds.
  EXPECT_DOUBLE_EQ(GetNthTempo(1)->Ms, 720.0 * 1000.0 / 120.0);
}

TEST_F(TempoMapTest, ScaleAllTemposScalesTimes) {
  SetTempos({{480, 60.0}});
  ASSERT_TRUE(ScaleAllTempos(2.0));
  EXPECT_DOUBLE_EQ(TempoTail->Ms, 1000.0);
  EXPECT_FALSE(ScaleAllTempos(0.0));
  EXPECT_FALSE(ScaleAllTempos(-1.0));
  EXPECT_DOUBLE_EQ(TempoTail->Tempo, 120.0);
}

TEST_F(TempoMapTest, ResetTempoMapLeavesOneRecordUnderTheCursor) {
  SetTempos({{480, 60.0}, {960, 90.0}});
  GetNthTempo(1);
  ResetTempoMap();
  EXPECT_EQ(CountTempoRecords(), 1);
  EXPECT_EQ(TempoCursor, TempoHead);
  EXPECT_EQ(+TempoHead->Tempo, 120.0);
  EXPECT_EQ(+TempoHead->Time, 0);
}

// A zero tempo (a damaged file) must not turn later positions into infinities.
TEST_F(TempoMapTest, ZeroTempoSegmentTakesNoTime) {
  SetTempos({{480, 60.0}, {960, 90.0}});
  GetNthTempo(1)->Tempo = 0.0;  // as a song reader might store it
  RecalcTempoMapMs();
  EXPECT_DOUBLE_EQ(TempoTail->Ms, 2000.0);
  ChaseTempoToTick(600);
  EXPECT_EQ(TickToMs(600), 2000);
  EXPECT_TRUE(std::isfinite(TickToMsExact(700)));
}

TEST_F(TempoMapTest, SegmentChaseRefusesReentryWithABeep) {
  SetTempos({{480, 60.0}});
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegmentByMs(2500);
  EXPECT_EQ(+TempoSegmentCache.SegmentTick, 480);
  const uint32_t beeps = MessageBeepCount();
  TempoSegmentBusy = true;  // a chase is running
  ChaseTempoSegmentByMs(0);
  TempoSegmentBusy = false;
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  EXPECT_EQ(+TempoSegmentCache.SegmentTick, 480);
  EXPECT_EQ(+TempoSegmentCache.PPQ, 120);
  ChaseTempoSegmentByMs(0);
  EXPECT_EQ(+TempoSegmentCache.SegmentTick, 0);
}

// The chases walk on from where they stopped; edits in between must send them
// back to the head instead of following an old position.
TEST_F(TempoMapTest, ChasesSeeEditsMadeBetweenThem) {
  SetTempos({{480, 60.0}, {960, 90.0}});
  ChaseTempoToTick(1000);
  ASSERT_TRUE(InsertTempo(100, false, 240.0));
  ChaseTempoToTick(200);
  EXPECT_EQ(+Song.TempoVars->SegmentTick, 100);
  EXPECT_EQ(TickToMs(200), 625);  // 416.67 + 208.33
  {
    // DeleteTempoRecord runs while this lock is held, and a std::mutex cannot be locked twice by
    // one thread, so it must not take TempoLock itself.
    std::lock_guard<std::mutex> lock(TempoLock);
    // After the insert, tick 480 starts at 1208.3 ms and tick 960 at 5208.3 ms, so 6000 ms falls
    // in the last segment.
    ChaseTempoSegmentByMs(6000);
    ASSERT_EQ(+TempoSegmentCache.SegmentTick, 960);
    ASSERT_TRUE(DeleteTempoRecord(TempoTail));
    ChaseTempoSegmentByMs(6000);
    EXPECT_EQ(+TempoSegmentCache.SegmentTick, 480);
  }
}

}  // namespace
}  // namespace vx
