// A JACK buffer-size change while a song plays through the "JACK" driver of a
// private dummy server, from the program's own start-up offscreen: the
// server's notice reaches the main thread, which stops the song, reloads the
// driver at the new size and starts it again; the song played again sounds
// on the reloaded driver's outputs.
#include <jack/jack.h>

#include <atomic>
#include <cmath>

#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audiowork/editing/insert_wave.h"
#include "core/flash_messages.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"

namespace vx {
namespace {

// A client whose input keeps the loudest sample it heard, once armed.
struct TJackPeakMeter {
  jack_client_t* Client = nullptr;
  jack_port_t* In = nullptr;
  std::atomic<float> Peak{0.0f};
  std::atomic<uint64_t> Frames{0};
  static int Process(jack_nframes_t n, void* arg) {
    auto* p = static_cast<TJackPeakMeter*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(p->In, n));
    float peak = p->Peak.load();
    for (jack_nframes_t k = 0; k < n; ++k) peak = std::max(peak, std::fabs(in[k]));
    p->Peak.store(peak);
    p->Frames.fetch_add(n);
    return 0;
  }
  bool Open() {
    Client = jack_client_open("meter", static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
    if (!Client) return false;
    In = jack_port_register(Client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(Client, &Process, this);
    return In && jack_activate(Client) == 0;
  }
  ~TJackPeakMeter() {
    if (Client) {
      jack_deactivate(Client);
      jack_client_close(Client);
    }
  }
};

class JackBufferSizeEndToEnd : public test::JackProgramTest {
 protected:
  TServer Server() const override { return {"bufsize", 44100, 1024}; }
  // Output pair 1, preloading.
  void StoreOptions() override {
    MainOptions.SetBool(926 + 1, true);
    MainOptions.SetBool(MainOpt::InputMonitoring, false);
    MainOptions.SetBool(MainOpt::AsioOption944, true);
  }
};

TEST_F(JackBufferSizeEndToEnd, ABufferSizeChangeDuringPlayReloadsTheDriverWhichPlaysTheSongAgain) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  ASSERT_EQ(AsioBufs.AsioBufferFrames, 1024);

  // A 20-second tone on a mono audio track, played from the start.
  const std::string tone = test::MakeTempDir("bufsize") + "tone.wav";
  test::RunCapture("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 20 sine 440 vol 0.5");
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  Song.TrackVars->PlayState[1] = 2;  // heard, as an imported track is
  UpdateSongEnd();
  QAction* play = form->findChild<QAction*>("MenuPlay");
  ASSERT_NE(play, nullptr);
  play->trigger();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && AsioDrv.AsioRunning.load() && AsioBufs.AsioSwitchCount.load() > 20; }))
      << "the song did not play: clock " << Song.Switches->ClockRunning.load() << ", driver " << AsioDrv.AsioRunning.load()
      << ", last message: " << (FlashMessageLog.empty() ? std::string() : FlashMessageLog.front());

  // The server's tool changes the buffer size under the running song: the
  // driver is loaded again at the new size (the reload stops the song) and
  // streams again.
  ASSERT_EQ(std::system("jack_bufsize 512 >/dev/null 2>&1"), 0);
  ASSERT_TRUE(WaitFor([] {
    return AsioBufs.AsioBufferFrames == 512 && AsioDrv.AsioRunning.load() && AsioBufs.AsioSwitchCount.load() > 20 && !Song.Switches->ClockRunning.load();
  })) << "frames " << AsioBufs.AsioBufferFrames << ", running " << AsioDrv.AsioRunning.load() << ", switches " << AsioBufs.AsioSwitchCount.load()
      << ", clock " << Song.Switches->ClockRunning.load();

  // Played again, the reloaded driver's output carries the tone.
  TJackPeakMeter meter;
  ASSERT_TRUE(meter.Open());
  ASSERT_TRUE(WaitFor([&] { return jack_port_by_name(meter.Client, "vxw-audio:out_1") != nullptr; }));
  ASSERT_EQ(jack_connect(meter.Client, "vxw-audio:out_1", jack_port_name(meter.In)), 0);
  Song.TimeVars->CurrentTick.store(0);
  play->trigger();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); })) << "the song did not play again";
  EXPECT_TRUE(WaitFor([&] { return meter.Peak.load() > 0.1f; }))
      << "peak " << meter.Peak.load() << " over " << meter.Frames.load() << " frames";
  EXPECT_EQ(AsioBufs.AsioBufferFrames, 512);
  QAction* stop = form->findChild<QAction*>("MenuStop");
  ASSERT_NE(stop, nullptr);
  stop->trigger();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx
