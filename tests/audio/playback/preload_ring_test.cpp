// The preload rings that feed the driver's callback: their sizes, reads that
// wrap the ring, the refill's target, and a song mixed from the rings against
// the same song mixed from its files.
#include <algorithm>
#include <vector>

#include <cmath>

#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "audioengine/preload_ring.h"
#include "audioengine/wave_devices.h"
#include "settings/song_settings.h"
#include "settings/transport_state.h"
#include "song/bar_changes.h"
#include "song/meter_map.h"
#include "tests/audio/playback/playback_fixture.h"
#include "tests/support/bar_repeat.h"

namespace vx::test {
namespace {

TEST(PreloadSizing, SlotsMultipleAndMergedBlockFromTheDriverBuffer) {
  struct Row {
    int32_t frames, rate, latencyMs;
    bool resampling;
    int32_t passes, align;
    int32_t slots, multiple, merged;
  } rows[] = {
      // 6 ms blocks: 166 slots, rounded to whole merged reads of 16 slots.
      {256, 44100, 1000, false, 1, 2, 160, 16, 16 * 512},
      // Speed or pitch: 500 ms of blocks instead of the preload length.
      {256, 44100, 1000, true, 1, 2, 80, 16, 16 * 512},
      // 21 ms blocks, merged by 4: 47 slots become 48.
      {1024, 48000, 1000, false, 1, 2, 48, 4, 4 * 2048},
      // 24-bit files: three bytes a sample.
      {1024, 48000, 1000, false, 1, 3, 48, 4, 4 * 3072},
      // Big buffers are read one slot at a time.
      {4096, 44100, 1000, false, 1, 2, 10, 1, 8192},
      // Two passes a buffer: the slot is one pass.
      {65536, 44100, 10000, false, 2, 2, 12, 1, 65536},
      // A short preload still holds two merged reads.
      {256, 44100, 12, false, 1, 2, 32, 16, 16 * 512},
      // 36 slots are 4.5 merged reads of 8: rounded half to even, 4 reads.
      {512, 44100, 432, false, 1, 2, 32, 8, 8 * 1024},
      // Tiny buffers: capped at 400 slots, kept a whole number of merged reads.
      {64, 44100, 1000, false, 1, 2, 384, 64, 64 * 128},
      {48, 48000, 1000, false, 1, 2, 340, 85, 85 * 96},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.frames << " frames, " << r.latencyMs << " ms, align " << r.align);
    const TPreloadSizing z = ComputePreloadSizing(r.frames, r.rate, r.latencyMs, r.resampling, r.passes, r.align);
    EXPECT_EQ(z.MaxBuffers, r.slots);
    EXPECT_EQ(z.BufferMultiple, r.multiple);
    EXPECT_EQ(z.MergedBytes, r.merged);
    EXPECT_EQ(z.MaxBuffers % z.BufferMultiple, 0);
    EXPECT_LE(z.MaxBuffers, 400);
  }
}

// Speed or pitch goes through the newer resampler, which takes varying
// amounts per pass: no merged reads, the preload length times the speed,
// twice, and never less than one pass may ask for at once.
TEST(PreloadRing, NewerResamplerReadsOnePassAtATime) {
  struct Row {
    int32_t frames, latencyMs;
    bool resampling;
    double speed;
    int32_t slots;
  };
  const Row rows[] = {
      // 6 ms blocks: 166 slots x 1.5 = 249, twice.
      {256, 1000, true, 1.5, 498},
      // Slower: 166 x 0.5 = 83, twice.
      {256, 1000, true, 0.5, 166},
      // Past the older ring's 400-slot cap.
      {256, 4000, true, 1.0, 1332},
      // A short preload still holds the stretcher's start-up: (4 x 256 + 64 +
      // 16384) / 256 rounded up, plus two.
      {256, 100, true, 1.0, 71},
      // Big buffers: 93 ms blocks, 10 slots, twice.
      {4096, 1000, true, 1.0, 20},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.frames << " frames, " << r.latencyMs << " ms, speed " << r.speed);
    const TPreloadSizing z = ComputePreloadSizing(r.frames, 44100, r.latencyMs, r.resampling, 1, 2, true, r.speed);
    EXPECT_EQ(z.BufferMultiple, 1);
    EXPECT_EQ(z.MergedBytes, r.frames * 2);
    EXPECT_EQ(z.MaxBuffers, r.slots);
  }
}

TEST(PreloadRing, ByteReadsThatWrapComeBackInOrder) {
  TPreloadBufObj ring;
  TPreloadSizing z;
  z.MaxBuffers = 4;
  z.BufferMultiple = 1;
  z.MergedBytes = 8;
  bool audio[97] = {};
  audio[3] = true;
  ASSERT_TRUE(ring.ReAllocPreloadBuffers(z, audio));
  EXPECT_EQ(ring.GetTrackSavedWaveOutBuf(1, 2), nullptr);  // no audio, no ring
  for (int slot = 1; slot <= 4; ++slot) {
    uint8_t* p = ring.GetTrackSavedWaveOutBuf(slot, 3);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>((slot - 1) * 8 + i);
  }
  EXPECT_EQ(ring.GetTrackSavedWaveOutBuf(5, 3), nullptr);
  struct Row {
    int32_t byteIndex, count;
    bool wraps;
  } rows[] = {{1, 32, false}, {9, 8, false}, {25, 8, false}, {29, 8, true}, {32, 3, true}, {17, 32, true}, {33, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.byteIndex << "+" << r.count);
    const uint8_t* p = ring.GetTrackSavedWaveOutBufByteBased(r.byteIndex, 3, r.count);
    if (r.byteIndex > 32) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p != ring.GetTrackSavedWaveOutBuf(1, 3) + r.byteIndex - 1, r.wraps);
    for (int i = 0; i < r.count; ++i) EXPECT_EQ(p[i], (r.byteIndex - 1 + i) % 32) << i;
  }
}

TEST(PreloadRing, LongPreloadGrowsFromAQuarterOfTheRing) {
  TPreloadBufObj ring;
  TPreloadSizing z = ComputePreloadSizing(256, 44100, 2000, false, 1, 2);  // 336 slots by 16
  bool audio[97] = {};
  ASSERT_TRUE(ring.ReAllocPreloadBuffers(z, audio));
  EXPECT_EQ(ring.RefillTarget(2000, false), 80);  // a quarter, rounded down to 16
  ring.NumFilledPreloadBuffers.store(80);
  EXPECT_EQ(ring.RefillTarget(2000, false), 96);  // grows by the filled share
  EXPECT_EQ(ring.RefillTarget(2000, true), 335);  // Shift: the whole ring (less one)
  EXPECT_EQ(ring.RefillTarget(200, false), 335);  // a short preload fills it all
}

class PreloadPlayback : public PlaybackFixture {
 protected:
  static std::vector<int16_t> Ramp(int n, int from = 0) {
    std::vector<int16_t> v(size_t(n), 0);
    for (int i = 0; i < n; ++i) v[size_t(i)] = int16_t((from + i) % 30000 + 1);
    return v;
  }
  void SetUp() override {
    PlaybackFixture::SetUp();
    AudioMod.MMEBlockBytes = 8192;
    Song.MixerTable.Volume[1] = Song.MixerTable.Volume[2] = 127;
  }
  void BuildRegions() {
    // Regions with a gap, one ending inside a block, a second track.
    Region(1, 0, Wave("a", Ramp(2100)), 4200);
    Region(1, 12, Wave("b", Ramp(7000, 5000)), 14000);  // from sample 2,205
    Region(1, 72, Wave("c", Ramp(3000, 20000)), 6000);   // from sample 13,230
    Region(2, 6, Wave("d", Ramp(9000, 100)), 18000);
    Song.MixerTable.Pan[2] = 127;
  }
  // Left and right floats of port 1 for the given number of frames, mixed
  // from the files in 4,096-frame blocks.
  std::vector<float> FromFiles(size_t frames) {
    std::vector<float> out;
    EXPECT_TRUE(PrepareSongMix(0));
    while (out.size() < 2 * frames) {
      MixAudioBlock(0, TrackReadBytes(), false, true);
      out.insert(out.end(), OutputPortFloats(1), OutputPortFloats(1) + TrackReadBytes());
    }
    out.resize(2 * frames);
    StopAudioPlayback();
    return out;
  }
};

TEST_F(PreloadPlayback, RingsWrapAndGiveTheSameMixAsTheFiles) {
  BuildRegions();
  const size_t frames = 16384;  // the song ends at frame 16,230
  const std::vector<float> expected = FromFiles(frames);
  // 1,024-frame slots read four at a time into rings of eight: the song wraps
  // each ring twice and more.
  const TPreloadSizing z = ComputePreloadSizing(1024, 44100, 0, false, 1, 2);
  ASSERT_EQ(z.MaxBuffers, 8);
  ASSERT_EQ(z.BufferMultiple, 4);
  ASSERT_TRUE(PrepareSongMix(0));
  ASSERT_TRUE(PreparePreloadRings(z));
  EXPECT_EQ(PreloadVars.PreloadBuffers.NumFilledPreloadBuffers.load(), 8);  // the start fills the ring by whole merged reads
  // A pass of another size (the driver's buffer changed) is not served.
  EXPECT_FALSE(PossiblyGetMergedPreloadBuf(512));
  EXPECT_EQ(PreloadVars.PreloadBuffers.NumFilledPreloadBuffers.load(), 8);
  std::vector<float> got;
  int idle = 0;
  while (got.size() < 2 * frames && idle < 3) {
    if (!PossiblyGetMergedPreloadBuf(1024)) {
      ++idle;
      PossiblyAddToPreloadBuf();  // what the main window's timer does
      continue;
    }
    idle = 0;
    got.insert(got.end(), OutputPortFloats(1), OutputPortFloats(1) + 2 * 1024);
    ReleaseMergedPreloadBuf();
  }
  ASSERT_EQ(got.size(), 2 * frames);
  size_t diff = 0;
  for (size_t i = 0; i < got.size(); ++i) diff += got[i] != expected[i];
  EXPECT_EQ(diff, 0u);
  EXPECT_NE(*std::max_element(got.begin(), got.end()), 0.0f);
  // Played out: the rings run dry and the end is reported.
  for (int i = 0; i < 100 && WaveDev.PlayBytesRemaining.load() > 0; ++i) {
    if (PossiblyGetMergedPreloadBuf(1024)) ReleaseMergedPreloadBuf();
    else PossiblyAddToPreloadBuf();
  }
  EXPECT_EQ(WaveDev.PlayBytesRemaining.load(), 0);
  // The end stops the consumer before the buffers go.
  EndPreloadPlayback();
  EXPECT_FALSE(PossiblyGetMergedPreloadBuf(1024));
  EXPECT_FALSE(PreloadPlaybackActive());
}

// The refill unrolls a repeated bar and the song's loop into the rings: the
// driver's side takes one stream, the same as the wave devices' block cycle
// splices.
TEST_F(PreloadPlayback, RepeatsAndTheLoopAreUnrolledIntoTheRings) {
  ASSERT_TRUE(InitMeterMap());
  const int32_t barSamples = 88200;  // a 4/4 bar of 480 ticks at 240 ticks a second
  struct Case {
    const char* what;
    bool loop;
    int32_t loopEnd = 960;
  };
  // A loop of 0.1 s is lengthened to four of the refill's merged reads
  // (4,096 frames each), as the wave devices lengthen it to four blocks.
  for (const Case& c : {Case{"bar 2 played twice", false}, Case{"bar 2 as the loop", true},
                        Case{"a loop of 0.1 s", true, 504}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_TRUE(InitMeterMap());
    ClearBarChanges();
    Region(1, 0, Wave(c.loop ? "loop" : "bars", Ramp(3 * barSamples)), 6 * barSamples);
    SetBarRepeat(2, 1, 1);
    AudioPlay.PlayRun.Loop = c.loop;
    SongSettings.SetInt32(6424, 480);
    SongSettings.SetInt32(6428, c.loopEnd);
    const size_t frames = 4 * size_t(barSamples);
    std::vector<float> expected;
    ASSERT_TRUE(PrepareSongMix(0));
    PrepareRepeats(0);
    while (expected.size() < 2 * frames) {
      MixSongBlock(TrackReadBytes());
      expected.insert(expected.end(), OutputPortFloats(1), OutputPortFloats(1) + TrackReadBytes());
    }
    expected.resize(2 * frames);
    StopAudioPlayback();

    const TPreloadSizing z = ComputePreloadSizing(1024, 44100, 0, false, 1, 2);
    ASSERT_TRUE(PrepareSongMix(0));
    PrepareRepeats(0);
    ASSERT_TRUE(PreparePreloadRings(z));
    std::vector<float> got;
    int idle = 0;
    while (got.size() < 2 * frames && idle < 3) {
      if (!PossiblyGetMergedPreloadBuf(1024)) {
        ++idle;
        PossiblyAddToPreloadBuf();
        continue;
      }
      idle = 0;
      got.insert(got.end(), OutputPortFloats(1), OutputPortFloats(1) + 2 * 1024);
      ReleaseMergedPreloadBuf();
    }
    got.resize(std::min(got.size(), 2 * frames));
    ASSERT_EQ(got.size(), 2 * frames);
    size_t diff = 0;
    for (size_t i = 0; i < got.size(); ++i) diff += got[i] != expected[i];
    EXPECT_EQ(diff, 0u);
    // The section is heard again where it ends: bar 3's start, or four
    // blocks after the short loop's start.
    const size_t pass = c.loopEnd == 960 ? size_t(barSamples) : 4 * 4096;
    EXPECT_EQ(got[2 * (size_t(barSamples) + pass)], got[2 * size_t(barSamples)]);
    EXPECT_NE(got[2 * (size_t(barSamples) + pass) - 2], got[2 * size_t(barSamples) - 2]);
    EXPECT_NE(got[2 * size_t(barSamples)], 0.0f);
    EndPreloadPlayback();
    StopAudioPlayback();
    AudioPlay.PlayRun.Loop = false;
    ClearBarChanges();
  }
}


// A song at 44.1 kHz played through a 48 kHz driver: the rings go through a
// resampler of the quality the driver dialog stores, so Fast and Best give
// different streams, both holding the song's tone at its level.
TEST_F(PreloadPlayback, RateChangeTakesTheStoredResamplerQuality) {
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * double(i) / 44100.0)));
  const std::string path = Wave("tone", tone);
  auto play = [&](int quality) {
    MainOptions.SetByte(kAsioResamplerQualityOption, uint8_t(quality));
    Region(1, 0, path, int32_t(2 * tone.size()));
    const TPreloadSizing z = ComputePreloadSizing(1024, 48000, 0, false, 1, 2);
    EXPECT_TRUE(PrepareSongMix(0));
    EXPECT_TRUE(PreparePreloadRings(z, 48000));
    std::vector<float> got;
    int idle = 0;
    while (got.size() < 2 * 16384 && idle < 3) {
      if (!PossiblyGetMergedPreloadBuf(1024)) {
        ++idle;
        PossiblyAddToPreloadBuf();
        continue;
      }
      idle = 0;
      got.insert(got.end(), PreloadPortFloats(1), PreloadPortFloats(1) + 2 * 1024);
      ReleaseMergedPreloadBuf();
    }
    EndPreloadPlayback();
    StopAudioPlayback();
    ResetEventLists();
    return got;
  };
  const std::vector<float> fast = play(1), best = play(4);
  ASSERT_EQ(fast.size(), 2u * 16384);
  ASSERT_EQ(best.size(), fast.size());
  // Past the resamplers' start-up, both carry the tone near its full level.
  for (const std::vector<float>* v : {&fast, &best}) {
    float peak = 0;
    for (size_t i = 2 * 8192; i < v->size(); ++i) peak = std::max(peak, std::fabs((*v)[i]));
    EXPECT_GT(peak, 0.3f);
    EXPECT_LT(peak, 0.7f);
  }
  size_t diff = 0;
  for (size_t i = 2 * 8192; i < fast.size(); ++i) diff += std::fabs(fast[i] - best[i]) > 1e-6f;
  EXPECT_GT(diff, 100u);
}

}  // namespace
}  // namespace vx::test
