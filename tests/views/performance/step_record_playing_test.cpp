// Step record's OK while the engine library plays another track on its own
// timer: the chord comes in through the capture back end's loopback input as
// the engine stages it for step recording, and the recorded notes go into
// their track while the song plays on. The sanitizer build (scripts/tsan)
// runs this to show that the store never meets the timer thread's walk.
#include <gtest/gtest.h>

#include <thread>

#include "song/event_list.h"
#include "tests/engine/engine_fixture.h"
#include "views/performance/step_record.h"

namespace vx {
namespace {

class StepRecordWhilePlaying : public test::EngineTest {
 protected:
  void SetUp() override {
    test::EngineTest::SetUp();
    ResetEventLists();
    in = FindMidiInDevice("Loopback In 1");
    ASSERT_GE(in, 0);
    PortVars->InDeviceID[1] = in;
    PortVars->InDeviceCount = 1;
    PortVars->InPortCount = 1;
    ASSERT_TRUE(OpenMidiIn(0, 1, false));
  }
  void TearDown() override {
    StopClock();
    Song.Switches->StepRecording = false;
    CloseMidiIn(1);
    test::EngineTest::TearDown();
    ResetEventLists();
  }
  // The engine's staged input, handed to the recorder as the main window does.
  void Drain(TStepRecorder& r, int32_t tick) {
    for (const TNotification& n : Notifications())
      if (n.NotifyType == kNotifyRecordedInput) r.Input(static_cast<uint32_t>(n.LParam), tick);
  }
  int in = -1;
};

TEST_F(StepRecordWhilePlaying, OkStoresTheChordWhileAnotherTrackPlays) {
  // Track 2 plays a long run of notes through every round of the test.
  for (int i = 0; i < 3000; ++i)
    ASSERT_NE(InsertEvent(2, 0x90, static_cast<uint8_t>(40 + i % 40), 100, i * 2, 3, false), nullptr);
  Song.TrackVars->TrackType[2] = 1;
  Song.TrackVars->PlayState[2] = 2;
  Song.TrackVars->Patch[2] = -1;
  Song.TrackVars->BankMSB[2] = Song.TrackVars->BankLSB[2] = 255;
  Song.TrackVars->TrackType[1] = 1;
  ASSERT_TRUE(InsertTempo(0, false, 400.0));  // 800 ticks a second
  AssignTempo(TempoHead, TempoHead, TempoTail);
  Song.TimeVars->EndTick = 60000;
  Song.TimeVars->CurrentTick = 0;
  Song.Switches->MetronomeOn = false;
  ChaseAllTracks(0);
  for (int t : {1, 2}) AssignTrackPointer(Song.TrackEventHeads[t], Song.TrackEventHeads[t], Song.TrackEventTails[t], t);
  Song.Switches->StepRecording = true;
  ASSERT_TRUE(BeginPlay(0, 0));

  TStepRecorder recorder;
  recorder.DurationTicks = 119;
  int stored = 0;
  for (int round = 0; round < 20 && Song.Switches->ClockRunning.load(); ++round) {
    const uint8_t root = static_cast<uint8_t>(48 + round);
    for (uint8_t n : {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)})
      ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, n, 100}));
    for (uint8_t n : {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)})
      ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x80, n, 0}));
    const uint32_t start = timeGetTime();
    while (recorder.Recorded.size() < 3 && timeGetTime() - start < 5000) {
      Drain(recorder, round * 240);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(recorder.Recorded.size(), 3u) << round;
    // OK while the song plays.
    ASSERT_TRUE(Song.Switches->ClockRunning.load());
    ASSERT_TRUE(StoreStepRecording(1, recorder.Recorded));
    stored += 3;
    recorder.Reset();
    recorder.DurationTicks = 119;
  }
  StopClock();
  EXPECT_EQ(Song.TrackVars->EventCount[1], stored);
  EXPECT_EQ(stored, 60);
  EXPECT_EQ(Song.TrackVars->PlayState[1], 2);
  EXPECT_GE(Song.TrackVars->LastUsedTrack, 1);
  // The song went on playing through the stores.
  int played = 0;
  for (const auto& m : Captured()) played += m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0;
  EXPECT_GT(played, 0);
}

}  // namespace
}  // namespace vx
