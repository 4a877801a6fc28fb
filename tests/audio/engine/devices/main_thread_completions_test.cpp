// The wave devices' completions with the "Audio I/O Thread" choice "Main
// Thread": the devices queue their finished blocks for the main thread,
// nothing is handled until it runs them, and then each case ends as the
// audio thread would end it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "audio/engine/audio_module.h"
#include "audio/engine/devices/audio_engine_install.h"
#include "audio/engine/devices/audio_thread.h"
#include "audio/engine/devices/level_queue.h"
#include "audio/engine/devices/wave_devices.h"
#include "audio/engine/devices/wave_out_cycle.h"
#include "platform/audio.h"
#include "platform/messages.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Runs against the null audio backend with the test's own thread registered as the message thread.
// Each test therefore decides when queued completions and posted messages are handled.
class MainThreadCompletionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VXW_AUDIO", "null", 1);
    SetMessageThreadToCurrent();
    AudioRescanDevices();
    InstallAudioEngine();
  }
  static void TearDownTestSuite() {
    // Goes back to the audio thread mode before shutdown, since SetUp leaves the suite in main
    // thread mode.
    SetAudioThreadMode(1);
    ShutdownAudioEngine();
  }
  void SetUp() override {
    ResetAudioModule();
    // Zero bytes left to play is what makes a port's last returned block close its device in the
    // table below.
    PlayBytesRemaining.store(0);
    StoppingAudio.store(0);
    AudioRecording.store(false);
    WaveFilePlayMode = false;
    MMEHalfBlockBytes = 4096;
    MMEBlockBytes = 8192;
    AudioOutputPortCount = 1;
    for (auto& p : OutputBuffersPending) p.store(0);
    SetAudioThreadMode(0);
    ASSERT_TRUE(MainThreadCompletions());
    // Level entries left by an earlier test would be mistaken for this test's meter feed, so the
    // queue is emptied first.
    TLevelEntry e;
    while (OutputLevelQueue.Pop(e)) {
    }
  }
  void TearDown() override {
    // Stopping can queue further completions, and handling those can post messages, so the three
    // calls run in that order.
    StopAudioOutput();
    RunMainThreadCompletions();
    DispatchPostedMessages();
  }
  static bool IsOpen(HWAVEOUT h) {
    // A closed handle no longer yields a device ID, so the error code serves as the test for being
    // open.
    UINT id;
    return waveOutGetID(h, &id) == MMSYSERR_NOERROR;
  }
};

TEST_F(MainThreadCompletionsTest, CompletionsWaitForTheMainThreadThenEndAsTheTableSays) {
  struct TCase {
    const char* What;
    uint16_t PendingBefore;
    bool Recording;
    uint16_t PendingAfter;
    bool StillOpen;
  } kCases[] = {
      {"a returned block counts down its port", 3, false, 2, true},
      {"the last block with no audio left closes the device", 1, false, 0, false},
      {"the last block while recording keeps the device fed with silence", 1, true, 2, true},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
    HWAVEOUT h = 0;
    ASSERT_EQ(waveOutOpen(&h, 0, &f, AudioCallbackTarget(), 0, AudioCallbackFlags()), MMSYSERR_NOERROR);
    WaveOutHandles[0].store(h);
    AudioRecording.store(c.Recording);
    WAVEHDR* hdr = NewWaveBlock(256);
    for (uint32_t i = 0; i < 256; i += 2) {
      hdr->lpData[i] = 0;
      hdr->lpData[i + 1] = 0x40;  // 16384: half scale
    }
    hdr->dwUser = 1;
    ASSERT_EQ(waveOutPrepareHeader(h, hdr, kWaveHeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, hdr, kWaveHeaderSize), MMSYSERR_NOERROR);
    // Setting the count after the write is harmless in this mode, because the completion isn't
    // handled until this thread runs it.
    OutputBuffersPending[0].store(c.PendingBefore);
    // The device plays the block out; its completion waits for the main thread.
    for (int i = 0; i < 100 && !(hdr->dwFlags & WHDR_DONE); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(hdr->dwFlags & WHDR_DONE);
    // Allows extra time after the done flag for a wrongly threaded handler to show itself; the
    // count and the meter queue must still be untouched.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(OutputBuffersPending[0].load(), c.PendingBefore) << "nothing handled off the main thread";
    TLevelEntry e;
    EXPECT_FALSE(OutputLevelQueue.Pop(e));

    // Handling the completion only posts the close of a drained device, so the messages must be
    // dispatched before the handle is checked.
    RunMainThreadCompletions();
    DispatchPostedMessages();  // a drained device's close, on the same thread
    EXPECT_EQ(OutputBuffersPending[0].load(), c.PendingAfter);
    EXPECT_EQ(IsOpen(h), c.StillOpen);
    ASSERT_TRUE(OutputLevelQueue.Pop(e)) << "the output meter was fed";
    // The sample bytes 0x00 and 0x40 form the little-endian value 0x4000, which is 16384.
    EXPECT_EQ(e.PeakLeft, 16384);
    // Recording is switched off before the reset; otherwise the blocks it returns could be
    // answered with fresh silence.
    AudioRecording.store(false);
    if (IsOpen(h)) {
      WaveOutHandles[0].store(0);
      waveOutReset(h);
      // Handles the completions caused by the reset while the device is still open, so that none
      // carries over into the next case.
      RunMainThreadCompletions();
      waveOutClose(h);
    }
    while (OutputLevelQueue.Pop(e)) {
    }
    for (auto& p : OutputBuffersPending) p.store(0);
  }
}

TEST_F(MainThreadCompletionsTest, WithTheAudioThreadTheMainThreadRunsNothing) {
  SetAudioThreadMode(1);
  EXPECT_FALSE(MainThreadCompletions());
  EXPECT_NE(AudioThread, nullptr);
  const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, 0, &f, AudioCallbackTarget(), 0, AudioCallbackFlags()), MMSYSERR_NOERROR);
  WaveOutHandles[0].store(h);
  // Here the count must be set before the write, because the audio thread may handle the
  // completion at once and count down from 2 to 1.
  OutputBuffersPending[0].store(2);
  WAVEHDR* hdr = NewWaveBlock(256);
  hdr->dwUser = 1;
  waveOutPrepareHeader(h, hdr, kWaveHeaderSize);
  waveOutWrite(h, hdr, kWaveHeaderSize);
  // The audio thread takes the completion by itself.
  for (int i = 0; i < 200 && OutputBuffersPending[0].load() != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(OutputBuffersPending[0].load(), 1);
  RunMainThreadCompletions();
  EXPECT_EQ(OutputBuffersPending[0].load(), 1) << "the main thread's run changes nothing";
  WaveOutHandles[0].store(0);
  waveOutReset(h);
  // The reset can return blocks to the audio thread, which gets a moment to handle them before the
  // handle is closed.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  waveOutClose(h);
}

}  // namespace
}  // namespace vx
