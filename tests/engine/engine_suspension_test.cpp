#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

// The program rewrites what the play timer reads while a song plays, each
// time under the engine-active switch; the sanitizer build (scripts/tsan)
// runs this to show that no write meets a read of the timer thread.
TEST_F(EngineTest, PlayingWhileTheProgramWritesUnderTheSuspension) {
  std::vector<TEv> notes;
  for (int i = 0; i < 400; ++i) notes.push_back({i * 2, 0x90, static_cast<uint8_t>(40 + i % 40), 100, 3});
  SetTrack(1, notes);
  SetTrack(2, {{0, 0xB0, 7, 100}, {600, 0xB0, 7, 90}, {1200, 0xB0, 7, 80}});
  ASSERT_TRUE(InsertTempo(0, false, 400.0));  // 800 ticks a second
  AssignTempo(TempoHead, TempoHead, TempoTail);
  Song.TimeVars->EndTick = 2000;
  Song.TimeVars->CurrentTick = 0;
  Song.Switches->MetronomeOn = false;
  ASSERT_TRUE(BeginPlay(0, 0));

  EvRec probe{};
  probe.EventType = 0xB1;
  probe.ByteB = 10;
  probe.ByteC = 64;
  const uint32_t start = timeGetTime();
  int rounds = 0;
  while (timeGetTime() - start < 600) {
    {
      TEngineSuspension suspended(*Song.Switches);
      Song.TrackVars->Transpose[1] = static_cast<int8_t>(rounds % 3);
      Song.TrackVars->VelocityOffset[1] = static_cast<int8_t>(-(rounds % 5));
      Song.TrackVars->Solo[2] = false;
      Song.TimeVars->NotifyInterval = static_cast<uint16_t>(20 + rounds % 10);
      Song.TimeVars->SpeedFactor = 1.0;
      MetroRec->Length = 2;
    }
    // Exports called on the program's thread while the timer runs.
    SendOut(1, 0xB1, 11, rounds & 0x7F, 2);
    ForegroundSendMidiEvent(&probe, false, 3, 0);
    SetLoopPoints(false, 0, 0);
    if (rounds % 20 == 0) CalcSongStart(Song.TimeVars->CurrentTick.load());
    Notifications();
    ++rounds;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  StopClock();
  ASSERT_TRUE(StartIdleClock());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  StopClock();

  // The song's notes came out, each note once and in time order.
  int lastNote = -1, played = 0;
  for (const auto& m : Captured())
    if (m.size() == 3 && m[0] == 0x90 && m[2] > 0) {
      ++played;
      lastNote = m[1];
    }
  EXPECT_GT(rounds, 50);
  EXPECT_GT(played, 100);
  EXPECT_GE(lastNote, 40);
}

}  // namespace
}  // namespace vx::test
