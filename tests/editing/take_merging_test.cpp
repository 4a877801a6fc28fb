/*
 * Builds recorded takes by hand and checks how they become track events. Take appends raw events
 * to the scratch list, pairing turns note starts and ends into notes with a length, and the merge
 * sends mixer moves to the tracks their markers name and the rest to the record track. The merge
 * pairs the notes itself, so its tests hand it raw events. The scratch list and the take state are
 * global: SetUp resets them, and the list is freed between cases and in TearDown.
 */
#include "editing/take_merging.h"

#include "editing/audio_undo_install.h"
#include "editing/undo_history.h"

#include <gtest/gtest.h>

#include "song/shared_globals.h"
#include "transport/recorded_takes.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

class TakeMergingTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    ResetTakeState();
    Song.Switches->PunchOn.store(false);
  }
  void TearDown() override {
    // The take's records hang on the scratch list and not on a track, so they are released here,
    // before the fixture cleans up.
    FreeScratchTake();
    EditingTest::TearDown();
  }
  // Appends an event to the take as the recording input does.
  static void Take(int32_t tick, uint8_t status, uint8_t b, uint8_t c) {
    EvPntr e = nullptr;
    AllocEvRec(e, kEvRecSize);
    *e = EvRec{};
    e->EventType = status;
    e->ByteB = b;
    e->ByteC = c;
    e->TimeStamp = tick;
    // A null head means an empty take, and the tail is not looked at in that case. The first event
    // therefore sets head and cursor, and later ones are linked behind the tail.
    if (!ScratchHead) ScratchHead = ScratchCursor = e;
    else ScratchTail->next = e;
    ScratchTail = e;
    ++Takes.ScratchEventCount;
  }
};

// A second strike of a sounding note drops the first, so the result starts at 100 and lasts 200 -
// 100 ticks. A note end on another channel is passed over: 0x81 at 10 does nothing and 0x80 at 20
// gives length 20. A note held for 70000 ticks is kept with 65535, the most a 16-bit length holds.
TEST_F(TakeMergingTest, TakeNotesArePairedAndLongNotesKept) {
  struct Case {
    const char* what;
    std::vector<std::tuple<int32_t, uint8_t, uint8_t, uint8_t>> take;
    std::vector<test::Ev> result;
  } cases[] = {
      {"struck again", {{0, 0x90, 60, 90}, {100, 0x90, 60, 80}, {200, 0x80, 60, 0}}, {{100, 0x90, 60, 80, 100}}},
      {"velocity 0 ends it", {{0, 0x90, 60, 90}, {50, 0x90, 60, 0}}, {{0, 0x90, 60, 90, 50}}},
      {"held very long", {{0, 0x90, 60, 90}, {70000, 0x80, 60, 0}}, {{0, 0x90, 60, 90, 65535}}},
      {"other channel", {{0, 0x90, 60, 90}, {10, 0x81, 60, 0}, {20, 0x80, 60, 0}}, {{0, 0x90, 60, 90, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, the events would be appended to the previous case's result.
    FreeScratchTake();
    for (const auto& [t, s, b, v] : c.take) Take(t, s, b, v);
    PairScratchNotes();
    std::vector<test::Ev> got;
    for (EvPntr e = ScratchHead; e; e = e == ScratchTail ? nullptr : e->next)
      got.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->Dur);
    EXPECT_EQ(got, c.result);
  }
}

TEST_F(TakeMergingTest, ControllerBeforeLooksAtControllersOnly) {
  Add(5, 0, 0x90, 7);  // a note numbered like the volume controller
  Add(5, 500, 0xB0, 7, 90);
  EXPECT_FALSE(TrackHasControllerBefore(5, 100, 7));
  // The given tick itself is included: the controller at 500 counts for a look before 500.
  EXPECT_TRUE(TrackHasControllerBefore(5, 500, 7));
  EXPECT_FALSE(TrackHasControllerBefore(6, 500, 7));
}

TEST_F(TakeMergingTest, MovesGoToTheirTracksWithAStartingValue) {
  // The second index counts tracks from 0, so 4 is track 5. The value comes back below as a pan of
  // 20 at tick 0, added because track 5 had no pan before the first move.
  Takes.TakeStartMixer[1][4] = 20;  // track 5's pan when recording started
  Add(5, 0, 0x90, 60);
  RecountAllTrackEvents();
  // Controller 100 is a marker whose value names the track of the move that follows it. The
  // markers used up this way do not reach any track.
  Take(960, 0xB0, 100, 5);
  Take(960, 0xB4, 10, 100);
  Take(960, 0xB0, 100, 5);
  Take(960, 0xB4, 10, 110);
  Take(1000, 0x90, 64, 90);
  Take(1100, 0x80, 64, 0);
  Take(1200, 0xB0, 100, 6);  // a move whose marker ends the take stays in it
  MergeRecordedTakeWithMixerMoves(2, true);
  EXPECT_EQ(Slot(5), (std::vector<test::Ev>{{0, 0x90, 60, 100, 10},
                                            {0, 0xB4, 10, 20, 0},
                                            {960, 0xB4, 10, 100, 0},
                                            {960, 0xB4, 10, 110, 0}}));
  EXPECT_EQ(Song.TrackVars->PlayState[5], 2);
  EXPECT_EQ(Song.TrackVars->EventCount[5], 4);
  EXPECT_EQ(Slot(2), (std::vector<test::Ev>{{1000, 0x90, 64, 90, 100}, {1200, 0xB0, 100, 6, 0}}));
  // What remains is the paired note and the trailing marker.
  EXPECT_EQ(Takes.ScratchEventCount, 2) << "the record track received the rest of the take";
}

// Moves onto an audio track other than the record track: the take's undo
// level keeps that track's list as it was, so Undo takes the moves away.
TEST_F(TakeMergingTest, MovesOntoAnotherAudioTrackAreKeptForUndo) {
  InstallAudioUndo();
  Song.TrackVars->TrackType[7] = 2;
  Add(7, 0, 0xB0, 87, 100);  // a volume node on the audio track
  RecountAllTrackEvents();
  Song.TrackVars->RecordTrack = 2;
  // The level must exist before the merge, which adds track 7 to it once it finds moves for that
  // track.
  ASSERT_TRUE(AddUndoLevel(254, true, 0));
  const uint8_t level = GetCurrentUndoLevel();
  ASSERT_EQ(UndoVars.UndoLevelSaved[level][7], 0) << "the level saves MIDI tracks only";
  Take(960, 0xB0, 100, 7);
  Take(960, 0xB0, 7, 90);
  Take(1000, 0xB0, 100, 7);
  Take(1000, 0xB0, 7, 80);
  MergeRecordedTakeWithMixerMoves(2, true);
  // The node is controller 87, so track 7 still has no controller 7 and gets a starting volume.
  EXPECT_EQ(Song.TrackVars->EventCount[7], 4) << "the node, a starting volume and two moves";
  ASSERT_EQ(UndoVars.UndoLevelSaved[level][7], 1);
  int saved = 0;
  // The saved chain ends at its own tail record, so the walk stops there and does not rely on a
  // null next.
  for (EvPntr e = UndoVars.UndoLevelHeads[level][7]; e; e = e == UndoVars.UndoLevelTails[level][7] ? nullptr : e->next) ++saved;
  EXPECT_EQ(saved, 1) << "the track as it was before the take";
}

}  // namespace
}  // namespace vx
