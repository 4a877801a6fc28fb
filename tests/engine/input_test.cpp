#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

class EngineInput : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    in = FindMidiInDevice("Loopback In 1");
    ASSERT_GE(in, 0);
    PortVars->InDeviceID[1] = in;
    PortVars->InDeviceCount = 1;
    PortVars->InPortCount = 1;
    ASSERT_TRUE(OpenMidiIn(0, 1, false));
    const int out2 = FindMidiOutDevice("Capture Out 2");
    ASSERT_GE(out2, 0);
    device2 = out2;
    ClearCapturedMidiOut(device2);
    PortVars->OutDeviceID[2] = out2;
    ASSERT_TRUE(OpenMidiOut(2));
    PortVars->OutPortCount = 2;
    Song.TrackVars->CurrentTrack = 1;
    Song.TrackVars->Channel[1] = 3;
  }
  void TearDown() override {
    StopClock();
    CloseMidiIn(1);
    CloseMidiOut(2);
    EngineTest::TearDown();
  }
  // Feeds bytes and lets the input thread and an idle tick pass them on.
  void Feed(const Bytes& bytes, int64_t timeUs = -1) {
    ASSERT_TRUE(FeedLoopbackMidiIn(in, bytes, timeUs));
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    if (Song.TimeVars->TimerID.load() == 0) Tick();
  }
  std::vector<Bytes> Port2() const {
    std::vector<Bytes> all;
    for (auto& r : CapturedMidiOut(device2)) all.push_back(r.Bytes);
    return all;
  }
  int in = -1;
  int device2 = -1;
};

TEST_F(EngineInput, ThruMapsChannelKeyAndVelocityAndTracksHeldNotes) {
  Song.TrackVars->Transpose[1] = 12;
  Song.TrackVars->VelocityOffset[1] = 10;
  Feed({0x90, 60, 100});
  Feed({0x90, 62, 120});
  Feed({0x80, 60, 0});
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0x92, 72, 110}, {0x92, 74, 127}, {0x82, 72, 0}}));
  auto n = Notifications();
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].NotifyType, kNotifyNote);
  // The note is shown as played (key mapped, velocity not offset).
  EXPECT_EQ(n[0].LParam, 0x644892);

  // A program change passes with the mapped channel; active sensing does not pass.
  ClearCaptured();
  Feed({0xC0, 5});
  Feed({0xFE});
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0xC2, 5}}));

  // The current track moves to port 2: the note held on port 1 is released
  // at the next thru note, which plays on port 2.
  ClearCaptured();
  Song.TrackVars->CurrentTrack = 2;
  Song.TrackVars->Port[2] = 2;
  Song.TrackVars->Channel[2] = 1;
  Song.TrackVars->Transpose[2] = 0;
  Song.TrackVars->VelocityOffset[2] = 0;
  Feed({0x90, 50, 90});
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0xB0, 123, 0}, {0x92, 74, 0}}));
  EXPECT_EQ(Port2(), (std::vector<Bytes>{{0x90, 50, 90}}));

  // A note off for a key that is not held releases every held note instead.
  ClearCapturedMidiOut(device2);
  Feed({0x80, 51, 0});
  EXPECT_EQ(Port2(), (std::vector<Bytes>{{0xB0, 123, 0}, {0x90, 50, 0}}));
}

// With nothing queued the idle clock rests; MIDI thru, the input's notices
// and a queued send each wake it, so they come out without waiting for a tick.
TEST_F(EngineInput, TheRestingIdleClockPassesThruAndQueuedSendsOn) {
  ASSERT_TRUE(StartIdleClock());
  const auto awaitCaptured = [this](size_t n) {
    for (int i = 0; i < 2000 && Captured().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Captured();
  };
  for (int round = 0; round < 3; ++round) {
    ClearCaptured();
    Notifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the rings are empty: the clock rests
    ASSERT_TRUE(FeedLoopbackMidiIn(in, {0x90, static_cast<uint8_t>(60 + round), 100}));
    EXPECT_EQ(awaitCaptured(1), (std::vector<Bytes>{{0x92, static_cast<uint8_t>(60 + round), 100}}));
    ASSERT_TRUE(FeedLoopbackMidiIn(in, {0x80, static_cast<uint8_t>(60 + round), 0}));
    EXPECT_EQ(awaitCaptured(2).size(), 2u);
    std::vector<TNotification> notes;
    for (int i = 0; i < 2000 && notes.size() < 2; ++i) {
      for (const TNotification& n : Notifications()) notes.push_back(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(notes.size(), 2u) << "the thru notes' notices reach the ring";
    EXPECT_EQ(notes[0].NotifyType, kNotifyNote);

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendOut(1, 0x91, 40, 50, 2);
    EXPECT_EQ(awaitCaptured(3).back(), (Bytes{0x91, 40, 50}));
  }
  StopClock();
}

TEST_F(EngineInput, ThruSweepSilencesHeldNotesAndTheThruChannel) {
  Feed({0x90, 64, 100});
  ClearCaptured();
  ThruSweep();
  Tick();
  auto all = Captured();
  ASSERT_GE(all.size(), 3u + 128);
  EXPECT_EQ(all[0], (Bytes{0xB2, 123, 0}));
  EXPECT_EQ(all[1], (Bytes{0xB2, 123, 0}));
  EXPECT_EQ(all[2], (Bytes{0x92, 64, 0}));
  EXPECT_EQ(all[3], (Bytes{0x82, 0, 0}));
  EXPECT_EQ(all.back(), (Bytes{0xB2, 123, 0}));
  // Nothing is held any more.
  ClearCaptured();
  ThruSweep();
  Tick();
  EXPECT_EQ(Captured().size(), 1u + 128 + 1);
}

TEST_F(EngineInput, RecordedInputIsStampedWithTheSongTick) {
  SetTrack(1, {{0, 0xB0, 1, 0}, {100000, 0xB0, 1, 1}});
  Song.TimeVars->EndTick = 200000;
  // The engine keeps an input's own time only within 100 ms of its play clock,
  // so a run in which the loaded machine held the clock back is played again
  // (at most three times) before the stamps count.
  std::vector<TNotification> rec;
  std::vector<int32_t> expectedTicks;
  const auto tickOf = [](const TNotification& n) {
    return static_cast<int32_t>((n.WParam & 0xFFFF) | (((n.LParam >> 24) & 0xFF) << 16));
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    Song.TimeVars->CurrentTick = 0;
    Song.Switches->Recording = true;
    Song.Switches->ThruOn = false;
    Song.Switches->MetronomeOn = false;
    ASSERT_TRUE(BeginPlay(0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int64_t origin;
    {
      TEngineSuspension suspended(*Song.Switches);  // the play timer wrote the origin
      origin = Song.TimeVars->InputStartMs;
    }
    expectedTicks.clear();
    for (int i = 0; i < 3; ++i) {
      const int64_t us = MicroTime();
      // 120 BPM, 120 PPQ: 0.24 ticks a millisecond from the input origin.
      expectedTicks.push_back(static_cast<int32_t>((us / 1000 - origin) * 0.24));
      ASSERT_TRUE(FeedLoopbackMidiIn(in, {static_cast<uint8_t>(0x90 + i), static_cast<uint8_t>(60 + i), 100}, us));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    StopClock();
    Song.Switches->Recording = false;
    Song.Switches->ThruOn = true;
    rec.clear();
    for (auto& n : Notifications())
      if (n.NotifyType == kNotifyRecordedInput) rec.push_back(n);
    bool inTime = rec.size() == 3;
    for (size_t i = 0; inTime && i < 3; ++i) inTime = std::abs(tickOf(rec[i]) - expectedTicks[i]) <= 4;
    if (inTime) break;
  }
  ASSERT_EQ(rec.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(tickOf(rec[i]), expectedTicks[i], 4) << i;
    EXPECT_EQ(rec[i].LParam & 0xFFFFFF, (0x90 + i) | ((60 + i) << 8) | (100 << 16));
    if (i > 0) EXPECT_GT(tickOf(rec[i]), tickOf(rec[i - 1]));
  }
}

// Played during a count-in of one bar (480 ticks), a note is stamped with
// the start tick and carries how many ticks before the start it came.
TEST_F(EngineInput, InputDuringTheCountInGoesAtTheStartWithItsLead) {
  SetTrack(1, {{0, 0xB0, 1, 0}, {100000, 0xB0, 1, 1}});
  Song.TimeVars->EndTick = 200000;
  Song.TimeVars->CurrentTick = 0;
  Song.Switches->Recording = true;
  Song.Switches->ThruOn = false;
  Song.Switches->MetronomeOn = true;
  ASSERT_TRUE(BeginPlay(1, 0));
  ASSERT_TRUE(InCountDown());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int64_t origin;
  {
    TEngineSuspension suspended(*Song.Switches);
    origin = Song.TimeVars->InputStartMs;
  }
  const int64_t us = MicroTime();
  const int32_t expectedLead = 480 - static_cast<int32_t>((us / 1000 - origin) * 0.24);
  ASSERT_TRUE(FeedLoopbackMidiIn(in, {0x90, 60, 100}, us));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool stillCounting = InCountDown();
  StopClock();
  Song.Switches->Recording = false;
  Song.Switches->ThruOn = true;
  Song.Switches->MetronomeOn = false;
  ASSERT_TRUE(stillCounting);
  std::vector<TNotification> rec;
  for (auto& n : Notifications())
    if (n.NotifyType == kNotifyRecordedInput) rec.push_back(n);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].WParam & 0xFFFF, 0) << "at the start tick";
  EXPECT_EQ((rec[0].LParam >> 24) & 0xFF, 0);
  EXPECT_NEAR(static_cast<uint32_t>(rec[0].WParam) >> 16, expectedLead, 4);
}

TEST_F(EngineInput, FollowsAnExternalMidiClock) {
  SetTrack(1, {{0, 0xB0, 1, 0}, {100000, 0xB0, 1, 1}});
  Song.TimeVars->EndTick = 200000;
  Song.TimeVars->CurrentTick = 0;
  Song.Switches->SyncMode = 2;
  Song.Switches->MetronomeOn = false;
  ASSERT_TRUE(BeginPlay(0, 0));
  EXPECT_FALSE(Song.Switches->SongPlaying.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Feed({0xF2, 8, 0});  // 8 sixteenths: tick 240
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 240);
  Feed({0xFB});
  Feed({0xF8});
  Feed({0xF8});
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(Song.Switches->SongPlaying.load());
  StopClock();
  Song.Switches->SyncMode = 1;
  bool positioned = false, locked = false, hidden = false;
  int positions = 0;
  for (auto& n : Notifications()) {
    positions += n.NotifyType == kNotifyExternalSync && n.WParam == 0;
    if (n.NotifyType == kNotifyExternalSync && n.WParam == 0 && n.LParam == 240) positioned = true;
    if (n.NotifyType == kNotifyExternalSync && n.WParam == 1) locked = true;
    if (n.NotifyType == kNotifyStatusBox && n.WParam == 0) hidden = true;
  }
  EXPECT_TRUE(positioned);
  EXPECT_EQ(positions, 1) << "continue after a song position reports no second position";
  EXPECT_TRUE(locked);
  EXPECT_TRUE(hidden);
}

TEST_F(EngineInput, ControlSurfaceInputIsCountedAndStaged) {
  const int surface = FindMidiInDevice("Loopback In 2");
  ASSERT_GE(surface, 0);
  uint32_t stored = 0;
  PortVars->SurfaceInHandleAddr = &stored;
  ASSERT_EQ(TranzportOpenMidiIn(surface), MMSYSERR_NOERROR);
  EXPECT_NE(PortVars->SurfaceInHandle, 0u);
  EXPECT_EQ(stored, PortVars->SurfaceInHandle);
  ASSERT_TRUE(FeedLoopbackMidiIn(surface, {0x90, 0x17, 0x7F}));
  ASSERT_TRUE(FeedLoopbackMidiIn(surface, {0xF8}));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Tick();
  auto n = Notifications();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].NotifyType, kNotifySurfaceInput);
  EXPECT_EQ(n[0].LParam, 0x7F1790);
  {
    TEngineSuspension suspended(*Song.Switches);
    EXPECT_EQ(PortVars->SurfaceInEvents, 3);  // the open and the two messages
  }
  midiInClose(PortVars->SurfaceInHandle);
  PortVars->SurfaceInHandleAddr = nullptr;
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

TEST_F(EngineInput, FollowsMtcFromItsTimeCode) {
  SetTrack(1, {{0, 0xB0, 1, 0}, {100000, 0xB0, 1, 1}});
  Song.TimeVars->EndTick = 200000;
  Song.TimeVars->CurrentTick = 0;
  Song.Switches->SyncMode = 3;
  Song.Switches->MetronomeOn = false;
  ASSERT_TRUE(BeginPlay(0, 0));
  // 00:00:10:00 at 30 frames (non-drop): the song starts at frame
  // 10 x 30 + 2 + 30 = 332, 8 ticks a frame at 120 BPM.
  Feed({0xF1, 0x00, 0xF1, 0x10, 0xF1, 0x2A, 0xF1, 0x30, 0xF1, 0x40, 0xF1, 0x50, 0xF1, 0x60, 0xF1, 0x76});
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 332 * 8);
  EXPECT_FALSE(Song.Switches->SongPlaying.load());
  // 30 more frames of quarter frames reach the target and lock.
  Bytes more;
  for (int i = 0; i < 120; ++i) {
    more.push_back(0xF1);
    more.push_back(static_cast<uint8_t>((i % 8) << 4));
  }
  Feed(more);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(Song.Switches->SongPlaying.load());
  StopClock();
  Song.Switches->SyncMode = 1;
  bool positioned = false, locked = false;
  for (auto& n : Notifications()) {
    if (n.NotifyType == kNotifyExternalSync && n.WParam == 0 && n.LParam == 332 * 8) positioned = true;
    if (n.NotifyType == kNotifyExternalSync && n.WParam == 1) locked = true;
  }
  EXPECT_TRUE(positioned);
  EXPECT_TRUE(locked);
}

// A surface listed after twenty other inputs opens at its own id.
class EngineSurfaceIds : public EngineTest {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI_CAPTURE_OUTS", "Capture Out 1", 1);
    std::string ins;
    for (int i = 1; i <= 20; ++i) ins += "In " + std::to_string(i) + ",";
    setenv("VXW_MIDI_LOOPBACK_INS", (ins + "TranzPort In").c_str(), 1);
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    unsetenv("VXW_MIDI_CAPTURE_OUTS");
    unsetenv("VXW_MIDI_LOOPBACK_INS");
    MidiRescanDevices();
  }
};

TEST_F(EngineSurfaceIds, SurfaceAtIdTwentyOpensThatDevice) {
  const int surface = FindMidiInDevice("TranzPort In");
  ASSERT_EQ(surface, 20);
  uint32_t stored = 0;
  PortVars->SurfaceInHandleAddr = &stored;
  ASSERT_EQ(TranzportOpenMidiIn(surface), MMSYSERR_NOERROR);
  EXPECT_TRUE(FeedLoopbackMidiIn(surface, {0x90, 94, 127}));
  EXPECT_FALSE(FeedLoopbackMidiIn(0, {0x90, 94, 127})) << "device 0 stays closed";
  midiInClose(PortVars->SurfaceInHandle);
  PortVars->SurfaceInHandleAddr = nullptr;
}

}  // namespace
}  // namespace vx::test
