// The MIDI clock follows port 1's audio on each completion: the latency the
// rule subtracts with DMA positions on and off, and the loop jump.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/engine/audio_module.h"
#include "audio/engine/audio_time.h"
#include "audio/engine/devices/audio_engine_install.h"
#include "audio/engine/devices/wave_devices.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "engine/vxseq32.h"
#include "platform/audio.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"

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
    AssignTimeVars(TimeVars);
    AssignTempoVars(TempoVars);
    AssignSwitches(Switches);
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
    WaveOutHandles[0].store(h_);
    Switches->ClockRunning.store(true);
    Switches->SyncMode.store(1);
    Switches->EngineActive.store(true);
    PlayBytesRemaining.store(100000);
    StoppingAudio.store(0);
    AudioRecording.store(false);
    StreamStartMs = 1000;
    AudioOffsetMs = 0;
    DMAInputLatencyMs = 20;
    DMAOutputLatencyMs = 30;
    DMABufferMs = 0;
    UseDMAPosition = false;
    LatencyAdjustMs = 0;
    NextLoopDeviceByte = LoopJumpDeviceByte = 0;
    LoopDeviceOffset = 0;
  }
  void TearDown() override {
    Switches->ClockRunning.store(false);
    PlayBytesRemaining.store(0);
    WaveOutHandles[0].store(0);
    waveOutReset(h_);
    waveOutClose(h_);
  }
  void Completion() {
    OutputBuffersPending[0].store(2);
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
    UseDMAPosition = c.dma;
    DMABufferMs = c.bufferMs;
    Completion();
    EXPECT_EQ(TimeVars->CurrentTick.load(), PlaybackMsToTicks(heard + 1000 - c.latencyMs, true))
        << c.dma << " " << c.bufferMs;
    EXPECT_TRUE(Switches->EngineActive.load());  // restored after the re-base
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
    SpeedRatio = c.speed;
    Completion();
    EXPECT_EQ(TimeVars->CurrentTick.load(), PlaybackMsToTicks(c.songMs, true)) << c.speed;
  }
  SpeedRatio = 1.0;
}

TEST_F(ClockFollowing, LoopJumpGoesToTheLoopStartThenOnlyRebases) {
  LoopStartTick = 96;
  LoopStartDeviceBytes = 0;
  LoopEndDeviceBytes = 7999;
  NextLoopDeviceByte = 4000;   // passed: a jump is due
  LoopJumpDeviceByte = 8000;   // passed too: the offset is the jump's byte
  Completion();
  EXPECT_EQ(LoopDeviceOffset, 8000);
  EXPECT_EQ(LoopJumpDeviceByte, 16000);
  EXPECT_EQ(NextLoopDeviceByte, 16000);
  EXPECT_EQ(StreamStartMs, 0);
  EXPECT_EQ(TimeVars->CurrentTick.load(), 96);
  // The next completion without a jump re-bases on the position after the loop start.
  Completion();
  EXPECT_EQ(LoopDeviceOffset, 8000);
  EXPECT_EQ(TimeVars->CurrentTick.load(), PlaybackMsToTicks(DeviceBytesToMs(820) - 20, true));
}

TEST_F(ClockFollowing, NothingMovesWhileRecordingOrWithAnotherSyncSource) {
  TimeVars->CurrentTick.store(7);
  AudioRecording.store(true);
  Completion();
  EXPECT_EQ(TimeVars->CurrentTick.load(), 7);
  AudioRecording.store(false);
  Switches->SyncMode.store(2);
  Completion();
  EXPECT_EQ(TimeVars->CurrentTick.load(), 7);
}

}  // namespace
}  // namespace vx
