/*
 * Renders short synthetic sources through TBeatMapStretch and checks the level at chosen frames.
 * Each measure of the source holds its own constant level, so an output value tells which measure
 * is sounding and with what gain. The usual order is to hand over the source, set pan, gains,
 * jumps, tempo changes or notes, jump to tick 0, and then pull blocks until enough frames have
 * come or the source runs out. Block sizes are passed and returned in bytes, while positions are
 * in frames.
 */
#include "audio/beatmap/beatmap_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vx {
namespace {

// 120 BPM, 120 ticks a beat, 480 ticks a measure: 88,200 frames a measure.
constexpr int kMeasure = 88200;

// A source whose measure k (from 1) holds the constant k x 1,000 on the left
// and k x 500 on the right (stereo).
std::vector<int16_t> MeasureLevels(int measures, int channels) {
  std::vector<int16_t> v(size_t(measures) * kMeasure * size_t(channels));
  for (int m = 0; m < measures; ++m)
    for (int f = 0; f < kMeasure; ++f)
      for (int c = 0; c < channels; ++c)
        v[(size_t(m) * kMeasure + size_t(f)) * size_t(channels) + size_t(c)] = int16_t((m + 1) * (c ? 500 : 1000));
  // The levels fit 16 bits up to 32 measures; a 33rd would need 33,000.
  return v;
}

// Pulls blocks of at most 4,096 frames until the request is met or the stretcher returns zero or
// less. The result is cut to what was delivered, so its size shows where the sound ended.
std::vector<int16_t> Render(TBeatMapStretch& b, int frames) {
  std::vector<int16_t> out(size_t(frames) * size_t(b.nDestChannels), 0);
  int done = 0;
  while (done < frames) {
    const int n = b.GetStretchSamplesElastique(out.data() + size_t(done) * size_t(b.nDestChannels),
                                               std::min(4096, frames - done) * b.DestSampFrameSizeBytes, false);
    if (n <= 0) break;
    done += n / b.DestSampFrameSizeBytes;
  }
  out.resize(size_t(done) * size_t(b.nDestChannels));
  return out;
}

TEST(BeatMapStretch, ChannelsAndPan) {
  struct Case {
    int srcCh;
    bool destStereo;
    int pan;
    double left, right;
  } cases[] = {
      {2, false, 0, 750, 0},     // stereo to mono: the average
      {1, true, 0, 1000, 1000},  // mono to stereo, centre
      {1, true, -64, 1000, 0},   // hard left
      {1, true, 64, 0, 1000},    // hard right
      {2, true, 0, 1000, 500},
  };
  for (const auto& c : cases) {
    TBeatMapStretch b;
    b.TakeSourceAudio(MeasureLevels(1, c.srcCh), c.srcCh, 44100, c.destStereo);
    b.MIDIPan = c.pan;
    b.JumpToTick(0, 0, false);
    const auto out = Render(b, 2000);
    ASSERT_EQ(out.size(), size_t(2000) * (c.destStereo ? 2 : 1));
    EXPECT_NEAR(out[1000 * (c.destStereo ? 2 : 1)], c.left, 1) << c.srcCh << " " << c.pan;
    // Frame 1,000 of interleaved stereo is at 2,000 for the left and 2,001 for the right.
    if (c.destStereo) EXPECT_NEAR(out[2001], c.right, 1) << c.srcCh << " " << c.pan;
  }
}

TEST(BeatMapStretch, VolumeAndMeasureGains) {
  struct Case {
    uint8_t volume;
    // Volume 90 leaves the level alone, and others scale it by (volume / 90) squared: 127 gives
    // about 1,991. A measure gain of 10 is held to 4.
    double measureGain, expected;
  } cases[] = {{90, 1.0, 1000}, {127, 1.0, 1000 * (127.0 / 90) * (127.0 / 90)}, {90, 10.0, 4000}, {90, 0.00001, 0}};
  for (const auto& c : cases) {
    TBeatMapStretch b;
    b.TakeSourceAudio(MeasureLevels(1, 1), 1, 44100, false);
    b.MIDIVolume = c.volume;
    b.MeasureGainMulAry[0] = c.measureGain;
    b.JumpToTick(0, 0, false);
    const auto out = Render(b, 2000);
    ASSERT_EQ(out.size(), 2000u);
    EXPECT_NEAR(out[1000], c.expected, 1.5) << int(c.volume) << " " << c.measureGain;
  }
}

TEST(BeatMapStretch, JumpArrayZeroIsASilentMeasureAndTheNextStartsOnTime) {
  TBeatMapStretch b;
  b.TakeSourceAudio(MeasureLevels(4, 1), 1, 44100, false);
  b.PlayUsingJumpMeasureAry = true;
  // The jump array counts from 1, unlike MeasureGainMulAry, whose first measure is 0.
  b.JumpMeasureAry[1] = 1;
  b.JumpMeasureAry[2] = 0;
  b.JumpMeasureAry[3] = 3;
  b.SetJumpMeasureAryNumMeasures(3);
  b.JumpToTick(0, 0, false);
  EXPECT_EQ(b.GetSampsToEndOfMeasureAryAtDestTempo(), 3 * kMeasure);
  // Asks for 500 frames too many. The sound still ends after the three listed measures, although
  // the source has a fourth.
  const auto out = Render(b, 3 * kMeasure + 500);
  ASSERT_EQ(out.size(), size_t(3 * kMeasure));
  EXPECT_NEAR(out[kMeasure / 2], 1000, 1);
  EXPECT_EQ(out[kMeasure + kMeasure / 2], 0);
  // Measure 3 crossfades in over 441 frames from the measure line.
  EXPECT_NEAR(out[2 * kMeasure + 441 + 10], 3000, 1);
  // Ten frames before the line it is still silent, so the crossfade does not begin early.
  EXPECT_LT(std::abs(out[2 * kMeasure - 10]), 1);
}

TEST(BeatMapStretch, SixthStackedCrossfadeDropsTheOldest) {
  TBeatMapStretch b;
  b.TakeSourceAudio(MeasureLevels(2, 1), 1, 44100, false);
  for (int i = 1; i <= 6; ++i) b.AddXFade(i * 1000, 441, true);
  // Five fades are the limit, with the newest at index 0 and the older ones moved up.
  EXPECT_EQ(b.NumXFades, 5);
  EXPECT_EQ(b.XFade_OutIdx[0], 6000);
  EXPECT_EQ(b.XFade_PreviousIdx[0], 5000);
  EXPECT_EQ(b.XFade_OutIdx[4], 2000);  // the fade to 1,000 fell off
  const auto out = Render(b, 1000);
  EXPECT_EQ(out.size(), 1000u);
  // A fade lasts 441 frames, so all of them have run out within the 1,000 rendered.
  EXPECT_EQ(b.NumXFades, 0);
}

TEST(BeatMapStretch, TempoChangeInsideABlockShortensItAndTheNextBlends) {
  TBeatMapStretch b;
  b.TakeSourceAudio(MeasureLevels(2, 1), 1, 44100, false);
  TTempoAry ary{};
  // The tempo drops to 60 at output frame 1,000.
  ary[0] = TTempoMapElem{60.0, 1000};
  b.SetTempoAry(&ary, 1);
  b.CalcLenOfMeasureAryInSampsAtDestTempo();
  b.JumpToTick(0, 0, false);
  std::vector<int16_t> out(4096, 0);
  // The block stops at the change, giving 1,000 of the 4,096 frames asked for; a caller must go by
  // the returned size.
  EXPECT_EQ(b.GetStretchSamplesElastique(out.data(), 4096 * 2, false), 1000 * 2);
  // Back at 0, the blend is still to come; after the next block it has reached its full 441
  // frames.
  EXPECT_EQ(b.StretcherXFadeIdx, 0);
  EXPECT_DOUBLE_EQ(b.DestTempo, 60.0);
  EXPECT_EQ(b.TempoAryIdx_ChaseForwardOnly, 1);
  EXPECT_GT(b.GetStretchSamplesElastique(out.data(), 2048 * 2, false), 0);
  EXPECT_EQ(b.StretcherXFadeIdx, 441);
  // The source beyond the change lasts twice as long at half the tempo.
  EXPECT_NEAR(b.LenOfMeasureAryInSampsAtDestTempo, 1000 + (2.0 * kMeasure - 1000) * 2, 1);
}

TEST(BeatMapStretch, PastTheSourceEndFewerBytesThenMinusOne) {
  TBeatMapStretch b;
  std::vector<int16_t> src(3000, 1000);
  b.TakeSourceAudio(src, 1, 44100, false);
  b.JumpToTick(0, 0, false);
  std::vector<int16_t> out(2048, 0);
  EXPECT_EQ(b.GetStretchSamplesElastique(out.data(), 2048 * 2, false), 2048 * 2);
  // The last block is short: 952 frames, or 1,904 bytes. The end is reported as -1 by the call
  // after it.
  EXPECT_EQ(b.GetStretchSamplesElastique(out.data(), 2048 * 2, false), (3000 - 2048) * 2);
  EXPECT_EQ(b.GetStretchSamplesElastique(out.data(), 2048 * 2, false), -1);
  TBeatMapStretch empty;
  EXPECT_EQ(empty.GetStretchSamplesElastique(out.data(), 100, false), -1);
  // A request for nothing returns 0 even at the end of the source, so 0 does not mean the sound is
  // over.
  EXPECT_EQ(b.GetStretchSamplesElastique(out.data(), 0, false), 0);
}

TEST(BeatMapStretch, ScheduledNoteOnsAndRestsSoundInTheRender) {
  TBeatMapStretch b;
  b.TakeSourceAudio(MeasureLevels(4, 1), 1, 44100, false);
  // At 120 BPM and 120 ticks a beat a second is 240 ticks, so the 60 ticks of this note last a
  // quarter of a second.
  ASSERT_TRUE(b.AssignNoteDef(38, 0, 60, 90));  // the first quarter second, level 1,000
  b.ScheduleARest(240, 240);                   // silence from 1 s (80 ms early) to 2 s
  b.ScheduleBeatMapStretchMIDINoteOn(38, 127, 360, 60);  // a shot at 1.5 s
  b.JumpToTick(0, 0, false);
  const auto out = Render(b, 2 * 44100);
  ASSERT_EQ(out.size(), size_t(2 * 44100));
  // The rest starts 80 ms early, which is 3,528 frames; 100 frames before that the source still
  // sounds.
  EXPECT_NEAR(out[44100 - 3528 - 100], 1000, 1);
  EXPECT_EQ(out[44100 + 1000], 0);
  // Tick 360 is frame 66,150, inside the rest, so the level heard here has to come from the
  // scheduled note.
  EXPECT_NEAR(out[66150 + 1000], 1000, 1);
}

}  // namespace
}  // namespace vx
