// The rhythm-section solo's recognition of drum and bass tracks and the solo
// flags it leaves: channels, names, the single-note ratio and the average
// pitch, and tracks without notes.
#include <gtest/gtest.h>

#include "core/song_texts.h"
#include "mainwindow/rhythm_solo.h"
#include "settings/ini_variables.h"
#include "song/tempo_map.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

class RhythmSoloTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;
    ASSERT_TRUE(InsertTempo(0, false, 120.0));
    ChordNoteSeparationMS = 63;
    ChordTotalSeparationMS = 63;
    saved = Ini.DrumChannel;
    Ini.DrumChannel = 10;
    for (int t = 1; t <= kSongTrackCount; ++t) {
      TrackNames[t].clear();
      Song.TrackVars->Channel[t] = 0;
      Song.TrackVars->Patch[t] = -1;
    }
  }
  void TearDown() override {
    Ini.DrumChannel = saved;
    for (int t = 1; t <= kSongTrackCount; ++t) TrackNames[t].clear();
    EditingTest::TearDown();
  }
  // A line of quarter notes around a pitch (alternating a tone up).
  static void Line(int track, int pitch, int notes = 16) {
    for (int i = 0; i < notes; ++i) Add(track, i * 480, 0x90, static_cast<uint8_t>(pitch + (i % 2) * 2), 100, 400);
  }
  uint8_t saved = 0;
};

TEST_F(RhythmSoloTest, RecognisesDrumsAndBass) {
  Add(1, 0, 0xB9, 7, 100, 0);  // drum channel as forced channel, no notes
  Song.TrackVars->Channel[1] = 10;
  Line(2, 60);
  TrackNames[2] = "Bassoon";
  Line(3, 60);
  TrackNames[3] = "Fretless Bass";
  Line(4, 35);  // average 36
  Line(5, 47);  // average 48
  for (int i = 0; i < 16; ++i)  // chords low down: not mostly single notes
    for (int n : {30, 34, 37}) Add(6, i * 480, 0x90, static_cast<uint8_t>(n), 100, 400);
  for (int i = 0; i < 20; ++i) Add(7, i * 120, 0x99, 36, 100, 60);  // drums on channel 10
  Add(8, 0, 0xB0, 7, 100, 0);                                       // no notes at all
  Add(8, 10, 0xB0, 7, 90, 0);
  Song.TimeVars->CurrentTick = 960;
  SoloMatchingInstrumentTracks();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 960);  // the position comes back
  const bool want[] = {false, true, false, true, true, false, false, true, false};
  for (int t = 1; t <= 8; ++t) EXPECT_EQ(Song.TrackVars->Solo[t], want[t]) << "track " << t;
  EXPECT_FALSE(MostNotesOnDrumChannel(8));
  EXPECT_FALSE(IsBassTrack(8));
}

}  // namespace
}  // namespace vx
