// The piano roll's list edits while the engine library plays the same track
// on its own timer: Delete and both pastes run under the engine suspension
// and hand the engine a play cursor that is a live node of the track. The
// sanitizer build (scripts/tsan) runs this to show that no edit meets the
// timer thread's walk.
#include <gtest/gtest.h>

#include <thread>

#include "song/event_list.h"
#include "editing/engine_suspension.h"
#include "editing/song_clipboard_release.h"
#include "editing/song_range_edits.h"
#include "editing/undo_history.h"
#include "transport/transport.h"
#include "song/song_clipboard.h"
#include "tests/engine/engine_fixture.h"
#include "views/midi/piano_roll_core.h"

namespace vx {
namespace {

class PianoRollWhilePlaying : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    ResetEventLists();
    CreateUndoHistory();
    EmptyWholeSongClipboard();
    EngineEditHooks.WaitForEngineIdle = [] { WaitForEngineIdle(); };
    EngineEditHooks.AssignAllTrackPointers = [] { AssignAllTrackPointers(); };
  }
  void TearDown() override {
    test::EngineTest::TearDown();
    EngineEditHooks = {};
    EmptyWholeSongClipboard();
    DestroyUndoHistory();
    ResetEventLists();
  }
  // True when the track's cursor is one of its nodes, at or after tick
  // (or its last node).
  static bool CursorIsLive(int32_t tick) {
    const EvPntr c = Song.TrackEventCursors[1];
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      if (e == c) return e->TimeStamp >= tick || e == Song.TrackEventTails[1];
    return c == nullptr && Song.TrackVars->EventCount[1] == 0;
  }
};

TEST_F(PianoRollWhilePlaying, DeleteAndPasteKeepTheEnginesCursorOnLiveNodes) {
  TPianoRollCore roll;
  roll.TrackNumber = 1;
  for (int i = 0; i < 3000; ++i) {
    EvRec e{};
    e.EventType = 0x90;
    e.ByteB = static_cast<uint8_t>(40 + i % 40);
    e.ByteC = 100;
    e.TimeStamp = i * 2;
    e.Dur = 3;
    roll.InsertEvt(1, e);
  }
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->PlayState[1] = 2;
  Song.TrackVars->Patch[1] = -1;
  Song.TrackVars->BankMSB[1] = Song.TrackVars->BankLSB[1] = 255;
  // The clipboard: four notes copied before the song plays (Copy refuses while it plays).
  for (EvPntr e = Song.TrackEventHeads[1]; e && e->TimeStamp < 8; e = e->next)
    SetBitinLong(e->ScoreBits, kPianoRollSelectBit, true);
  ASSERT_TRUE(roll.CopySelectedItems());
  roll.SelectOnly(nullptr);
  ASSERT_TRUE(InsertTempo(0, false, 400.0));  // 800 ticks a second
  AssignTempo(TempoHead, TempoHead, TempoTail);
  Song.TimeVars->EndTick = 60000;  // the song plays on through every round
  Song.TimeVars->CurrentTick = 0;
  Song.Switches->MetronomeOn = false;
  ChaseAllTracks(0);
  AssignAllTrackPointers();
  ASSERT_TRUE(BeginPlay(0, 0));

  int rounds = 0;
  for (; rounds < 60 && Song.Switches->ClockRunning.load(); ++rounds) {
    // Select the notes around the play position, the node the engine is at among them.
    const int32_t at = Song.TimeVars->CurrentTick.load();
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      SetBitinLong(e->ScoreBits, kPianoRollSelectBit, e->TimeStamp >= at - 20 && e->TimeStamp <= at + 40);
    switch (rounds % 3) {
      case 0: ASSERT_TRUE(roll.DeleteKeyPressed(true)); break;
      case 1: ASSERT_TRUE(roll.PasteMerge()); break;
      default: ASSERT_TRUE(roll.PasteReplace()); break;
    }
    EXPECT_TRUE(CursorIsLive(at)) << rounds;
    EXPECT_EQ(EngineSuspensionDepth(), 0);
    Notifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  StopClock();
  EXPECT_EQ(rounds, 60);
  // The song went on playing through the edits.
  int played = 0;
  for (const auto& m : Captured()) played += m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0;
  EXPECT_GT(played, 0);
}

}  // namespace
}  // namespace vx
