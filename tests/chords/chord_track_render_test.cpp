// The song's chords rendered as block chords on track 48: the key's chord
// where the song has none, held chords struck again each bar, slash basses,
// and a track 48 that already holds the user's events.
#include "chords/chord_track_render.h"

#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/tension_map.h"
#include "engine/vxseq32.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "tests/chords/chord_song_fixture.h"

namespace vx {
namespace {

struct TRenderedNote {
  int32_t Tick;
  int Note;
  int Dur;
  bool operator==(const TRenderedNote&) const = default;
};

class ChordTrackRenderTest : public test::ChordSongTest {
 protected:
  void SetUp() override {
    ChordSongTest::SetUp();
    ASSERT_TRUE(AllocTensionMap());
    InitDLLTensionMap(TensionMap);
    FreeTrackEvents(kChordRenderTrack);
    Song.TrackVars->TrackType[kChordRenderTrack] = 0;
    SongKeySig = 0;
    ChordTrackRenderVars.ChordPlayingSettings = TChordPlayingSettings{};
    // Two bars of audio; the MIDI runs on, but the audio end sets the length.
    Song.TimeVars->EndTick = Bar(9) - 1;
    Song.TimeVars->AudioEndTick = Bar(3) - 1;
  }
  void TearDown() override {
    ChordTrackRenderVars.DetectSongChords = nullptr;
    FreeTrackEvents(kChordRenderTrack);
    SongKeySig = 0;
    ChordSongTest::TearDown();
  }
  static uint16_t Chord(const char* text) {
    uint16_t first = 0, second = 0;
    EXPECT_TRUE(ParseChordText(text, first, second)) << text;
    return first;
  }
  static std::vector<TRenderedNote> Rendered() {
    std::vector<TRenderedNote> out;
    for (EvPntr e = Song.TrackEventHeads[kChordRenderTrack]; e; e = e == Song.TrackEventTails[kChordRenderTrack] ? nullptr : e->next) {
      EXPECT_EQ(e->EventType, 0x98);  // note on, channel 9
      EXPECT_EQ(e->ByteC, 90);
      out.push_back({e->TimeStamp, e->ByteB, e->Dur});
    }
    return out;
  }
  const int bar = 4 * 120 - 3;  // a whole 4/4 bar at 120 ticks a quarter, less 3
};

TEST_F(ChordTrackRenderTest, KeyChordWhereTheSongHasNone) {
  struct Case {
    int8_t Key;
    std::vector<int> Notes;
  };
  for (const Case& c : {Case{0, {36, 40, 43}}, Case{7, {37, 41, 44}}, Case{-3, {39, 43, 46}}}) {
    SCOPED_TRACE(c.Key);
    FreeTrackEvents(kChordRenderTrack);
    SongKeySig = c.Key;
    ASSERT_TRUE(RenderChordTrack(true));
    std::vector<TRenderedNote> want;
    for (int b : {1, 2})
      for (int n : c.Notes) want.push_back({Bar(b), n, bar});
    EXPECT_EQ(Rendered(), want);
    EXPECT_EQ(ChordTrackRenderVars.ChordNotesEmitted, 6);
    EXPECT_EQ(Song.TrackVars->EventCount[kChordRenderTrack], 6);
    EXPECT_EQ(Song.TrackVars->TrackType[kChordRenderTrack], 1);
  }
}

TEST_F(ChordTrackRenderTest, HeldChordIsStruckEachBarAndChangesCutIt) {
  SongChords[0] = Chord("C7");
  SongChords[6] = Chord("F");  // beat 3 of bar 2
  UpdateLastChordSlot();
  ASSERT_TRUE(RenderChordTrack(true));
  const int half = 2 * 120 - 3;
  EXPECT_EQ(Rendered(), (std::vector<TRenderedNote>{{Bar(1), 36, bar},
                                                    {Bar(1), 40, bar},
                                                    {Bar(1), 43, bar},
                                                    {Bar(1), 46, bar},
                                                    {Bar(2), 36, half},
                                                    {Bar(2), 40, half},
                                                    {Bar(2), 43, half},
                                                    {Bar(2), 46, half},
                                                    {Bar(2) + 240, 41, half},
                                                    {Bar(2) + 240, 45, half},
                                                    {Bar(2) + 240, 48, half}}));
}

// A song without chords has them detected first; a song with chords is
// rendered as it stands.
TEST_F(ChordTrackRenderTest, SongWithoutChordsIsDetectedFirst) {
  static int runs;
  runs = 0;
  ChordTrackRenderVars.DetectSongChords = [] {
    ++runs;
    SongChords[0] = Chord("F");
    UpdateLastChordSlot();
  };
  ASSERT_TRUE(RenderChordTrack(true));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Rendered().front().Note, 41);  // F, not the key's C
  FreeTrackEvents(kChordRenderTrack);
  SongChords[0] = Chord("G");
  UpdateLastChordSlot();
  ASSERT_TRUE(RenderChordTrack(true));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Rendered().front().Note, 43);
}

TEST_F(ChordTrackRenderTest, SlashBassWithTheFullChordType) {
  Song.TimeVars->AudioEndTick = Bar(2) - 1;
  SongChords[0] = Chord("C/E");
  UpdateLastChordSlot();
  ChordTrackRenderVars.ChordPlayingSettings.PumpingChordType = 1;
  ASSERT_TRUE(RenderChordTrack(true));
  EXPECT_EQ(Rendered(), (std::vector<TRenderedNote>{{0, 40, bar}, {0, 48, bar}, {0, 40, bar}, {0, 43, bar}}));
  // Without the full type the slash is not sounded.
  FreeTrackEvents(kChordRenderTrack);
  ChordTrackRenderVars.ChordPlayingSettings.PumpingChordType = 0;
  ASSERT_TRUE(RenderChordTrack(true));
  EXPECT_EQ(Rendered(), (std::vector<TRenderedNote>{{0, 36, bar}, {0, 40, bar}, {0, 43, bar}}));
}

TEST_F(ChordTrackRenderTest, RefusalsLeaveTrack48AsItWas) {
  // Chord notes off and not forced: nothing, but the track is MIDI now.
  EXPECT_FALSE(RenderChordTrack(false));
  EXPECT_EQ(Song.TrackEventHeads[kChordRenderTrack], nullptr);
  EXPECT_EQ(Song.TrackVars->TrackType[kChordRenderTrack], 1);
  // The user's events on track 48.
  InsertEvent(kChordRenderTrack, 0x90, 60, 100, 0, 100, false);
  Song.TrackVars->TrackType[kChordRenderTrack] = 2;
  EXPECT_FALSE(RenderChordTrack(true));
  ASSERT_EQ(test::ErrorBoxTexts().size(), 1u);
  EXPECT_EQ(test::ErrorBoxTexts()[0], PS(3585));
  ASSERT_NE(Song.TrackEventHeads[kChordRenderTrack], nullptr);
  EXPECT_EQ(Song.TrackEventHeads[kChordRenderTrack], Song.TrackEventTails[kChordRenderTrack]);
  EXPECT_EQ(Song.TrackEventHeads[kChordRenderTrack]->ByteB, 60);
  EXPECT_EQ(Song.TrackVars->TrackType[kChordRenderTrack], 2);
}

TEST_F(ChordTrackRenderTest, KeyMajorChordNames) {
  const std::pair<int8_t, const char*> cases[] = {{0, "C"}, {5, "B"}, {7, "C#"}, {-1, "F"}, {-6, "Gb"}, {-7, "Cb"}};
  for (const auto& [key, name] : cases) {
    SongKeySig = key;
    EXPECT_EQ(KeyMajorChordName(), name) << int(key);
    EXPECT_EQ(ChordInForce(3), Chord(name));
  }
  SongKeySig = 0;
  SongChords[2] = Chord("Am");
  EXPECT_EQ(ChordInForce(1), Chord("C"));
  EXPECT_EQ(ChordInForce(9), Chord("Am"));
  EXPECT_EQ(ChordInForce(50000), Chord("Am"));
}

}  // namespace
}  // namespace vx
