// Input monitoring through the "JACK" driver: a JACK server with its dummy
// driver under a private name, a probe client that plays a test signal into
// our input pair and records our outputs.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_engine_install.h"
#include "settings/main_options.h"
#include "tests/audioengine/jack/jack_server.h"
#include "tests/support/realtime_counter.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

constexpr int kRate = 48000;
constexpr int kFrames = kRate;  // one second recorded

pid_t g_jackd = -1;

// Plays Signal on two outputs and records two inputs, each from its first call.
struct TProbe {
  jack_client_t* Client = nullptr;
  jack_port_t* Out[2] = {};
  jack_port_t* In[2] = {};
  std::vector<float> Signal[2];
  std::vector<float> Rec[2];
  std::atomic<size_t> Played{0}, Recorded{0};
  std::atomic<bool> Armed{false};  // plays and records only once connected

  static int Process(jack_nframes_t n, void* arg) {
    auto* p = static_cast<TProbe*>(arg);
    if (!p->Armed.load()) {
      for (int c = 0; c < 2; ++c) std::fill_n(static_cast<float*>(jack_port_get_buffer(p->Out[c], n)), n, 0.0f);
      return 0;
    }
    const size_t at = p->Played.load();
    const size_t rat = p->Recorded.load();
    for (int c = 0; c < 2; ++c) {
      auto* o = static_cast<float*>(jack_port_get_buffer(p->Out[c], n));
      auto* i = static_cast<float*>(jack_port_get_buffer(p->In[c], n));
      for (jack_nframes_t k = 0; k < n; ++k) {
        o[k] = at + k < p->Signal[c].size() ? p->Signal[c][at + k] : 0.0f;
        if (rat + k < p->Rec[c].size()) p->Rec[c][rat + k] = i[k];
      }
    }
    p->Played.store(at + n);
    p->Recorded.store(std::min(rat + n, p->Rec[0].size()));
    return 0;
  }

  bool Open(const std::string& name) {
    Client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
    if (!Client) return false;
    for (int c = 0; c < 2; ++c) {
      Out[c] = jack_port_register(Client, ("sig_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
      In[c] = jack_port_register(Client, ("rec_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
      Rec[c].assign(kFrames, 0.0f);
    }
    jack_set_process_callback(Client, &Process, this);
    return true;
  }

  bool RunAndRecord() {
    if (jack_activate(Client) != 0) return false;
    for (int c = 0; c < 2; ++c) {
      const std::string n = std::to_string(c + 1);
      if (jack_connect(Client, jack_port_name(Out[c]), ("vxw-audio:in_" + n).c_str()) != 0) return false;
      if (jack_connect(Client, ("vxw-audio:out_" + n).c_str(), jack_port_name(In[c])) != 0) return false;
    }
    // The server applies a new graph some cycles later; start once it has.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Armed.store(true);
    for (int i = 0; i < 500 && Recorded.load() < kFrames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // late xrun notices
    jack_deactivate(Client);
    return Recorded.load() >= kFrames;
  }

  ~TProbe() {
    if (Client) jack_client_close(Client);
  }
};

class JackMonitoring : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_jackd = test::StartDummyJackd("asio", kRate, 1024);
    // ASIO driver, pair 1 in and out, input monitoring, "ASIO Always On".
    MainOptions.SetByte(MainOpt::AudioDriver, 1);
    MainOptions.SetBool(910 + 1, true);
    MainOptions.SetBool(926 + 1, true);
    MainOptions.SetBool(MainOpt::InputMonitoring, true);
    MainOptions.SetBool(MainOpt::AsioOption944, true);
    InstallAudioEngine();
  }

  static void TearDownTestSuite() {
    ShutdownAudioEngine();
    test::StopDummyJackd(g_jackd);
  }

  void SetUp() override {
    if (g_jackd <= 0) GTEST_SKIP() << "jackd could not start";
  }
};

TEST_F(JackMonitoring, DriverListsJackAndLoadsFromTheStoredSetting) {
  ASSERT_EQ(AsioDrv.AsioDriverList.size(), 1u);
  EXPECT_EQ(AsioDrv.AsioDriverList[0].name, "JACK");
  LoadStoredAsioDriver("jack");  // names compare ignoring case
  ASSERT_TRUE(AsioDrv.AsioDriver);
  EXPECT_TRUE(AsioDrv.AsioRunning.load());  // "ASIO Always On" starts streaming
  EXPECT_EQ(GetAsioSampleRate(), kRate);
  EXPECT_EQ(AsioBufs.AsioBufferFrames, 1024);
  BuildAsioPortNames();
  EXPECT_EQ(AsioDrv.AudioOutputPortNames[0], "ASIO: (0,1) playback_1 + playback_2");
  EXPECT_EQ(AsioDrv.AudioOutputPortNames[1], "(ASIO: (0,1) playback_1 + playback_2)");
}

TEST_F(JackMonitoring, MonitoredInputComesBackInOrderAndLoudInputIsLimited) {
  if (!AsioDrv.AsioRunning.load()) LoadStoredAsioDriver("JACK");
  ASSERT_TRUE(AsioDrv.AsioRunning.load());
  // A ramp that never repeats within the second, well below the limiter's
  // floor. A server xrun (a busy machine) drops a cycle of every client; a
  // run that had one is repeated, up to five times.
  size_t bad[2] = {0, 0};
  for (int attempt = 0; attempt < 5; ++attempt) {
    TProbe probe;
    ASSERT_TRUE(probe.Open("probe" + std::to_string(attempt)));
    for (int c = 0; c < 2; ++c) {
      probe.Signal[c].resize(kFrames / 2);
      for (int k = 0; k < kFrames / 2; ++k)
        probe.Signal[c][static_cast<size_t>(k)] = (c == 0 ? 1.0f : -1.0f) * (0.01f + 0.4f * k / kFrames);
    }
    test::ResetRealtimeCounts();
    ASSERT_TRUE(probe.RunAndRecord());
    // The process callback allocated nothing and took no blocking lock.
    const test::TRealtimeCounts rt = test::RealtimeCounts();
    if (test::RealtimeCountingAvailable()) {
      EXPECT_GT(rt.MarkedThreads, 20u);
      EXPECT_EQ(rt.Allocations, 0u);
      EXPECT_EQ(rt.Locks, 0u);
    }
    for (int c = 0; c < 2; ++c) {
      const auto& rec = probe.Rec[c];
      size_t start = 0;
      while (start < rec.size() && rec[start] == 0.0f) ++start;
      ASSERT_LT(start, rec.size() / 4) << "nothing came back";
      bad[c] = 0;
      for (size_t k = 0; k < probe.Signal[c].size() && start + k < rec.size(); ++k)
        if (std::fabs(rec[start + k] - probe.Signal[c][k]) > 1.0f / 32768) ++bad[c];
    }
    // The dummy server does not always report a cycle it ran late on a busy
    // machine, so any damaged run is repeated; a path that damages every run fails.
    if (bad[0] == 0 && bad[1] == 0) break;
  }
  EXPECT_EQ(bad[0], 0u) << "left: samples missing, repeated or changed";
  EXPECT_EQ(bad[1], 0u) << "right: samples missing, repeated or changed";

  // A 2.0-amplitude sine leaves limited.
  TProbe loud;
  ASSERT_TRUE(loud.Open("loud"));
  for (int c = 0; c < 2; ++c) {
    loud.Signal[c].resize(kFrames);
    for (int k = 0; k < kFrames; ++k)
      loud.Signal[c][static_cast<size_t>(k)] = 2.0f * std::sin(2 * M_PI * 440.0 * k / kRate);
  }
  ASSERT_TRUE(loud.RunAndRecord());
  float peak = 0;
  for (int c = 0; c < 2; ++c)
    for (float v : loud.Rec[c]) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.5f);
  EXPECT_LE(peak, 0.9717f);
}

// A stop and start of the driver (as a song format change makes) keeps the
// links another program made to our ports, and adds none.
TEST_F(JackMonitoring, LinksMadeByOthersOutliveAStopAndStart) {
  if (!AsioDrv.AsioRunning.load()) LoadStoredAsioDriver("JACK");
  ASSERT_TRUE(AsioDrv.AsioRunning.load());
  TProbe probe;
  ASSERT_TRUE(probe.Open("linker"));
  ASSERT_EQ(jack_activate(probe.Client), 0);
  ASSERT_EQ(jack_connect(probe.Client, "vxw-audio:out_2", jack_port_name(probe.In[0])), 0);
  ASSERT_EQ(jack_connect(probe.Client, jack_port_name(probe.Out[1]), "vxw-audio:in_1"), 0);
  const auto links = [&](jack_port_t* p) {
    std::vector<std::string> names;
    if (const char** c = jack_port_get_all_connections(probe.Client, p)) {
      for (const char** i = c; *i; ++i) names.emplace_back(*i);
      jack_free(c);
    }
    return names;
  };
  StopAsio();
  EXPECT_TRUE(links(probe.In[0]).empty()) << "a stopped client has no links";
  ASSERT_TRUE(StartAsioDriver());
  EXPECT_EQ(links(probe.In[0]), std::vector<std::string>{"vxw-audio:out_2"});
  EXPECT_EQ(links(probe.Out[1]), std::vector<std::string>{"vxw-audio:in_1"});
  EXPECT_TRUE(links(probe.In[1]).empty());
  jack_deactivate(probe.Client);
}

TEST_F(JackMonitoring, NewServerBufferSizeReloadsTheDriverOnTheNextTimerTick) {
  if (!AsioDrv.AsioRunning.load()) LoadStoredAsioDriver("JACK");
  ASSERT_TRUE(AsioDrv.AsioRunning.load());
  jack_client_t* c = jack_client_open("resizer", JackNoStartServer, nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(jack_set_buffer_size(c, 512), 0);
  for (int i = 0; i < 200 && AsioBufs.AsioPendingMessage.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(AsioBufs.AsioPendingMessage.load(), 0);
  AudioTimerDuties();  // what the main window's timer runs
  EXPECT_EQ(AsioBufs.AsioBufferFrames, 512);
  EXPECT_TRUE(AsioDrv.AsioRunning.load());
  const int32_t switches = AsioBufs.AsioSwitchCount.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_GT(AsioBufs.AsioSwitchCount.load(), switches);  // streaming again
  jack_set_buffer_size(c, 1024);
  jack_client_close(c);
}

}  // namespace
}  // namespace vx
