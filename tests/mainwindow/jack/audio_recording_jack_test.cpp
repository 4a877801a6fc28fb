// Recording through the "JACK" driver of a private dummy server, through the
// program's own start-up offscreen: a test client plays a known input into
// the program's input ports; the take holds its samples unchanged, in order,
// with no gap or repeat, and the driver's callback allocates and locks
// nothing while it queues them. The main thread held up longer than the
// input ring covers loses the span in time and says so.
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/wave_devices.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"
#include "tests/support/realtime_counter.h"
#include "transport/recorded_takes.h"

namespace vx {
namespace {

constexpr size_t kInputFrames = 44100 * 5;

// A client whose two outputs loop a fixed noise, once armed.
struct TJackPlayer {
  jack_client_t* Client = nullptr;
  jack_port_t* Out[2] = {};
  std::vector<int16_t> Noise[2];
  std::atomic<size_t> Pos{0};
  std::atomic<bool> Armed{false};
  std::atomic<int> Xruns{0};
  static int Process(jack_nframes_t n, void* arg) {
    auto* p = static_cast<TJackPlayer*>(arg);
    const size_t at = p->Pos.load();
    for (int c = 0; c < 2; ++c) {
      auto* o = static_cast<float*>(jack_port_get_buffer(p->Out[c], n));
      for (jack_nframes_t k = 0; k < n; ++k)
        o[k] = p->Armed.load() ? p->Noise[c][(at + k) % kInputFrames] / 32768.0f : 0.0f;
    }
    if (p->Armed.load()) p->Pos.store(at + n);
    return 0;
  }
  bool Open() {
    Client = jack_client_open("player", static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
    if (!Client) return false;
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> d(-30000, 30000);
    for (int c = 0; c < 2; ++c) {
      Out[c] = jack_port_register(Client, ("play_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                  JackPortIsOutput, 0);
      Noise[c].resize(kInputFrames);
      for (auto& s : Noise[c]) s = int16_t(d(rng) | 1);  // never 0, so silence shows
    }
    jack_set_process_callback(Client, &Process, this);
    jack_set_xrun_callback(Client, [](void* arg) {
      ++static_cast<TJackPlayer*>(arg)->Xruns;
      return 0;
    }, this);
    return jack_activate(Client) == 0;
  }
  ~TJackPlayer() {
    if (Client) {
      jack_deactivate(Client);
      jack_client_close(Client);
    }
  }
};

class AudioRecordingJackEndToEnd : public test::JackProgramTest {
 protected:
  TServer Server() const override { return {"rec", JackRate(), 2048}; }
  // Input and output pair 1, preloading. The wave-in buffer seconds (an
  // MME setting) at their largest: the driver's input ring is not sized by
  // them.
  void StoreOptions() override {
    MainOptions.SetBool(926 + 1, true);
    MainOptions.SetBool(910 + 1, true);
    MainOptions.SetBool(MainOpt::InputMonitoring, false);
    MainOptions.SetBool(MainOpt::AsioOption944, true);
    MainOptions.SetByte(MainOpt::AudioInputBufferSeconds, 4);
    MainOptions.SetBool(MainOpt::BackupPreviousTake, true);
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // The take's left channel as 16-bit samples.
  static std::vector<int16_t> TakeSamples(const std::string& path) {
    const std::string b = test::ReadFileBytes(path);
    std::vector<int16_t> v;
    if (b.size() < 46 || b.compare(38, 4, "data") != 0) return v;
    v.resize((b.size() - 46) / 2);
    std::memcpy(v.data(), b.data() + 46, v.size() * 2);
    return v;
  }
  // The player's first output into the program's first input, playing, and
  // track 1 a mono audio track to record onto.
  void PlayIntoTrackOne(TJackPlayer& player) {
    ASSERT_TRUE(player.Open());
    WaitFor([&] { return jack_port_by_name(player.Client, "vxw-audio:in_1") != nullptr; });
    ASSERT_EQ(jack_connect(player.Client, jack_port_name(player.Out[0]), "vxw-audio:in_1"), 0);
    player.Armed.store(true);
    Song.TrackVars->TrackType[1] = 2;
    Song.TrackVars->CurrentTrack = 1;
  }
  // Records through the menus for ms, keeps the take and stops.
  void RecordAndKeep(int ms) {
    Trigger(form->MenuRecord);
    WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); });
    ASSERT_TRUE(WaveDev.AudioRecording.load());
    WaitFor([] { return false; }, ms);
    AnswerBox(QMessageBox::Yes);
    Trigger(form->MenuStop);
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
    for (int i = 0; i < 10; ++i) Pump();
  }
  // Records 1.5 s onto track 1 until a pass the server ran without dropping
  // a cycle: the take holds the player's first output sample for sample from
  // where it starts, and the callback allocated and locked nothing.
  void ExpectTakeHoldsTheInput(TJackPlayer& player) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int xrunsBefore = player.Xruns.load();
      const uint64_t overloadsBefore = AsioBufs.AsioOverloads.load();
      test::ResetRealtimeCounts();
      RecordAndKeep(1500);
      const test::TRealtimeCounts rt = test::RealtimeCounts();
      if (test::RealtimeCountingAvailable()) {
        EXPECT_GT(rt.MarkedThreads, 0u);
        EXPECT_EQ(rt.Allocations, 0u);
        EXPECT_EQ(rt.Locks, 0u);
      }
      const std::vector<int16_t> take = TakeSamples(TakeFilePath("VXABAK", 1));
      ASSERT_GT(take.size(), size_t(44100)) << "the take is short";
      ASSERT_LT(take.size(), kInputFrames);
      // Where the take begins in the client's loop, then every sample after it.
      size_t at = kInputFrames;
      for (size_t k = 0; k < kInputFrames && at == kInputFrames; ++k)
        if (std::equal(take.begin(), take.begin() + 64, player.Noise[0].begin() + long(k),
                       [](int16_t a, int16_t b) { return a == b; }) &&
            k + 64 <= kInputFrames)
          at = k;
      size_t bad = 0;
      if (at < kInputFrames)
        for (size_t i = 0; i < take.size(); ++i) bad += take[i] != player.Noise[0][(at + i) % kInputFrames];
      const bool clean = player.Xruns.load() == xrunsBefore && AsioBufs.AsioOverloads.load() == overloadsBefore;
      if (!clean) {
        // The server dropped a cycle: that pass proves nothing.
        if (attempt == 4) GTEST_SKIP() << "the JACK server dropped cycles in every pass (machine overloaded)";
        continue;
      }
      ASSERT_LT(at, kInputFrames) << "the take does not start with the client's input";
      EXPECT_EQ(bad, 0u) << "samples missing, repeated or changed";
      break;
    }
  }
  virtual int JackRate() const { return 44100; }
};

TEST_F(AudioRecordingJackEndToEnd, TakeHoldsTheClientsSamplesInOrder) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  TJackPlayer player;
  ASSERT_TRUE(player.Open());
  WaitFor([&] { return jack_port_by_name(player.Client, "vxw-audio:in_2") != nullptr; });
  ASSERT_EQ(jack_connect(player.Client, jack_port_name(player.Out[0]), "vxw-audio:in_1"), 0);
  // The same signal on both inputs: the mono effect takes the pair's mix.
  ASSERT_EQ(jack_connect(player.Client, jack_port_name(player.Out[0]), "vxw-audio:in_2"), 0);
  player.Armed.store(true);
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->CurrentTrack = 1;
  ExpectTakeHoldsTheInput(player);
}

// With the main thread held up longer than the input ring covers (four
// seconds of two-buffer passes, 2048 frames at 44.1 kHz: 45 slots, about
// 2 s), the lost span is silent in the take, the input after it is in time,
// and the loss is reported with its length.
TEST_F(AudioRecordingJackEndToEnd, AHeldUpMainThreadLosesInTimeAndSaysSo) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(AsioDrv.AsioDriver);
  TJackPlayer player;
  PlayIntoTrackOne(player);
  if (HasFatalFailure()) return;
  for (int attempt = 0;; ++attempt) {
    const int xrunsBefore = player.Xruns.load();
    const uint64_t overloadsBefore = AsioBufs.AsioOverloads.load();
    boxes.clear();
    Trigger(form->MenuRecord);
    WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); });
    ASSERT_TRUE(WaveDev.AudioRecording.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the ring covers 2 s
    WaitFor([] { return false; }, 500);
    // The loss report (OK) and the keep-take question (Yes).
    for (int i = 0; i < 4; ++i) AnswerBox(QMessageBox::Yes);
    Trigger(form->MenuStop);
    WaitFor([] { return !Song.Switches->ClockRunning.load(); });
    for (int i = 0; i < 10; ++i) Pump();
    answers.clear();
    if (player.Xruns.load() != xrunsBefore || AsioBufs.AsioOverloads.load() != overloadsBefore) {
      // The server dropped cycles: that pass proves nothing.
      if (attempt == 4) GTEST_SKIP() << "the JACK server dropped cycles in every pass (machine overloaded)";
      continue;
    }
    const std::vector<int16_t> take = TakeSamples(TakeFilePath("VXABAK", 1));
    ASSERT_GT(take.size(), size_t(2 * 44100));
    size_t at = kInputFrames;
    for (size_t k = 0; k + 64 <= kInputFrames && at == kInputFrames; ++k)
      if (std::equal(take.begin(), take.begin() + 64, player.Noise[0].begin() + long(k))) at = k;
    ASSERT_LT(at, kInputFrames);
    size_t silent = 0, wrong = 0;
    for (size_t i = 0; i < take.size(); ++i) {
      if (take[i] == 0) ++silent;
      else wrong += take[i] != player.Noise[0][(at + i) % kInputFrames];
    }
    EXPECT_EQ(wrong, 0u) << "input after the loss is out of time";
    EXPECT_GT(silent, size_t(44100 / 2)) << "no span was lost";
    bool told = false;
    for (const std::string& b : boxes) told = told || b.find("ms of the recording were lost") != std::string::npos;
    EXPECT_TRUE(told) << "the loss was not reported";
    break;
  }
}

// The device runs at 48 kHz, the song at 44.1 kHz: the take is converted to
// the song's rate as it is placed on the track. The region's file states the
// song's format and lasts as long as the take (soxi); the kept copy of the
// take is at the device's rate.
class AudioRecordingJackOtherRate : public AudioRecordingJackEndToEnd {
 protected:
  int JackRate() const override { return 48000; }
};

TEST_F(AudioRecordingJackOtherRate, ATakeAtTheDevicesRateIsPlacedAtTheSongsRate) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  if (!test::HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(AsioDrv.AsioDriver);
  ASSERT_EQ(SongSampleRate, 44100);
  TJackPlayer player;
  PlayIntoTrackOne(player);
  if (HasFatalFailure()) return;
  RecordAndKeep(1500);

  EvPntr region = Song.TrackEventHeads[1];
  while (region && region->EventType != kAudioEventType) region = region->next;
  ASSERT_NE(region, nullptr) << "no region was placed";
  const std::string file = GetWaveEvent(region)->TempFileName;
  const std::string kept = TakeFilePath("VXABAK", 1);
  EXPECT_EQ(test::Soxi("-r", kept), 48000);
  EXPECT_EQ(test::Soxi("-r", file), 44100);
  EXPECT_EQ(test::Soxi("-b", file), 16);
  const int64_t keptFrames = test::Soxi("-s", kept), placedFrames = test::Soxi("-s", file);
  EXPECT_GT(keptFrames, 48000);
  EXPECT_NEAR(double(placedFrames), double(keptFrames) * 44100.0 / 48000.0, 8.0);
  EXPECT_FALSE(std::filesystem::exists(AudioTempFolderPath() + "TMPCONV.WAV"));
}

// "Allow IM effects recording" with input monitoring: input pair 1 is taken
// from the monitored signal (after the input-monitor effects, none here), one
// buffer half at a time. The take holds the input sample for sample, in
// order, with no gap or repeat, and the callback allocates and locks nothing.
class AudioRecordingJackMonitorEffects : public AudioRecordingJackEndToEnd {
 protected:
  void StoreOptions() override {
    AudioRecordingJackEndToEnd::StoreOptions();
    MainOptions.SetBool(MainOpt::InputMonitoring, true);
    MainOptions.SetBool(MainOpt::RecordMonitorEffects, true);
  }
};

TEST_F(AudioRecordingJackMonitorEffects, TheTakeHoldsTheMonitoredInputOnceAndInOrder) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(AsioDrv.AsioDriver);
  ASSERT_TRUE(AsioBufs.InputMonitorActive.load()) << "monitoring is not on";
  TJackPlayer player;
  PlayIntoTrackOne(player);
  if (HasFatalFailure()) return;
  ExpectTakeHoldsTheInput(player);
}

// The input-monitor effects (group 89, swh's amp at -6 dB) run while the
// transport is stopped and while recording: the monitored input comes out of
// our outputs at half its level with no song playing, and with "Allow IM
// effects recording" the take holds the input as the effect left it.
TEST_F(AudioRecordingJackMonitorEffects, InputMonitorEffectsRunWhileStoppedAndInTheTake) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(AsioDrv.AsioDriver);
  ASSERT_TRUE(AsioBufs.InputMonitorActive.load()) << "monitoring is not on";
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(89, 0, "http://plugin.org.uk/swh-plugins/amp", "Amp"))
      << "swh-lv2 is not installed";
  ASSERT_TRUE(DXPluginHostForm->Group(89)->Slot(0)->Instance()->SetControl("gain", -6.0f));
  const double half = std::pow(10.0, -6.0 / 20.0);
  TJackPlayer player;
  PlayIntoTrackOne(player);
  if (HasFatalFailure()) return;
  // The same signal on both inputs: the mono effect takes the pair's mix.
  ASSERT_EQ(jack_connect(player.Client, jack_port_name(player.Out[0]), "vxw-audio:in_2"), 0);

  // Stopped: what our first output plays against the input's level.
  test::TJackRecorder rec;
  ASSERT_TRUE(rec.Open(size_t(44100)));
  ASSERT_TRUE(WaitFor([&] { return jack_port_by_name(rec.Client, "vxw-audio:out_2") != nullptr; }));
  ASSERT_TRUE(rec.ConnectProgramOutputs());
  ASSERT_TRUE(WaitFor([&] { return rec.Full(); }, 30000));
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  double out = 0, in = 0;
  for (size_t f = 0; f < rec.Rec[0].size(); ++f) out += double(rec.Rec[0][f]) * rec.Rec[0][f];
  for (size_t f = 0; f < kInputFrames; ++f) in += double(player.Noise[0][f] / 32768.0) * (player.Noise[0][f] / 32768.0);
  const double ratio = std::sqrt(out / double(rec.Rec[0].size())) / std::sqrt(in / double(kInputFrames));
  EXPECT_NEAR(ratio, half, 0.02) << "the monitored input did not go through the effect while stopped";

  // Recording: the take is the input through the effect, in order.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int xrunsBefore = player.Xruns.load();
    RecordAndKeep(1500);
    if (player.Xruns.load() != xrunsBefore) {
      if (attempt == 4) GTEST_SKIP() << "the JACK server dropped cycles in every pass (machine overloaded)";
      continue;
    }
    const std::vector<int16_t> take = TakeSamples(TakeFilePath("VXABAK", 1));
    ASSERT_GT(take.size(), size_t(44100)) << "the take is short";
    auto near = [&](size_t i, size_t k) { return std::abs(take[i] - player.Noise[0][k % kInputFrames] * half) <= 2.0; };
    size_t at = kInputFrames;
    for (size_t k = 0; k < kInputFrames && at == kInputFrames; ++k) {
      bool all = true;
      for (size_t i = 0; i < 64 && all; ++i) all = near(i, k + i);
      if (all) at = k;
    }
    ASSERT_LT(at, kInputFrames) << "the take is not the input at half its level";
    size_t bad = 0;
    for (size_t i = 0; i < take.size(); ++i) bad += !near(i, at + i);
    EXPECT_EQ(bad, 0u) << "samples missing, repeated or not through the effect";
    break;
  }
}

}  // namespace
}  // namespace vx
