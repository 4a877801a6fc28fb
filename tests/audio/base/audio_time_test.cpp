/*
 * Checks how the time converters choose a tempo segment and which cached position each of them
 * reads or moves. Several tests add a change to 60 BPM at tick 480, which is 2000 ms at the
 * default 240 ticks per second; after it a second has 120 ticks. Chasing loads a segment into a
 * cache, and the segment converters then work from that cache, so a chase has to come before them.
 */
#include "audio/base/audio_time.h"

#include <gtest/gtest.h>

#include <cstring>

#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

class AudioTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ChaseTempoToTick(0);
    SetSongAudioFormat(44100, 16);
  }
  // Held from before SetUp until after TearDown, since the tempo map and its cursors are shared.
  std::lock_guard<std::mutex> lock_{TempoLock};
};

TEST_F(AudioTimeTest, TickOnAChangeBelongsToTheNewSegment) {
  ASSERT_TRUE(InsertTempo(480, false, 60.0));
  ChaseTempoSegment(480);
  // The unary plus passes a copy of the value, so that the macro's reference parameters do not
  // bind to the record's field.
  EXPECT_EQ(+TempoSegmentCache.SegmentTick, 480);
  EXPECT_EQ(TempoSegmentCursor, nullptr);  // no later change
  // 2000 ms up to the change plus 120 ticks at 120 per second gives 3000. One tick before the
  // change the old tempo still holds: 479 / 240 s is 1996 ms.
  EXPECT_EQ(SegmentTicksToMs(600), 3000);
  ChaseTempoSegment(479);
  EXPECT_EQ(+TempoSegmentCache.SegmentTick, 0);
  EXPECT_EQ(TempoSegmentCursor, TempoHead);
  EXPECT_EQ(SegmentTicksToMs(479), 1996);
  EXPECT_DOUBLE_EQ(SegmentTicksToMsFloat(1), 1000.0 / 240.0);
  EXPECT_EQ(TicksToMs(720), 4000);
  EXPECT_EQ(TempoCursor, TempoHead);  // the shared cursor did not move
}

TEST_F(AudioTimeTest, OneRecordClearsTheCursorAndStillConverts) {
  ChaseTempoSegment(100000);
  EXPECT_EQ(TempoSegmentCursor, nullptr);
  EXPECT_EQ(SegmentTicksToMs(2400), 10000);
  EXPECT_EQ(+TempoSegmentCache.PPQ, 120);
}

TEST_F(AudioTimeTest, ClampedEngineConversionStopsAtTheSegmentStart) {
  ASSERT_TRUE(InsertTempo(480, false, 60.0));
  ChaseTempoToTick(600);
  // The engine stands in the segment that starts at 480. Tick 240 lies before it, so the clamped
  // and float forms give the segment's start, 2000 ms, while the plain form runs the 60 BPM tempo
  // backwards: 2000 - 2000 = 0.
  EXPECT_EQ(EngineTicksToMsClamped(240), 2000);
  EXPECT_EQ(EngineTicksToMs(240), 0);
  EXPECT_DOUBLE_EQ(EngineTicksToMsFloat(240), 2000.0);
  EXPECT_DOUBLE_EQ(EngineTicksToMsFloat(540), 2500.0);
}

TEST_F(AudioTimeTest, MsToTicksFromTheEngineSegmentCopiesTempoVars) {
  ASSERT_TRUE(InsertTempo(480, false, 60.0));
  ChaseTempoToTick(600);
  // With true the engine's segment is copied whole into the segment cache and used: 480 + 120
  // ticks. With false the segment is looked up by time, which moves the cache back to the start.
  EXPECT_EQ(MsToTicks(3000, true), 600);
  EXPECT_EQ(std::memcmp(&TempoSegmentCache, Song.TempoVars, sizeof(TTempoVarsRec)), 0);
  EXPECT_EQ(MsToTicks(1000, false), 240);
  EXPECT_EQ(+TempoSegmentCache.SegmentTick, 0);
  EXPECT_DOUBLE_EQ(MsToTicksFloat(false, 2500.0), 540.0);
}

TEST_F(AudioTimeTest, PlaybackCacheIsIndependent) {
  ASSERT_TRUE(InsertTempo(480, false, 60.0));
  ChaseTempoSegment(0);
  ChasePlaybackTempoSegment(600);
  EXPECT_EQ(+AudioClock.PlaybackTempoSegmentCache.SegmentTick, 480);
  EXPECT_EQ(+TempoSegmentCache.SegmentTick, 0);
  EXPECT_EQ(PlaybackSegmentTicksToMs(720), 4000);
  // 1999 ms is just before the change at 2000, so the lookup by time must pick the first segment.
  ChasePlaybackTempoSegmentByMs(1999.0);
  EXPECT_EQ(+AudioClock.PlaybackTempoSegmentCache.SegmentTick, 0);
  EXPECT_EQ(AudioClock.PlaybackTempoSegmentCursor, TempoHead);
  EXPECT_DOUBLE_EQ(PlaybackSegmentTicksToMsFloat(120), 500.0);
}

TEST_F(AudioTimeTest, FileBytesAlignToSamples) {
  // 16-bit mono at 44,100 Hz: 88.2 bytes per ms, offsets even.
  ChaseTempoSegment(240);
  EXPECT_EQ(SegmentTicksToFileBytes(240), 88200);
  ChaseTempoToTick(0);
  EXPECT_EQ(TicksToFileBytesAligned(1), 352);  // 4 ms: 352.8 bytes, rounded to 353, aligned to 352
  EXPECT_EQ(FileBytesToTicks(88200), 240);
  EXPECT_DOUBLE_EQ(FileBytesToMsFloat(882), 10.0);
  // The true size, about 5.9 billion bytes, does not fit 32 bits. The limit must itself be a whole
  // number of samples: even for 16 bits, a multiple of 3 for 24.
  ChaseTempoSegment(16000000);
  EXPECT_EQ(SegmentTicksToFileBytes(16000000), 2147483646);
  SetSongAudioFormat(44100, 24);
  EXPECT_EQ(SegmentTicksToFileBytes(16000000) % 3, 0);
  ChaseTempoSegment(1);
  EXPECT_EQ(SegmentTicksToFileBytes(1) % 3, 0);
}

TEST_F(AudioTimeTest, SamplesRoundHalvesToEven) {
  // Two samples per ms make every odd count a tie.
  SetSongAudioFormat(2000, 16);
  EXPECT_EQ(SamplesToMs(5), 2);  // 2.5
  EXPECT_EQ(SamplesToMs(7), 4);  // 3.5
  EXPECT_EQ(SongSamplesToMs(5), 2);
  EXPECT_EQ(SamplesToTicks(2000, false), 240);
}

}  // namespace
}  // namespace vx
