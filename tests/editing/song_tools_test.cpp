// The piano hand split, the lengthening of repeated notes and the song
// resolution change: the Part's cases, the hand memory, the 16-bit length
// limit and the undo history that a resolution change clears.
#include <gtest/gtest.h>

#include "editing/guitar_tools.h"
#include "editing/piano_hand_split.h"
#include "editing/song_tools.h"
#include "song/tempo_map.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

class SongToolsTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;
    ASSERT_TRUE(InsertTempo(0, false, 120.0));
    ChordNoteSeparationMS = 63;
    ChordTotalSeparationMS = 63;
  }
  // The hands (0 left, 1 right) a chord's notes get after a reset.
  static std::vector<int> Hands(std::initializer_list<int> notes, int dur = 100) {
    TChordRec c;
    c.Start = 0;
    c.End = dur;
    for (int n : notes) {
      c.In[n] = true;
      c.Dur[n] = dur;
      c.Low = std::min<uint8_t>(c.Low, static_cast<uint8_t>(n));
      c.High = std::max<uint8_t>(c.High, static_cast<uint8_t>(n));
    }
    AnalyseChord(c);
    std::vector<int> out;
    for (int n : notes) out.push_back(c.Hand[n]);
    return out;
  }
};

TEST_F(SongToolsTest, HandSplitChordsAfterAReset) {
  struct Case {
    std::initializer_list<int> notes;
    std::vector<int> hands;
  } cases[] = {
      {{40}, {0}},                       // nearer to the left hand
      {{40, 43, 47}, {0, 0, 0}},         // too wide, wholly left
      {{60, 64, 67}, {1, 1, 1}},         // too wide, each note right by rule (b)
      {{72}, {1}},
  };
  for (const Case& c : cases) {
    ResetHandState();
    EXPECT_EQ(Hands(c.notes), c.hands) << *c.notes.begin();
  }
  // A chord over four octaves is split note by note: low notes left, high right.
  ResetHandState();
  const auto wide = Hands({36, 48, 60, 72, 84});
  EXPECT_EQ(wide.front(), 0);
  EXPECT_EQ(wide.back(), 1);
}

TEST_F(SongToolsTest, SplitPianoHandsGroupsChordsByTimeAndKeepsNotesOutsideTheRange) {
  // 63 ms at 120 BPM and 480 per quarter: 60 ticks. 48 ticks apart: one chord.
  Add(1, 0, 0x90, 40, 100, 400);
  Add(1, 48, 0x90, 43, 100, 400);
  Add(1, 1000, 0x90, 72, 100, 400);
  Add(1, 1067, 0x90, 76, 100, 400);  // 67 ticks later: a chord of its own
  Add(1, 5000, 0x90, 40, 100, 400);  // outside Thru: channel stays
  ASSERT_TRUE(SplitPianoHands(0, 4000, 1));
  const auto s = Slot(1);
  EXPECT_EQ(std::get<1>(s[0]), 0x97);
  EXPECT_EQ(std::get<1>(s[1]), 0x97);
  EXPECT_EQ(std::get<1>(s[2]), 0x98);
  EXPECT_EQ(std::get<1>(s[3]), 0x98);
  EXPECT_EQ(std::get<1>(s[4]), 0x90);
  EXPECT_TRUE(Song.SongModified);
}

TEST_F(SongToolsTest, SplitPianoHandsDoesNothingWhileTheClockRuns) {
  Add(1, 0, 0x90, 40, 100, 400);
  Song.Switches->ClockRunning = true;
  EXPECT_FALSE(SplitPianoHands(0, 4000, 1));
  Song.Switches->ClockRunning = false;
  EXPECT_EQ(std::get<1>(Slot(1)[0]), 0x90);
}

TEST_F(SongToolsTest, LengthenNotesOfSamePitches) {
  Song.TempoVars->PPQ = 120;
  Add(1, 0, 0x90, 60, 100, 100);
  Add(1, 110, 0x90, 60, 100, 100);   // 10-tick gap: joined
  Add(1, 400, 0x90, 60, 100, 100);   // 190-tick gap after the joined note: stays
  Add(1, 520, 0x90, 60, 100, 100);   // 20-tick gap: stays
  Add(1, 1000, 0x90, 62, 100, 80);   // 80 ticks: never joined
  Add(1, 1085, 0x90, 62, 100, 100);
  EXPECT_EQ(LengthenNotesOfSamePitches(1), 1);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{0, 0x90, 60, 100, 210},
                                             {400, 0x90, 60, 100, 100},
                                             {520, 0x90, 60, 100, 100},
                                             {1000, 0x90, 62, 100, 80},
                                             {1085, 0x90, 62, 100, 100}}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 5);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Song.TrackVars->EventCount[1], 6);
}

TEST_F(SongToolsTest, LengthenNotesStopsTheJoinedLengthAt65535) {
  Song.TempoVars->PPQ = 120;
  Add(1, 0, 0x90, 60, 100, 60000);
  Add(1, 60005, 0x90, 60, 100, 60000);
  EXPECT_EQ(LengthenNotesOfSamePitches(1), 1);
  EXPECT_EQ(std::get<4>(Slot(1)[0]), 65535);
}

TEST_F(SongToolsTest, ResolutionChangeRescalesAndClearsTheUndoHistory) {
  Add(1, 480, 0x90, 60, 100, 240);
  ASSERT_TRUE(AddUndoLevel(5, false, 0));
  ASSERT_TRUE(UndoAvailable);
  EXPECT_FALSE(ChangeSongResolution(480));  // already at 480
  EXPECT_TRUE(ChangeSongResolution(960));
  EXPECT_EQ(Song.TempoVars->PPQ, 960);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{960, 0x90, 60, 100, 480}}));
  EXPECT_FALSE(UndoAvailable);
  EXPECT_FALSE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{960, 0x90, 60, 100, 480}}));
  // Refused when the song would end past the last tick: nothing changes.
  Add(1, 16000000, 0x90, 60, 100, 10);
  EXPECT_FALSE(ChangeSongResolution(3840));
  EXPECT_EQ(Song.TempoVars->PPQ, 960);
  Song.Switches->ClockRunning = true;
  EXPECT_FALSE(ChangeSongResolution(480));
  Song.Switches->ClockRunning = false;
}

TEST_F(SongToolsTest, GuitarStringAssignment) {
  struct {
    uint8_t note;
    int32_t position;
    int string;
  } cases[] = {{45, 0, 5}, {70, 0, 1}, {45, 12, 6}, {88, 20, 1}, {39, 0, 0}, {89, 20, 0}, {60, kNoHandPosition, 0}};
  for (const auto& c : cases) EXPECT_EQ(AssignGuitarString(c.note, c.position), c.string) << int(c.note) << "@" << c.position;
}

TEST_F(SongToolsTest, ConvertGuitarTracksFollowsControllerEightyFour) {
  Add(1, 0, 0xB0, 84, 0, 0);
  Add(1, 10, 0x90, 45, 100, 10);   // string 5 -> channel 15
  Add(1, 20, 0xB0, 84, 127, 0);    // no position: the next note keeps its channel
  Add(1, 30, 0x90, 45, 100, 10);
  Add(1, 40, 0xB0, 84, 12, 0);
  Add(1, 50, 0x90, 45, 100, 10);   // string 6 -> channel 16
  ConvertGuitarTracks(false);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{10, 0x9E, 45, 100, 10}, {30, 0x90, 45, 100, 10}, {50, 0x9F, 45, 100, 10}}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 3);
  EXPECT_EQ(TotalEventCount, 3);
}

TEST_F(SongToolsTest, GuitarCleanupRemovesGlitchesAndMovesStringsByTheirLatency) {
  GuitarToolsVars.GuitarCleanupSettings = TGuitarCleanupSettings{};
  GuitarToolsVars.GuitarCleanupSettings.GuitarRemoveOpenStrings = true;
  GuitarToolsVars.GuitarCleanupSettings.GuitarStringLatencyMs[0] = 30;
  // 120 BPM at 480 per quarter: 0.96 ticks per ms.
  Add(1, 0, 0x90, 64, 100, 480);    // open E on string 1's channel: removed
  Add(1, 10, 0x91, 64, 100, 480);   // the same note on string 2's channel: kept
  Add(1, 20, 0x91, 66, 5, 480);     // too soft
  Add(1, 30, 0x91, 67, 100, 5);     // 5 ticks: about 5 ms, too short
  Add(1, 960, 0x90, 65, 100, 480);  // 1,000 ms: moves to 970 ms
  Add(1, 20000, 0x93, 60, 100, 480);  // no string on channel 4
  DeglitchGuitarNotes(0, 100000, 10, 20);
  EXPECT_EQ(GuitarToolsVars.GuitarGlitchesRemoved, 3);
  AdjustGuitarStringLatency(0, 100000);
  EXPECT_EQ(GuitarToolsVars.GuitarNotesMoved, 1);
  EXPECT_EQ(Slot(1), (std::vector<test::Ev>{{10, 0x91, 64, 100, 480}, {931, 0x90, 65, 100, 480}, {20000, 0x93, 60, 100, 480}}));
  // A note earlier than its latency moves to 0.
  Add(1, 20, 0x90, 66, 100, 480);
  AdjustGuitarStringLatency(0, 100000);
  EXPECT_EQ(std::get<0>(Slot(1)[0]), 0);
  GuitarToolsVars.GuitarCleanupSettings = TGuitarCleanupSettings{};
}

}  // namespace
}  // namespace vx
