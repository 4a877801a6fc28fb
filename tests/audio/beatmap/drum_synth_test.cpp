/*
 * Exercises the sampled-drum voices and the beat-map schedules on synthetic input, without files.
 * The synth tests point the synth at a constant source, define a note as a slice of it, start the
 * note and pull samples, so the output level shows gain and start time directly. The schedule
 * tests fill the note and rest arrays of TBeatMapStretch and read them back.
 */
#include "audio/beatmap/drum_synth.h"

#include <gtest/gtest.h>

#include <vector>

#include "audio/beatmap/beatmap_stretch.h"

namespace vx {
namespace {

// A mono source of 10,000 frames at a constant level.
struct ConstSource {
  std::vector<int16_t> audio = std::vector<int16_t>(10000, 16000);
};

TEST(DrumSynth, VelocityGivesSquaredAmplitude) {
  ConstSource src;
  // Velocity 64 should give 16000 x (64/127) squared, about 4,063.
  for (auto [vel, expected] : {std::pair{127, 16000.0}, std::pair{64, 16000.0 * (64.0 / 127) * (64.0 / 127)}}) {
    TDrumSynth s;
    s.AssignSrcWavePtrs(src.audio.data(), 10000, false, false);
    ASSERT_TRUE(s.AssignNoteDef(36, 0, 5000, 0, 360, 90));
    s.MIDINoteOn(36, vel, 0);
    std::vector<int16_t> out(100, 0);
    // The length is in bytes: 200 for 100 mono samples.
    s.GetSynthSamples(out.data(), 200, true, 1.0, 1.0, 1.0);
    EXPECT_NEAR(out[50], expected, 1.0) << vel;
  }
}

TEST(DrumSynth, WaitScalesWithTempoRatio) {
  ConstSource src;
  TDrumSynth s;
  s.AssignSrcWavePtrs(src.audio.data(), 10000, false, true);
  ASSERT_TRUE(s.AssignNoteDef(40, 0, 9000, 0, 360, 90));
  s.TempoRatio = 0.5;
  s.MIDINoteOn(40, 127, 1000);
  std::vector<float> l(3000, 0), r(3000, 0);
  s.GetSynthSamplesSplitFloat(l.data(), r.data(), 3000 * 4, true, 1.0, 1.0, 1.0);
  // A wait of 1,000 frames at ratio 0.5 lasts 1000 / 0.5 = 2,000 frames, so frame 1999 is still
  // silent.
  EXPECT_EQ(l[1999], 0.0f);
  EXPECT_GT(l[2000], 0.4f);
  EXPECT_GT(r[2000], 0.4f);
}

TEST(DrumSynth, RefusesSlicesBeyondTheSourceAndStealsTheLongestPlayedVoice) {
  ConstSource src;
  TDrumSynth s;
  s.AssignSrcWavePtrs(src.audio.data(), 10000, false, false);
  // The end frame is inclusive: 9999 is the last of 10,000 frames, so 10000 is refused.
  EXPECT_FALSE(s.AssignNoteDef(1, 0, 10000, 0, 360, 90));
  EXPECT_FALSE(s.AssignNoteDef(128, 0, 100, 0, 360, 90));
  ASSERT_TRUE(s.AssignNoteDef(1, 0, 9999, 0, 360, 90));
  std::vector<int16_t> out(10, 0);
  // Voice v starts v x 10 frames after the first, so voice 0 has played longest.
  for (int v = 0; v < TDrumSynth::kNumVoices; ++v) {
    s.MIDINoteOn(1, 100, 0);
    s.GetSynthSamples(out.data(), 20, true, 1.0, 1.0, 1.0);
  }
  for (const auto& o : s.Osc) ASSERT_TRUE(o.IsAssigned);
  const int32_t playedBefore = s.Osc[0].NoteSampIdx;
  s.MIDINoteOn(1, 50, 0);
  EXPECT_EQ(s.Osc[0].NoteSampIdx, 0) << "voice 0 had played " << playedBefore;
  EXPECT_EQ(s.Osc[0].Vel, 50);
  for (int v = 1; v < TDrumSynth::kNumVoices; ++v) EXPECT_EQ(s.Osc[size_t(v)].Vel, 100);
}

TEST(BeatSchedules, EqualTicksKeepTheirOrderAndOverflowIsDropped) {
  TBeatMapStretch b;
  b.ScheduleBeatMapStretchMIDINoteOn(1, 100, 480, 10);
  b.ScheduleBeatMapStretchMIDINoteOn(2, 100, 240, 10);
  b.ScheduleBeatMapStretchMIDINoteOn(3, 100, 240, 10);
  b.ScheduleBeatMapStretchMIDINoteOn(4, 100, 0, 10);
  ASSERT_EQ(b.NumNoteOns, 4);
  // Ordered by tick: 0, then the two at 240 as they were added, then 480.
  const int order[] = {4, 2, 3, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.NoteOnAry[size_t(i)].NoteNum, order[i]);
  for (int i = 0; i < 2100; ++i) b.ScheduleBeatMapStretchMIDINoteOn(5, 1, 2000 - i, 1);
  EXPECT_EQ(b.NumNoteOns, kScheduleLen);
  for (int i = 0; i < 2100; ++i) b.ScheduleARest(i, 1);
  EXPECT_EQ(b.NumRests, kScheduleLen);
}

TEST(BeatSchedules, RestsStartEightyMillisecondsEarlyPastTheStart) {
  TBeatMapStretch b;  // 120 BPM, 120 ticks a beat: 240 ticks a second
  b.ScheduleARest(0, 120);
  b.ScheduleARest(240, 120);
  EXPECT_EQ(b.RestAry[0].StartSamp, 0);
  // Tick 240 is one second, 44,100 frames, and 80 ms is 3,528 frames; the end at tick 360, 1.5
  // seconds, is not moved.
  EXPECT_EQ(b.RestAry[1].StartSamp, 44100 - 3528);
  EXPECT_EQ(b.RestAry[1].EndSamp, 44100 + 22050);
}

}  // namespace
}  // namespace vx
