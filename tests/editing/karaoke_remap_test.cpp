// The karaoke remap: positions 1-6 take their mapped tracks (the lyric
// positions only their text events), every other track with data follows
// from position 7, and the header texts and placeholders are in place.
#include "editing/karaoke_remap.h"

#include <cstring>
#include <string>

#include "core/song_texts.h"
#include "song/mixer_table.h"
#include "song/text_pool.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

class KaraokeRemapTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    InitMixerTable();
    for (int t = 1; t <= kSongTrackCount; ++t) TrackNames[t].clear();
  }
  static void Lyric(int slot, int32_t tick, const char* text) {
    std::string s = text;
    Add(slot, tick, kTextEventType, 0, 0)->Dur = AddPoolText(s);
  }
  static std::string FirstText(int slot) {
    EvPntr e = Song.TrackEventHeads[slot];
    if (!e || e->EventType != kTextEventType) return {};
    const char* t = GetPoolText(e->Dur);
    return t ? t : "";
  }
  static bool OnlyPlaceholder(int slot) {
    return Slot(slot) == std::vector<Ev>{{0, 0xB0, 64, 0, 0}};
  }
};

TEST_F(KaraokeRemapTest, AllZeroMapMovesEveryTrackBehindTheLayout) {
  Add(2, 0, 0x90, 60);
  Add(5, 10, 0x91, 62);
  TrackNames[2] = "Piano";
  TrackNames[5] = "Bass line";
  Song.TrackVars->Port[5] = 3;
  Song.MixerTable.Volume[5] = 77;
  RemapTracksToKaraoke({0, 0, 0, 0, 0, 0});
  EXPECT_EQ(Slot(7), (std::vector<Ev>{{0, 0x90, 60, 100, 10}}));
  EXPECT_EQ(Slot(8), (std::vector<Ev>{{10, 0x91, 62, 100, 10}}));
  EXPECT_EQ(TrackNames[7], "Piano");
  EXPECT_EQ(TrackNames[8], "Bass line");
  EXPECT_EQ(Song.TrackVars->Port[8], 3);
  EXPECT_EQ(Song.MixerTable.Volume[8], 77);
  EXPECT_EQ(Song.TrackVars->Port[5], 1);  // erased with its settings
  EXPECT_EQ(FirstText(1), "@KMIDI KARAOKE FILE tm");
  EXPECT_EQ(FirstText(2), "@LENGL");
  EXPECT_EQ(Song.TrackVars->EventCount[1], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 1);
  for (int t = 3; t <= 6; ++t) EXPECT_TRUE(OnlyPlaceholder(t)) << t;
  const char* names[] = {"Non-Lyrics Text", "Lyrics", "Melody", "Drums", "Bass", "Chords"};
  for (int t = 1; t <= 6; ++t) EXPECT_EQ(TrackNames[t], names[t - 1]);
  EXPECT_EQ(TotalEventCount, 8);
}

TEST_F(KaraokeRemapTest, LyricTrackGivesItsTextsToPositionTwo) {
  Add(4, 0, 0x90, 64);
  Lyric(4, 0, "Hel");
  Lyric(4, 240, "lo");
  Add(4, 480, 0x90, 65);
  Add(9, 0, 0x99, 36);
  RemapTracksToKaraoke({0, 4, 0, 9, 0, 0});
  // Track 2: the header, then the two lyrics; the notes of track 4 go to position 7.
  const std::vector<Ev> two = Slot(2);
  ASSERT_EQ(two.size(), 3u);
  EXPECT_EQ(FirstText(2), "@LENGL");
  EXPECT_EQ(std::get<0>(two[2]), 240);
  EXPECT_EQ(Slot(4), (std::vector<Ev>{{0, 0x99, 36, 100, 10}}));
  EXPECT_EQ(Slot(7), (std::vector<Ev>{{0, 0x90, 64, 100, 10}, {480, 0x90, 65, 100, 10}}));
  EXPECT_TRUE(Slot(9).empty());
  // A second remap with the layout's own map keeps the header texts single.
  RemapTracksToKaraoke({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Slot(2).size(), 3u);
  EXPECT_EQ(Slot(1).size(), 1u);
}

}  // namespace
}  // namespace vx
