// GetDMAInfo samples the registered wave devices' byte positions.
#include <chrono>
#include <thread>

#include "platform/devices/audio.h"
#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

class EngineWaveSampling : public EngineTest {};

TEST_F(EngineWaveSampling, SamplesTheOutputPositionWhileAudioPlays) {
  AudioRescanDevices();
  const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
  HWAVEOUT h = 0;
  ASSERT_EQ(waveOutOpen(&h, 6, &f, 0, 0, 0), MMSYSERR_NOERROR);
  // At 44100 Hz, two channels and 16 bits a second takes 176400 bytes, so 17640 bytes are a tenth
  // of a second of silence.
  static char data[17640] = {};
  WAVEHDR block;
  block.lpData = data;
  block.dwBufferLength = sizeof data;
  waveOutPrepareHeader(h, &block, sizeof block);
  waveOutWrite(h, &block, sizeof block);
  // Polls for a second or more at the outside, so a stalled device cannot hang the test; the
  // position checked later assumes the whole block has played.
  for (int i = 0; i < 500 && !(block.dwFlags & WHDR_DONE); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  PassAudioPortHandles(0, h);
  // Neither start value is a valid result, so the 0 expected below must have been written by the
  // call.
  int32_t pos = -1, time = -1;
  // Not sampled while no audio plays.
  SetAudioPlayingFlag(*Song.TrackVars, false);
  GetDMAInfo();
  GetAudioPositionData(&pos, &time);
  EXPECT_EQ(pos, 0);
  SetAudioPlayingFlag(*Song.TrackVars, true);
  // Read before the sampling call, this clock value is a lower bound for the time stored with the
  // position.
  const uint32_t before = timeGetTime();
  GetDMAInfo();
  GetAudioPositionData(&pos, &time);
  EXPECT_EQ(pos, 17640);
  EXPECT_GE(static_cast<uint32_t>(time), before);
  SetAudioPlayingFlag(*Song.TrackVars, false);
  PassAudioPortHandles(0, 0);
  waveOutClose(h);
}

}  // namespace
}  // namespace vx::test
