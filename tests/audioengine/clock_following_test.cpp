// The MIDI clock follows port 1's audio on each completion: the latency the
// rule subtracts with DMA positions on and off, and the loop jump.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_playback.h"
#include "audioengine/wave_devices.h"
#include "engine/vxseq32.h"
#include "platform/devices/audio.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

class ClockFollowing : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    SetMessageThreadToCurrent();
    AudioRescanDevices();
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ChaseTempoToTick(0);
    AssignTimeVars(Song.TimeVars);
    AssignTempoVars(Song.TempoVars);
    AssignSwitches(Song.Switches);
    AssignTempo(TempoHead, TempoHead, TempoTail);
    ResetAudioModule();
    SetAudioStreamFormat(16, 2);
    // Port 1 has played exactly 8,820 bytes (50 ms) and holds nothing more.
    const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
    ASSERT_EQ(waveOutOpen(&h_, 5, &f, 0, 0, 0), MMSYSERR_NOERROR);
    block_.lpData = data_;
    block_.dwBufferLength = sizeof data_;
    waveOutPrepareHeader(h_, &block_, sizeof block_);
    waveOutWrite(h_, &block_, sizeof block_);
    for (int i = 0; i < 400 && !(block_.dwFlags & WHDR_DONE); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    WaveDev.WaveOutHandles[0].store(h_);
    Song.Switches->ClockRunning.store(true);
    Song.Switches->SyncMode.store(1);
    Song.Switches->EngineActive.store(true);
    WaveDev.PlayBytesRemaining.store(100000);
    WaveDev.StoppingAudio.store(0);
    WaveDev.AudioRecording.store(false);
    WaveDev.StreamStartMs = 1000;
    Ini.AudioOffsetMs = 0;
    WaveDev.DMAInputLatencyMs = 20;
    WaveDev.DMAOutputLatencyMs = 30;
    WaveDev.DMABufferMs = 0;
    WaveDev.UseDMAPosition = false;
    WaveDev.LatencyAdjustMs = 0;
    ClearDeviceJumps();
  }
  void TearDown() override {
    Song.Switches->ClockRunning.store(false);
    WaveDev.PlayBytesRemaining.store(0);
    WaveDev.WaveOutHandles[0].store(0);
    waveOutReset(h_);
    waveOutClose(h_);
  }
  void Completion() {
    WaveDev.OutputBuffersPending[0].store(2);
    WaveOutDone(h_, nullptr);
  }

  HWAVEOUT h_ = 0;
  char data_[8820] = {};
  WAVEHDR block_;
};

TEST_F(ClockFollowing, LatencySubtractedWithDmaPositionsOnAndOff) {
  const int32_t heard = DeviceBytesToMs(8820);  // the device position in ms
  struct {
    bool dma;
    int32_t bufferMs;
    int32_t latencyMs;
  } cases[] = {
      {false, 0, 20},  // without DMA positions the input latency, even on output
      {true, 0, 20},   // DMA on but no DMA buffer: the same
      {true, 10, 30},  // DMA positions: the output latency
  };
  for (const auto& c : cases) {
    WaveDev.UseDMAPosition = c.dma;
    WaveDev.DMABufferMs = c.bufferMs;
    Completion();
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), PlaybackMsToTicks(heard + 1000 - c.latencyMs, true))
        << c.dma << " " << c.bufferMs;
    EXPECT_TRUE(Song.Switches->EngineActive.load());  // restored after the re-base
  }
}

// At another playback speed a device millisecond holds SpeedRatio song
// milliseconds: the position heard after 50 ms of device time at 50% is
// 25 ms into the song (less the latency, also device time).
TEST_F(ClockFollowing, DeviceTimeIsScaledByThePlaybackSpeed) {
  const int32_t heard = DeviceBytesToMs(8820);
  struct {
    double speed;
    int32_t songMs;
  } cases[] = {
      {1.0, 1000 + heard - 20},
      {0.5, 1000 + int32_t(std::llround((heard - 20) * 0.5))},
      {0.25, 1000 + int32_t(std::llround((heard - 20) * 0.25))},
      {1.5, 1000 + int32_t(std::llround((heard - 20) * 1.5))},
  };
  for (const auto& c : cases) {
    AudioMod.SpeedRatio = c.speed;
    Completion();
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), PlaybackMsToTicks(c.songMs, true)) << c.speed;
  }
  AudioMod.SpeedRatio = 1.0;
}

// Repeat and loop jumps the block cycle spliced in: once the device has
// played past one, the position counts from it and the section start's song
// time is the base. The MIDI is re-based only while the engine, which jumps
// on its own clock, is in the same pass; a jump the engine has not made
// within a moment of the device playing it moves the engine to the section.
TEST_F(ClockFollowing, JumpsHeardOnTheDeviceRebaseWhenTheEngineHasMadeThemToo) {
  const int32_t sectionMs = 500, sectionTick = PlaybackMsToTicks(sectionMs, true);
  const int32_t fromStart = PlaybackMsToTicks(1000 + DeviceBytesToMs(8820) - 20, true);
  struct Case {
    const char* what;
    int64_t jumpAt;        // -1: none noted
    bool engineJumped;     // the engine's own jump
    int32_t tick;          // after one completion (7: left alone)
    int64_t offset;
  } cases[] = {
      {"both jumped: re-based after the jump", 4000, true,
       PlaybackMsToTicks(sectionMs + DeviceBytesToMs(4820) - 20, true), 4000},
      {"the device just played it, the engine not yet: left alone", 4000, false, 7, 4000},
      {"the engine late by more than a moment: moved to the section", 0, false,
       PlaybackMsToTicks(sectionMs + DeviceBytesToMs(8820) - 20, true), 0},
      {"the engine ahead of the device: left alone", -1, true, 7, 0},
      {"a jump still to be played: from the start", 9000, false, fromStart, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDeviceJumps();
    WaveDev.StreamStartMs = 1000;
    Song.TimeVars->CurrentTick.store(7);
    if (c.jumpAt >= 0) NoteDeviceJump(c.jumpAt, sectionMs, sectionTick);
    Song.TimeVars->Looped.store(c.engineJumped);
    Completion();
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), c.tick);
    EXPECT_EQ(WaveDev.LoopDeviceOffset, c.offset);
    EXPECT_FALSE(Song.TimeVars->Looped.load()) << "the engine's jump is counted once";
    EXPECT_TRUE(Song.Switches->EngineActive.load());
  }
  // Left alone until the other side has jumped as well, then re-based.
  ClearDeviceJumps();
  WaveDev.StreamStartMs = 1000;
  NoteDeviceJump(4000, sectionMs, sectionTick);
  Song.TimeVars->CurrentTick.store(7);
  Completion();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 7);
  Song.TimeVars->Looped.store(true);
  Completion();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), PlaybackMsToTicks(sectionMs + DeviceBytesToMs(4820) - 20, true));
  ClearDeviceJumps();
  WaveDev.StreamStartMs = 1000;
  Song.TimeVars->Looped.store(true);
  Song.TimeVars->CurrentTick.store(7);
  Completion();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 7);
  NoteDeviceJump(4000, sectionMs, sectionTick);
  Completion();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), PlaybackMsToTicks(sectionMs + DeviceBytesToMs(4820) - 20, true));
}

// Through the JACK driver the 10 ms timer re-bases the MIDI on the block the
// buffer switch mixed last: its tick, plus the time since, less the buffer
// the block waits before it is heard; not across a jump one side has made.
TEST_F(ClockFollowing, TheDriversLastBlockRebasesTheMidi) {
  SetSongAudioFormat(44100, 16);
  AsioBufs.AsioBufferFrames = 441;  // 10 ms
  ForgetAsioSongAnchor();
  EXPECT_FALSE(RebaseMidiOnAsioFrames(1000000)) << "nothing mixed yet";
  const auto tickAt = [](int32_t ms) { return PlaybackMsToTicks(ms, false); };
  Song.TimeVars->CurrentTick.store(tickAt(1100));
  NoteAsioSongAnchor(tickAt(1000), 5000000);
  EXPECT_TRUE(RebaseMidiOnAsioFrames(5060000));  // mixed 60 ms ago, heard for 50 ms
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), tickAt(1050));
  EXPECT_TRUE(Song.Switches->EngineActive.load());
  Song.TimeVars->CurrentTick.store(7);
  EXPECT_FALSE(RebaseMidiOnAsioFrames(5070000)) << "no block since";
  // The heard song at the loop start, the engine still before the loop end.
  Song.TimeVars->CurrentTick.store(tickAt(1900));
  NoteAsioSongAnchor(tickAt(0), 5080000);
  EXPECT_FALSE(RebaseMidiOnAsioFrames(5090000));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), tickAt(1900));
  AsioBufs.AsioBufferFrames = 0;
  ForgetAsioSongAnchor();
}

// Through a resampler (a 48 kHz driver under a 44.1 kHz song, or another
// speed) the block's tick runs ahead of what is heard: the heard song counts
// from the first block's tick by the driver frames delivered, at the
// playback speed; with repeats spliced in nothing is re-based.
TEST_F(ClockFollowing, ThroughAResamplerTheDeliveredFramesRebaseTheMidi) {
  SetSongAudioFormat(44100, 16);
  AsioBufs.AsioBufferFrames = 480;  // 10 ms at 48 kHz
  AsioBufs.AsioStreamRate = 48000;
  const auto tickAt = [](int32_t ms) { return PlaybackMsToTicks(ms, false); };
  struct {
    double speed;
    bool repeats;
    int32_t heardMs;  // -1: not re-based
  } const cases[] = {{1.0, false, 1150}, {0.5, false, 1075}, {1.5, false, 1225}, {1.0, true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    AudioMod.SpeedRatio = c.speed;
    if (c.repeats) AudioPlay.PlaybackRepeats = {{0, tickAt(500), 2}};
    ForgetAsioSongAnchor();
    Song.TimeVars->CurrentTick.store(tickAt(1100));
    NoteAsioSongAnchor(tickAt(1000), 5000000, 0);  // the first block
    // 100 ms delivered since; the block mixed now already lies ahead.
    NoteAsioSongAnchor(tickAt(1250), 5100000, 4800);
    // Heard: 100 ms delivered + 60 ms since the block - one buffer.
    EXPECT_EQ(RebaseMidiOnAsioFrames(5160000), c.heardMs >= 0);
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), tickAt(c.heardMs >= 0 ? c.heardMs : 1100));
    AudioPlay.PlaybackRepeats.clear();
  }
  AudioMod.SpeedRatio = 1.0;
  AsioBufs.AsioBufferFrames = 0;
  AsioBufs.AsioStreamRate = 0;
  ForgetAsioSongAnchor();
}

TEST_F(ClockFollowing, NothingMovesWhileRecordingOrWithAnotherSyncSource) {
  Song.TimeVars->CurrentTick.store(7);
  WaveDev.AudioRecording.store(true);
  Completion();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 7);
  WaveDev.AudioRecording.store(false);
  Song.Switches->SyncMode.store(2);
  Completion();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 7);
}

}  // namespace
}  // namespace vx
