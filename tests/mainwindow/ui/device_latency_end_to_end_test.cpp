// The audio settings' DMA size and offset of the song's format, from the
// program's own start-up offscreen on the null audio device: while a song
// with audio plays through the block devices, the MIDI clock follows the
// device's position less the latency those values give, so the MIDI is heard
// with the audio that has come out of the card.
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "audioengine/wave_devices.h"
#include "platform/devices/audio.h"
#include "settings/config_file.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "transport/transport.h"

namespace vx::test {
namespace {

class DeviceLatencyEndToEnd : public ProgramTest {
 protected:
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 20; ++i) Pump();
    ConfigVars.ConfigSlots18[0] = {};
    ProgramTest::TearDown();
  }
  std::string dir_ = MakeTempDir("latency_e2e");
};

struct TLatencyCase {
  const char* Name;
  int32_t DmaSize, DmaOffset;  // bytes, in the slot of 44.1 kHz 16-bit stereo
  double BehindMs;             // how far the MIDI's position lies behind the device's
};

TEST_F(DeviceLatencyEndToEnd, TheMidiClockFollowsTheDeviceLessTheDmaLatency) {
  // 176,400 bytes a second: 44,100 bytes are 250 ms, the input latency 1.5 of them.
  const TLatencyCase cases[] = {
      {"no DMA size", 0, 0, 0},
      {"DMA size of a quarter second", 44100, 0, 375},
      {"DMA size and an offset of a tenth of a second", 44100, 17640, 475},
  };
  ASSERT_TRUE(StartUp());
  unexpected.clear();
  SetSongAudioFormat(44100, 16);
  const std::string silence = dir_ + "silence.wav";
  WriteFileBytes(silence, MakeWav(1, 44100, 16, std::string(size_t(44100) * 2 * 20, '\0')));
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, silence, false, false, 0, false));
  Song.TrackVars->PlayState[1] = 2;
  UpdateSongEnd();
  for (const TLatencyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ConfigVars.ConfigSlots18[0] = {c.DmaSize, c.DmaOffset};
    Song.TimeVars->CurrentTick.store(0);
    form->PlayButtonClick();
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioOutputActive.load(); }));
    // Where the device has got to on the song's time line against the MIDI
    // clock's position, through two seconds after the first second.
    std::vector<double> behind;
    QElapsedTimer t;
    t.start();
    WaitFor(
        [&] {
          MMTIME at;
          at.wType = TIME_BYTES;
          const HWAVEOUT h = WaveDev.WaveOutHandles[0].load();
          if (t.elapsed() > 1000 && h && waveOutGetPosition(h, &at, sizeof at) == MMSYSERR_NOERROR) {
            const double deviceMs = double(WaveDev.StreamStartMs) + double(DeviceBytesToMs(int64_t(at.cb)));
            behind.push_back(deviceMs - double(EngineTicksToMs(Song.TimeVars->CurrentTick.load())));
          }
          return t.elapsed() > 3000;
        },
        5000);
    form->StopButtonClick();
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
    for (int i = 0; i < 10; ++i) Pump();
    ASSERT_GT(behind.size(), 20u);
    std::nth_element(behind.begin(), behind.begin() + long(behind.size() / 2), behind.end());
    EXPECT_NEAR(behind[behind.size() / 2], c.BehindMs, 40.0);
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
