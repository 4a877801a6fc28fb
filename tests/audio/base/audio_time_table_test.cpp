/*
 * Checks tables of conversions between ticks, milliseconds, samples and bytes, each row pairing a
 * call with its expected result. The fixture sets up a one-tempo map and loads the engine, segment
 * and playback positions, because many converters work from whichever segment was chased last.
 * Tests then switch the song or stream format between tables, so a row's result depends on the
 * format set just above it. Rounding, truncation and alignment to whole samples are what the
 * odd-looking numbers exercise.
 */
#include <gtest/gtest.h>

#include <functional>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

// The default map: 120 BPM at 120 PPQ, 240 ticks per second.
class AudioTimeTable : public ::testing::Test {
 protected:
  // The map has to exist before anything is chased. The three chases cover the three positions the
  // converters read: the engine's, the segment cache and the playback cache.
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ChaseTempoToTick(0);
    ResetAudioModule();
    ChaseTempoSegment(0);
    ChasePlaybackTempoSegment(0);
  }
  void TearDown() override { ResetAudioModule(); }
  struct Row {
    const char* what;
    std::function<int64_t()> f;
    int64_t expected;
  };
  // The calls run here, in row order, not when the table is built, so they see the current format
  // and tempo position. The label names the row that failed.
  void Check(const std::vector<Row>& rows) {
    for (const Row& r : rows) EXPECT_EQ(r.f(), r.expected) << r.what;
  }
  // A member lock is taken before SetUp and released after TearDown, so it covers the whole test.
  // The functions called here must therefore not lock TempoLock themselves.
  std::lock_guard<std::mutex> lock_{TempoLock};
};

TEST_F(AudioTimeTable, TicksAndMilliseconds) {
  // One tick is 4.1667 ms and one ms is 0.24 ticks. 15 ms is thus 3.6 ticks, which gives 4 when
  // rounded and 3 when truncated. The negative span is passed as an unsigned difference and must
  // come back signed. The large byte count stands for 100000 seconds, far beyond a 32-bit byte
  // offset.
  Check({
      {"span of a second", [] { return TickSpanToMs(240); }, 1000},
      {"span of one tick", [] { return TickSpanToMs(1); }, 4},
      {"signed difference", [] { return SegmentTicksToMsU(uint32_t(-240)); }, -1000},
      {"ms to ticks", [] { return MsToTicks(15, false); }, 4},        // 3.6
      {"ms to ticks truncated", [] { return MsToTicksTrunc(15, false); }, 3},
      {"playback ms to ticks", [] { return PlaybackMsToTicks(1000, true); }, 240},
      {"playback truncated", [] { return PlaybackMsToTicksTrunc(15, false); }, 3},
      {"bytes to ticks", [] { return FileBytesToTicksEx(88200, true); }, 240},
      {"bytes to ticks, 64-bit", [] { return FileBytesToTicks64(false, 88200LL * 100000); }, 24000000},
      {"playback bytes to ticks", [] { return PlaybackFileBytesToTicks64(false, 44100); }, 120},
      {"samples to ticks", [] { return PlaybackSamplesToTicks(44100, false); }, 240},
      {"samples to ticks truncated", [] { return SamplesToTicksTrunc(661, false); }, 3},  // 14.99 ms
      {"playback samples truncated", [] { return PlaybackSamplesToTicksTrunc(661, false); }, 3},
  });
  EXPECT_DOUBLE_EQ(TicksToMsFloat(1), 1000.0 / 240);
  EXPECT_DOUBLE_EQ(double(TicksPerMs()), 0.24);
  EXPECT_DOUBLE_EQ(PlaybackMsToTicksFloat(false, 2500.0), 600.0);
}

TEST_F(AudioTimeTable, FileAndStreamBytes) {
  // The 64-bit form rounds to whole milliseconds first: 16000000 ticks are 66666667 ms, times 88.2
  // is 5880000029, aligned down to an even 5880000028. The 32-bit form stops at the largest even
  // value an int32_t holds. The precise sample form skips the rounding to ms, which would give 176
  // for one tick instead of 184.
  Check({
      {"16-bit mono a second", [] { return SegmentTicksToFileBytes64(240); }, 88200},
      {"beyond 2 GiB in 64 bits", [] { return SegmentTicksToFileBytes64(16000000); }, 5880000028LL},
      {"playback 64-bit", [] { return PlaybackSegmentTicksToFileBytes64(480); }, 176400},
      {"32-bit form stops below 2 GiB", [] { return PlaybackSegmentTicksToFileBytes(16000000); }, 2147483646},
      {"chasing form", [] { return TicksToFileBytes(2); }, 734},  // 8.333 ms x 88.2 = 735, aligned
      {"bytes to ms", [] { return FileBytesToMs(88200); }, 1000},
      {"ms to bytes aligned", [] { return MsToFileBytes(1); }, 88},
      {"samples", [] { return EngineTicksToSamples(240); }, 44100},
      {"samples precise", [] { return EngineTicksToSamplesPrecise(1); }, 184},  // 183.75
      {"ASIO frames at the song rate", [] { return EngineTicksToAsioFrames(240); }, 44100},
      {"ASIO frames to ms", [] { return AsioFramesToMs(22050); }, 500},
      {"smaller", [] { return SmallerInt64(-5, 3); }, -5},
  });
  // A 24-bit mono sample takes 3 bytes and one ms takes 132.3, so byte offsets must now be
  // multiples of 3.
  SetSongAudioFormat(44100, 24);
  Check({
      {"24-bit mono aligns to 3", [] { return MsToFileBytes(1); }, 132},
      {"24-bit a tick", [] { return SegmentTicksToFileBytes(1); }, 549},  // 551.25 aligned to 3
  });
  SetSongAudioFormat(44100, 16);
  SetAudioStreamFormat(16, 2);
  Check({
      {"stereo stream bytes", [] { return EngineTicksToStreamBytes(240); }, 176400},
      {"stream bytes of a tick align to 4", [] { return EngineTicksToStreamBytes(1); }, 704},  // 4 ms: 353 x 2 = 706
      {"stream ms move in steps of 4", [] { return StreamFileBytesToMs(4 * 441 * 3); }, 28},  // 30 ms
      {"one ms of stream is 0", [] { return StreamFileBytesToMs(176); }, 0},
      {"ms to stream bytes", [] { return MsToStreamFileBytes(1); }, 176},
      {"device bytes per second", [] { return AudioBytesPerSecond(); }, 176400},
  });
  SetAudioStreamFormat(24, 2);
  // The file and device byte conversions change only the sample width: 400 bytes are 200 samples
  // of 2 bytes, or 600 bytes at 3 each. The stream's two channels do not enter.
  Check({
      {"24-bit device ms move in steps of 6", [] { return DeviceBytesToMs(6 * 441 * 10); }, 96},  // 100 ms
      {"24-bit device bytes per second", [] { return AudioBytesPerSecond(); }, 264600},
      {"file to device bytes", [] { return FileBytesToDeviceBytes(400); }, 600},
      {"device to file bytes", [] { return DeviceBytesToFileBytes(600); }, 400},
  });
}

TEST_F(AudioTimeTable, TiesRoundToEven) {
  // The low rates are chosen so that results fall exactly on a half, where rounding to even
  // differs from rounding up: 2.5 becomes 2, but 7.5 becomes 8.
  SetSongAudioFormat(100, 16);  // 0.1 samples and 0.2 bytes per ms
  Check({
      {"2.5 samples", [] { return EngineTicksToSamples(6); }, 2},   // 25 ms
      {"7.5 samples", [] { return EngineTicksToSamples(18); }, 8},  // 75 ms
  });
  SetSongAudioFormat(8000, 16);  // 16 bytes per ms
  Check({
      {"0.5 ms of bytes", [] { return FileBytesToMs(8); }, 0},
      {"1.5 ms of bytes", [] { return FileBytesToMs(24); }, 2},
      {"2.5 ms of bytes", [] { return FileBytesToMs(40); }, 2},
  });
  ASSERT_TRUE(InsertTempo(0, false, 150.0));  // 300 ticks per second
  // The engine's position still holds the old tempo until it is chased again, and the row that
  // converts from the engine segment relies on it.
  ChaseTempoToTick(0);
  Check({
      {"1.5 ticks", [] { return MsToTicks(5, false); }, 2},
      {"4.5 ticks", [] { return MsToTicks(15, false); }, 4},
      {"4.5 ticks from the engine segment", [] { return PlaybackMsToTicks(15, true); }, 4},
      {"a tie is not rounded when truncating", [] { return MsToTicksTrunc(15, false); }, 4},
  });
}

}  // namespace
}  // namespace vx
