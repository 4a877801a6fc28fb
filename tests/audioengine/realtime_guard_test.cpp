// The real-time side allocates nothing and takes no blocking lock: wave-file
// playback on the null device, counted by the test build's interposers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <vector>
#include <thread>

#include "audioengine/audio_engine_install.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "platform/devices/audio.h"
#include "platform/messages.h"
#include "platform/realtime_mark.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/realtime_counter.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Checks the counters against a known load, so the zero counts expected by the playback test below
// can be told from counters that never move.
TEST(RealtimeGuard, CountsWhatAMarkedThreadAllocatesAndLocks) {
  if (!test::RealtimeCountingAvailable()) GTEST_SKIP() << "sanitizer build";
  test::ResetRealtimeCounts();
  std::thread([] {
    MarkRealtimeThread(true);
    auto* v = new std::vector<int>(100);
    std::mutex m;
    m.lock();
    m.unlock();
    // The mark comes off before the delete, so freeing the vector falls outside the measured
    // stretch.
    MarkRealtimeThread(false);
    delete v;
  }).join();
  const test::TRealtimeCounts c = test::RealtimeCounts();
  EXPECT_EQ(c.MarkedThreads, 1u);
  // The vector object and its 100-int buffer are separate allocations, so only a lower bound is
  // set; the single lock() must count exactly once.
  EXPECT_GE(c.Allocations, 1u);
  EXPECT_EQ(c.Locks, 1u);
}

TEST(RealtimeGuard, WaveFilePlaybackOnTheNullDeviceAllocatesAndLocksNothing) {
  if (!test::RealtimeCountingAvailable()) GTEST_SKIP() << "sanitizer build";
  setenv("VXW_AUDIO", "null", 1);
  const std::string dir = test::MakeTempDir("rt");
  setenv("VXW_AUDIO_WAV", (dir + "out.wav").c_str(), 1);
  SetMessageThreadToCurrent();
  AudioRescanDevices();
  InstallAudioEngine();
  std::string data;
  // 44,100 16-bit values make 22,050 stereo frames, half a second at 44.1 kHz; the cast wraps
  // values above 65,535.
  for (int i = 0; i < 44100; ++i) test::AppendLE(data, static_cast<uint16_t>(i * 37), 2);
  test::WriteFileBytes(dir + "in.wav", test::MakeWav(2, 44100, 16, data));
  test::ResetRealtimeCounts();
  ASSERT_TRUE(StartWaveFilePlayback(dir + "in.wav"));
  // Posted messages must be dispatched here because the device closes on this thread; 2,000 sleeps
  // of 5 ms bound the wait at roughly ten seconds.
  for (int i = 0; i < 2000 && (WaveDev.AudioOutputActive.load() || WaveDev.WaveOutHandles[0].load()); ++i) {
    DispatchPostedMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopWaveFilePlayback();
  const test::TRealtimeCounts c = test::RealtimeCounts();
  // Without a marked thread the two zero checks below would pass vacuously.
  EXPECT_GE(c.MarkedThreads, 1u);  // the device thread was seen
  EXPECT_EQ(c.Allocations, 0u);
  EXPECT_EQ(c.Locks, 0u);
  ShutdownAudioEngine();
}

}  // namespace
}  // namespace vx
