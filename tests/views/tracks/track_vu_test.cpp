// The Tracks window's level rings and live recording tables: a played MIDI
// note's levels by volume and pan and its decaying tail, an audio block's
// instant attack and 250 ms release, the ring slots the block mix advances,
// the notes and input levels a recording keeps.
#include "views/tracks/track_vu.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/base/audio_module.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

class TrackVUTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ResetAudioModule();
    // 1,000 ticks a second: a tick is a millisecond.
    Song.TempoVars->PPQ = 1000;
    ASSERT_TRUE(InsertTempo(0, false, 60.0));
    ChaseTempoToTick(0);
    ResetTrackVU(0);
    ClearRecordedNotes();
    ClearRecordedLevels();
    TrackVu.TrackVU.OldAddAVULevelIndx = -1;
    TrackVu.TrackVU.AddAVULevelIndx = -1;
    TrackVu.TrackVU.OldAddAVULevelMs = 0;
    TrackVu.TrackVU.AddAVULevelMs = 0;
    Song.TrackVars->TrackType[1] = 1;
    Song.TrackVars->TrackType[2] = 2;
    Song.Switches->Recording = false;
  }
  static float L(int t, int i) { return TrackVu.TrackVU.CurrentLeftVULevel[size_t(t)][size_t(i)].load(); }
  static float R(int t, int i) { return TrackVu.TrackVU.CurrentRightVULevel[size_t(t)][size_t(i)].load(); }
};

TEST_F(TrackVUTest, MidiNoteLevelsFollowVolumeAndPan) {
  const struct {
    int volume, pan, vel;
    double left, right;
  } table[] = {
      {127, 64, 127, 1.0, 1.0},
      {127, 0, 127, 1.0, 0.0},
      {127, 1, 127, 1.0, 0.0},
      {127, 127, 127, 0.0, 1.0},
      {127, 2, 127, 1.0, 2.0 / 64},
      {127, 32, 127, 1.0, 0.5},
      {127, 96, 127, 0.5, 1.0},
      {127, 126, 127, 2.0 / 64, 1.0},
      {64, 64, 127, 64.0 / 127, 64.0 / 127},
      {127, 64, 0, 0.0, 0.0},
  };
  for (const auto& row : table) {
    float l, r;
    MidiVULevels(row.volume, row.pan, row.vel, l, r);
    EXPECT_NEAR(l, row.left, 1e-6) << row.volume << " " << row.pan << " " << row.vel;
    EXPECT_NEAR(r, row.right, 1e-6) << row.volume << " " << row.pan << " " << row.vel;
  }
}

TEST_F(TrackVUTest, MidiNoteWritesADecayingTailThatOnlyALouderNoteReplaces) {
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  // At 4.95 s the ring index is 49: the tail wraps to 0 and on.
  AddAMidiVULevel(1, 64, 4950);
  const float v = 64.0f / 127;
  EXPECT_NEAR(L(1, 49), v, 1e-6);
  EXPECT_NEAR(L(1, 0), v * 0.9f, 1e-6);
  EXPECT_NEAR(R(1, 47), v * std::pow(0.9f, 48), 1e-6);
  EXPECT_EQ(L(1, 48), 0.0f) << "49 entries, the one before the index stays";
  // A softer note at the same place leaves the louder tail alone.
  AddAMidiVULevel(1, 32, 4950);
  EXPECT_NEAR(L(1, 0), v * 0.9f, 1e-6);
  // A louder one overwrites it.
  AddAMidiVULevel(1, 127, 4950);
  EXPECT_NEAR(L(1, 49), 1.0f, 1e-6);
  EXPECT_NEAR(L(1, 0), 0.9f, 1e-6);
  // Audio tracks take no MIDI levels.
  AddAMidiVULevel(2, 127, 0);
  EXPECT_EQ(L(2, 0), 0.0f);
}

TEST_F(TrackVUTest, AudioPeaksAttackAtOnceAndReleaseOver250Ms) {
  SetLiveLevelPosition(1000);  // slot 10
  SetLiveLevelPosition(1000);
  AddAnAudioVULevel(2, 32767, 32767, true, true);
  EXPECT_FLOAT_EQ(TrackVu.TrackVU.CurrentLeftVULevelRaw[2].load(), 1.0f);
  EXPECT_FLOAT_EQ(TrackVu.TrackVU.CurrentRightVULevelRaw[2].load(), 1.0f);
  // 125 ms later a silent block: the raw level falls halfway.
  SetLiveLevelPosition(1125);
  AddAnAudioVULevel(2, 0, 0, true, true);
  EXPECT_NEAR(TrackVu.TrackVU.CurrentLeftVULevelRaw[2].load(), 0.5f, 1e-6);
  // The ring entries passed over (10 up to 11) took the square root of the raw level then.
  EXPECT_NEAR(L(2, 10), 1.0f, 1e-6);
  // Only the side asked for moves.
  SetLiveLevelPosition(1375);
  AddAnAudioVULevel(2, 0, 0, false, true);
  EXPECT_NEAR(TrackVu.TrackVU.CurrentLeftVULevelRaw[2].load(), 0.5f, 1e-6);
  EXPECT_NEAR(TrackVu.TrackVU.CurrentRightVULevelRaw[2].load(), 0.0f, 1e-6);
  // Below the floor counts as silence; MIDI tracks take no audio levels.
  AddAnAudioVULevel(1, 32767, 32767, true, true);
  EXPECT_EQ(TrackVu.TrackVU.CurrentLeftVULevelRaw[1].load(), 0.0f);
}

TEST_F(TrackVUTest, BlockTimeMovesOnEvery50MsAndSlotsEvery100) {
  const struct {
    int64_t ms;
    int oldIndx, indx;
    int64_t oldMs, nowMs;
  } steps[] = {
      {30, -1, 0, 0, 0},
      {60, -1, 0, 0, 60},
      {120, 0, 1, 60, 120},
      {5010, 1, 0, 120, 5010},
  };
  for (const auto& s : steps) {
    SetLiveLevelPosition(s.ms);
    EXPECT_EQ(TrackVu.TrackVU.OldAddAVULevelIndx.load(), s.oldIndx) << s.ms;
    EXPECT_EQ(TrackVu.TrackVU.AddAVULevelIndx.load(), s.indx) << s.ms;
    EXPECT_EQ(TrackVu.TrackVU.OldAddAVULevelMs.load(), s.oldMs) << s.ms;
    EXPECT_EQ(TrackVu.TrackVU.AddAVULevelMs.load(), s.nowMs) << s.ms;
  }
  EXPECT_EQ(VURingIndexOfTick(4999), 49);
  EXPECT_EQ(VURingIndexOfTick(5000), 0);
  EXPECT_EQ(VURingIndexOfTick(12345), 23);
}

TEST_F(TrackVUTest, DrawnEntriesAndTheFiveBeforeAreCleared) {
  for (int i = 0; i < kVURingSize; ++i) TrackVu.TrackVU.CurrentLeftVULevel[1][size_t(i)] = 0.5f;
  EXPECT_FLOAT_EQ(VULevelAt(1, false, 2), 0.5f);
  ClearVUEntry(1, false, 2);
  ClearVUTrail(1, 2);
  for (int i : {2, 1, 0, 49, 48, 47}) EXPECT_EQ(L(1, i), 0.0f) << i;
  EXPECT_FLOAT_EQ(L(1, 46), 0.5f);
  EXPECT_FLOAT_EQ(L(1, 3), 0.5f);
}

TEST_F(TrackVUTest, RecordedNotesFoldIntoFourOctavesAndStopAt9999) {
  const struct {
    int in, kept;
  } folds[] = {{0, 36}, {127, 79}, {36, 36}, {83, 83}, {84, 72}, {35, 47}, {60, 60}, {254, 254}, {255, 255}, {128, 128}};
  for (const auto& f : folds) EXPECT_EQ(FoldRecordedNote(f.in), f.kept) << f.in;
  // Nothing is kept unless the transport records.
  StoreRecordedMIDINote(60, 10);
  EXPECT_EQ(TrackVu.RecordedNoteCount, 0);
  Song.Switches->Recording = true;
  for (int i = 0; i < 3; ++i) StoreRecordedMIDINote(60, 100 + i);
  EXPECT_EQ(TrackVu.RecordedNoteCount, 3);
  // The position went back (a recording loop): the table starts again.
  StoreRecordedMIDINote(0, 5);
  EXPECT_EQ(TrackVu.RecordedNoteCount, 1);
  EXPECT_EQ(TrackVu.RecordedNoteTable[1].Note, 36);
  EXPECT_EQ(TrackVu.RecordedNoteTable[1].Time, 5);
  for (int i = 1; i < 10000; ++i) StoreRecordedMIDINote(60, 10 + i);
  EXPECT_EQ(TrackVu.RecordedNoteCount, 9999) << "the 10,000th note is not stored";
  EXPECT_EQ(TrackVu.RecordedNoteTable[9999].Time, 10 + 9998);
}

TEST_F(TrackVUTest, RecordedLevelsKeepOnePeakPer200Ms) {
  Song.Switches->Recording = true;
  StoreRecordedVULevel(10, 100, 50000);  // the first entry
  ASSERT_EQ(TrackVu.RecordedLevelCount, 1);
  EXPECT_EQ(TrackVu.RecordedLevelTable[1].Level, 10 - 25);
  // 150 ms later: too soon, only the peak is kept.
  StoreRecordedVULevel(20, 250, 50150);
  StoreRecordedVULevel(15, 300, 50190);
  EXPECT_EQ(TrackVu.RecordedLevelCount, 1);
  // 200 ms after the first: stored with the peak since it.
  StoreRecordedVULevel(5, 400, 50200);
  ASSERT_EQ(TrackVu.RecordedLevelCount, 2);
  EXPECT_EQ(TrackVu.RecordedLevelTable[2].Level, 20 - 25);
  EXPECT_EQ(TrackVu.RecordedLevelTable[2].Time, 400);
  StoreRecordedVULevel(3, 600, 50400);
  EXPECT_EQ(TrackVu.RecordedLevelTable[3].Level, 3 - 25) << "the peak was used up";
  // Stopped: nothing.
  Song.Switches->Recording = false;
  StoreRecordedVULevel(25, 900, 51000);
  EXPECT_EQ(TrackVu.RecordedLevelCount, 3);
}

}  // namespace
}  // namespace vx
