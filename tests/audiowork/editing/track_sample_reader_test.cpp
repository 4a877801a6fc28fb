// The track sample reader on ramp files: frames read forwards and backwards
// from a tick, silence where a track has no audio, a stereo track's missing
// right side, and no samples read past a region's own data.
#include "audiowork/editing/track_sample_reader.h"
#include "tests/audiowork/editing/region_fixture.h"

namespace vx::test {
namespace {

class TrackSampReaderTest : public RegionFixture {
 protected:
  // The float the ramp file's sample i holds (samples count up from start).
  static float RampAt(int start, int i) { return float(int16_t((start + i) % 30000)) / 32768.0f; }
};

TEST_F(TrackSampReaderTest, ReadsFramesForwardsAndBackwardsFromATick) {
  Region(3, 240, Ramp("a", 44100, 100));  // 1 s from tick 240 (1 s)
  struct TCase {
    const char* Name;
    int32_t Tick, Count;
    bool Ticks, Whole;
    int32_t Frames, FirstSample;  // FirstSample -1: every frame silent
  };
  const TCase cases[] = {
      {"441 frames at the region's start", 240, 441, false, true, 441, 0},
      {"441 frames back from half a second in", 360, -441, false, true, 441, 22050 - 441},
      {"24 ticks (100 ms) forward", 300, 24, true, true, 4410, 11025},
      {"fewer than 10 ms become 10 ms", 240, 5, false, true, 441, 0},
      {"in the gap after the region", 600, 441, false, false, 441, -1},
      {"before the first region", 100, 441, false, false, 441, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTrackSampReader r;
    EXPECT_EQ(r.ReadSampsStartingFromTick(3, c.Tick, c.Ticks, c.Count), c.Whole);
    ASSERT_NE(r.PFloatBufLt, nullptr);
    EXPECT_EQ(r.NumSampFrames, c.Frames);
    EXPECT_EQ(r.PFloatBufRt, nullptr);
    for (int i = 0; i < r.NumSampFrames; i += 97)
      EXPECT_FLOAT_EQ(r.PFloatBufLt[size_t(i)], c.FirstSample < 0 ? 0.0f : RampAt(100, c.FirstSample + i)) << i;
  }
}

TEST_F(TrackSampReaderTest, ABackwardReadNearTheStartIsClippedAtZero) {
  Region(3, 0, Ramp("a", 44100, 1));
  TTrackSampReader r;
  EXPECT_TRUE(r.ReadSampsStartingFromTick(3, 1, false, -441));
  EXPECT_EQ(r.StartTick, 0);
  EXPECT_EQ(r.StartMs, 0.0);
  EXPECT_FLOAT_EQ(r.PFloatBufLt[0], RampAt(1, 0));
}

TEST_F(TrackSampReaderTest, AStereoTrackWithoutARightRegionReadsTheLeftOnly) {
  Region(4, 0, Ramp("l", 44100, 7));
  Song.TrackVars->TrackType[4] = Song.TrackVars->TrackType[52] = 3;
  TTrackSampReader r;
  EXPECT_FALSE(r.ReadSampsStartingFromTick(4, 0, false, 441));
  ASSERT_NE(r.PFloatBufRt, nullptr);
  EXPECT_EQ(r.SampsReadLt, 441);
  EXPECT_EQ(r.SampsReadRt, 0);
  EXPECT_FLOAT_EQ(r.PFloatBufLt[10], RampAt(7, 10));
  EXPECT_FLOAT_EQ(r.PFloatBufRt[10], 0.0f);
  // A second read on the same reader gets buffers of its own.
  Region(52, 0, Ramp("r", 44100, 900));
  EXPECT_TRUE(r.ReadSampsStartingFromTick(4, 0, false, 441));
  EXPECT_FLOAT_EQ(r.PFloatBufRt[10], RampAt(900, 10));
}

TEST_F(TrackSampReaderTest, NothingIsReadPastTheRegionsOwnData) {
  // A region that uses only the first 1,000 samples of its file, as a region
  // inside a saved song does: what follows in the file is not its audio.
  EvPntr e = Region(3, 0, Ramp("a", 44100, 1));
  GetWaveEvent(e)->WaveDataSize = 2000;
  TTrackSampReader r;
  EXPECT_FALSE(r.ReadSampsStartingFromTick(3, 0, false, 4410));
  EXPECT_EQ(r.SampsReadLt, 1000);
  EXPECT_FLOAT_EQ(r.PFloatBufLt[999], RampAt(1, 999));
  EXPECT_FLOAT_EQ(r.PFloatBufLt[1000], 0.0f);
}

TEST_F(TrackSampReaderTest, TwentyFourBitSamplesAreConverted) {
  SetSongAudioFormat(44100, 24);
  std::string data;
  for (int32_t v : {0x400000, -0x400000, 0x000001}) {
    data.push_back(char(v & 0xFF));
    data.push_back(char((v >> 8) & 0xFF));
    data.push_back(char((v >> 16) & 0xFF));
  }
  data.append(size_t(3 * 500), '\0');
  const std::string path = dir_ + "b24.wav";
  WriteFileBytes(path, MakeWav(1, 44100, 24, data));
  Region(3, 0, path);
  TTrackSampReader r;
  EXPECT_TRUE(r.ReadSampsStartingFromTick(3, 0, false, 441));
  EXPECT_EQ(r.TrackBytesPerSample, 3);
  EXPECT_FLOAT_EQ(r.PFloatBufLt[0], 0.5f);
  EXPECT_FLOAT_EQ(r.PFloatBufLt[1], -0.5f);
  EXPECT_FLOAT_EQ(r.PFloatBufLt[2], 1.0f / 8388608.0f);
}

}  // namespace
}  // namespace vx::test
