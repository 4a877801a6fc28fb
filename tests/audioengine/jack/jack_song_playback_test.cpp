// A song's audio tracks played through the "JACK" driver: the main thread
// fills the preload rings, the process callback mixes them, and a probe
// client records our outputs. What it records must be the same mix the wave
// devices get from the track files.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/plugin_audio_hooks.h"
#include "audioengine/preload_ring.h"
#include "audioengine/track_gains.h"
#include "audioengine/wave_devices.h"
#include "core/flash_messages.h"
#include "settings/master_tuning.h"
#include "settings/transport_state.h"
#include "song/song_audio_format.h"
#include "tests/audioengine/jack/jack_recorder.h"
#include "tests/audioengine/jack/jack_server.h"
#include "tests/audio/playback/playback_fixture.h"
#include "tests/support/realtime_counter.h"

namespace vx::test {
namespace {

constexpr int kRate = 44100;
constexpr size_t kFrames = 2 * kRate;  // two seconds recorded

pid_t g_jackd = -1;

// Records our two outputs from the cycle it is armed on.
struct TRecorder : TJackRecorder {
  bool Open(const std::string& name, size_t frames = kFrames) {
    return TJackRecorder::Open(frames, name) && ConnectProgramOutputs(std::chrono::milliseconds(300));
  }
  size_t Frames() const { return Rec[0].size(); }
};

class JackSongPlayback : public PlaybackFixture {
 protected:
  static void SetUpTestSuite() {
    g_jackd = StartDummyJackd("song", kRate, 1024);
    // ASIO driver, output pair 1, preloading; no input.
    MainOptions.SetByte(MainOpt::AudioDriver, 1);
    MainOptions.SetBool(926 + 1, true);
    MainOptions.SetBool(MainOpt::InputMonitoring, false);
    MainOptions.SetBool(MainOpt::AsioOption944, true);
    InstallAudioEngine();
  }
  static void TearDownTestSuite() {
    ShutdownAudioEngine();
    StopDummyJackd(g_jackd);
  }
  void SetUp() override {
    if (g_jackd <= 0) GTEST_SKIP() << "jackd could not start";
    PlaybackFixture::SetUp();
    AudioMod.MMEBlockBytes = 8192;
    if (!AsioDrv.AsioDriver) LoadStoredAsioDriver("JACK");
  }
  // Plays the song from tick 0 until the recorder is full, the main window's
  // 10 ms timer topping the rings up, and stops: the end of the audio was
  // reported, and the callback allocated and locked nothing meanwhile.
  static void PlayFromStart(const TRecorder& rec) {
    ResetRealtimeCounts();
    Song.TimeVars->CurrentTick.store(0);
    ASSERT_TRUE(StartAudioPlayback(false));
    RestartAudioOutput();  // the engine's clock starts
    EXPECT_TRUE(PreloadPlaybackActive());
    for (int i = 0; i < 1000 && rec.Recorded.load() < rec.Frames(); ++i) {
      AudioTimerDuties();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(WaveDev.PlayBytesRemaining.load(), 0) << "the end of the audio was not reported";
    StopAudioPlayback();
    EXPECT_FALSE(PreloadPlaybackActive());
    const TRealtimeCounts rt = RealtimeCounts();
    if (RealtimeCountingAvailable()) {
      EXPECT_GT(rt.MarkedThreads, 20u);
      EXPECT_EQ(rt.Allocations, 0u);
      EXPECT_EQ(rt.Locks, 0u);
    }
    ASSERT_EQ(rec.Recorded.load(), rec.Frames());
  }
  static std::vector<int16_t> Ramp(int n, int from, int step) {
    std::vector<int16_t> v(size_t(n), 0);
    for (int i = 0; i < n; ++i) v[size_t(i)] = int16_t(((from + i * step) % 20000) + 1);
    return v;
  }
};

TEST_F(JackSongPlayback, ProcessCallbackPlaysTheFilesMixFromThePreloadRings) {
  ASSERT_TRUE(AsioDrv.AsioDriver);
  // A mono track with a gap and a region ending inside a block, and a
  // stereo track starting later; about a second and a half of audio.
  Region(1, 0, Wave("a", Ramp(30000, 0, 3)), 60000);
  Region(1, 240, Wave("b", Ramp(20000, 7, 5)), 40000);  // from 1 s
  Song.MixerTable.Volume[1] = 110;
  Song.MixerTable.Pan[1] = 40;
  Region(2, 60, Wave("l", Ramp(40000, 11, 2)), 80000, 3);  // from 0.25 s
  Region(50, 60, Wave("r", Ramp(40000, 13, 7)), 80000, 3);
  Song.MixerTable.Volume[2] = 90;

  // What the files' mix gives, as the wave devices get it.
  std::vector<float> expected;
  ASSERT_TRUE(PrepareSongMix(0));
  while (AudioPlay.TracksStillPlaying > 0) {
    MixAudioBlock(0, TrackReadBytes(), false, true);
    for (int32_t i = 0; i < TrackReadBytes(); ++i) expected.push_back(std::clamp(OutputPortFloats(1)[i], -1.0f, 1.0f));
  }
  StopAudioPlayback();
  ASSERT_GT(expected.size(), 2u * 60000);
  ASSERT_LT(expected.size(), 2 * kFrames);

  size_t bad[2] = {0, 0};
  for (int attempt = 0; attempt < 3; ++attempt) {
    TRecorder rec;
    ASSERT_TRUE(rec.Open("rec" + std::to_string(attempt)));
    const uint64_t xrunsBefore = AsioBufs.AsioOverloads.load();
    ASSERT_NO_FATAL_FAILURE(PlayFromStart(rec));
    size_t start = 0;
    while (start < kFrames && rec.Rec[0][start] == 0.0f && rec.Rec[1][start] == 0.0f) ++start;
    ASSERT_LT(start, kFrames / 4) << "nothing was played";
    for (int c = 0; c < 2; ++c) {
      bad[c] = 0;
      for (size_t k = 0; 2 * k + 1 < expected.size(); ++k) {
        const float got = start + k < kFrames ? rec.Rec[c][start + k] : 0.0f;
        if (std::fabs(got - expected[2 * k + static_cast<size_t>(c)]) > 1.0f / 32768) ++bad[c];
      }
      // Silence after the end.
      for (size_t k = start + expected.size() / 2; k < kFrames; ++k) bad[c] += rec.Rec[c][k] != 0.0f;
    }
    if (AsioBufs.AsioOverloads.load() == xrunsBefore && rec.Xruns.load() == 0 && rec.Missed.load() == 0) break;
  }
  EXPECT_EQ(bad[0], 0u) << "left: samples missing, repeated or changed";
  EXPECT_EQ(bad[1], 0u) << "right: samples missing, repeated or changed";
}

// A soft synth's tail: once the song's rings have played out while the song
// still plays, the callback renders the synths itself (the driver's synth
// block). A stand-in synth on group 67 renders 0.25 on both channels: it is
// heard (with the synths' headroom) over the region, through the rest of the
// rings and on after them, with no silent frame between.
// A time-stretch failure of the running driver is told once with its code and
// the resampler's last result; the driver stops and, kept always on here,
// starts again with the failure cleared.
TEST_F(JackSongPlayback, AStretchFailureIsToldOnceAndTheDriverStartsAgain) {
  ASSERT_TRUE(AsioAlwaysOn());
  ASSERT_TRUE(StartAsioDriver());
  ASSERT_TRUE(AsioDrv.AsioRunning.load());
  FlashMessageLog.clear();
  AsioBufs.AsioResamplerResult.store(-3);
  AsioBufs.AsioErrorCode.store(4);
  AudioTimerDuties();
  AudioTimerDuties();
  const std::string text = "Elastique ASIO error: 4Resampler Result: -3";
  EXPECT_EQ(std::count_if(FlashMessageLog.begin(), FlashMessageLog.end(),
                          [&text](const std::string& line) { return line.find(text) != std::string::npos; }),
            1);
  EXPECT_EQ(AsioBufs.AsioErrorCode.load(), 0);
  EXPECT_EQ(AsioBufs.AsioResamplerResult.load(), 0);
  EXPECT_TRUE(AsioDrv.AsioRunning.load());
}

TEST_F(JackSongPlayback, SoftSynthPlaysOnOnceTheRingsHavePlayedOut) {
  ASSERT_TRUE(AsioDrv.AsioDriver);
  const TPluginAudioHooks saved = PluginAudioHooks;
  const auto savedCount = PluginHostHooks.TrackPluginCount;
  const auto savedLoaded = IsSoftSynthPortLoaded;
  struct TRestore {
    std::function<void()> Undo;
    ~TRestore() { Undo(); }
  } restore{[&] {
    PluginAudioHooks = saved;
    PluginHostHooks.TrackPluginCount = savedCount;
    IsSoftSynthPortLoaded = savedLoaded;
  }};
  PluginHostHooks.TrackPluginCount = [](int g) { return g == 67 ? 1 : 0; };
  IsSoftSynthPortLoaded = [](uint8_t port) { return port == 17; };
  PluginAudioHooks.Transform = [](void* buf, int32_t& count, int32_t, int g) {
    if (g == 67) std::fill_n(static_cast<float*>(buf), count / 4, 0.25f);
    return true;
  };
  // A quarter of a second of audio; the synths have nothing left to play
  // (the song ends at tick 0), so the refill ends with the audio.
  const int32_t regionFrames = kRate / 4;
  Region(1, 0, Wave("a", Ramp(regionFrames, 0, 3)), regionFrames * 2);
  Song.MixerTable.Volume[1] = 127;
  Song.TimeVars->EndTick = 0;

  size_t wrong[2] = {0, 0};
  for (int attempt = 0; attempt < 3; ++attempt) {
    TRecorder rec;
    ASSERT_TRUE(rec.Open("tail" + std::to_string(attempt)));
    const uint64_t xrunsBefore = AsioBufs.AsioOverloads.load();
    ASSERT_NO_FATAL_FAILURE(PlayFromStart(rec));
    size_t start = 0;
    while (start < kFrames && rec.Rec[0][start] == 0.0f) ++start;
    ASSERT_LT(start + size_t(regionFrames), kFrames / 2) << "the song did not start";
    // After the region, the synth alone to the end of the recording.
    for (int c = 0; c < 2; ++c) {
      wrong[c] = 0;
      for (size_t k = start + size_t(regionFrames); k < kFrames; ++k)
        wrong[c] += std::fabs(rec.Rec[c][k] - 0.25 * kSoftSynthHeadroom) > 1e-6;
    }
    if (AsioBufs.AsioOverloads.load() == xrunsBefore && rec.Xruns.load() == 0 && rec.Missed.load() == 0) break;
  }
  EXPECT_EQ(wrong[0], 0u) << "left: frames without the synth after the song's audio";
  EXPECT_EQ(wrong[1], 0u) << "right: frames without the synth after the song's audio";
}

// Rising zero crossings of l in [from, to) as a frequency at rate; 0 when
// there are too few.
double ToneHz(const std::vector<float>& l, size_t from, size_t to, double rate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t k = std::max<size_t>(from, 1); k < to && k < l.size(); ++k)
    if (l[k - 1] < 0.0f && l[k] >= 0.0f) {
      if (crossings++ == 0) first = k;
      last = k;
    }
  return crossings > 10 ? (crossings - 1) * rate / double(last - first) : 0.0;
}

// A song played a semitone up (+100 cents): once its rings have played out,
// the synth that plays on (a 440 Hz tone) is heard a semitone up as the
// song was; after the stop the synth, played live, sounds at its own pitch.
TEST_F(JackSongPlayback, SoftSynthAfterTheRingsFollowsThePlaybackPitchUntilTheStop) {
  ASSERT_TRUE(AsioDrv.AsioDriver);
  const TPluginAudioHooks saved = PluginAudioHooks;
  const auto savedCount = PluginHostHooks.TrackPluginCount;
  const auto savedLoaded = IsSoftSynthPortLoaded;
  struct TRestore {
    std::function<void()> Undo;
    ~TRestore() { Undo(); }
  } restore{[&] {
    StopIdlePluginStreaming();
    AudioPlay.PlayRun.PitchShiftCents = 0;
    PluginAudioHooks = saved;
    PluginHostHooks.TrackPluginCount = savedCount;
    IsSoftSynthPortLoaded = savedLoaded;
  }};
  PluginHostHooks.TrackPluginCount = [](int g) { return g == 67 ? 1 : 0; };
  IsSoftSynthPortLoaded = [](uint8_t port) { return port == 17; };
  // The synth: a steady 440 Hz tone at the song's rate on both channels.
  PluginAudioHooks.Transform = [](void* buf, int32_t& count, int32_t, int g) {
    static double phase = 0;
    if (g != 67) return true;
    auto* f = static_cast<float*>(buf);
    for (int32_t i = 0; i < count / 8; ++i) {
      f[2 * i] = f[2 * i + 1] = float(0.5 * std::sin(phase));
      phase = std::fmod(phase + 2 * M_PI * 440.0 / kRate, 2 * M_PI);
    }
    return true;
  };
  // The host streams the synths while the transport is stopped.
  PluginAudioHooks.StartStreaming = [](int32_t, int64_t, bool) {};
  PluginAudioHooks.StopStreaming = [](int32_t) {};
  const int32_t regionFrames = kRate / 4;
  Region(1, 0, Wave("a", Ramp(regionFrames, 0, 3)), regionFrames * 2);
  Song.MixerTable.Volume[1] = 127;
  Song.TimeVars->EndTick = 0;

  const double semitoneUp = 440.0 * std::pow(2.0, 100 / 1200.0);
  for (int attempt = 0; attempt < 3; ++attempt) {
    TRecorder rec;
    ASSERT_TRUE(rec.Open("pitch" + std::to_string(attempt), 4 * kRate));
    const uint64_t xrunsBefore = AsioBufs.AsioOverloads.load();
    AsioBufs.AsioErrorCode.store(0);
    AudioPlay.PlayRun.PitchShiftCents = 100;
    ASSERT_NO_FATAL_FAILURE(PlayFromStart(rec));
    EXPECT_EQ(AsioBufs.AsioErrorCode.load(), 0);
    const std::vector<float>& l = rec.Rec[0];
    size_t start = 0;
    while (start < l.size() && std::fabs(l[start]) < 0.01f) ++start;
    ASSERT_LT(start + size_t(regionFrames), kFrames) << "the song did not start";
    // The synth again after the song's audio and the silence the resamplers
    // held back (a stretcher's start-up): its pitch over 0.4 s.
    size_t tailAt = start + size_t(regionFrames) + kRate / 10;
    while (tailAt < l.size() && std::fabs(l[tailAt]) < 0.01f) ++tailAt;
    const size_t from = tailAt + kRate / 10, to = from + kRate * 2 / 5;
    ASSERT_LT(to, l.size()) << "the synth was not heard after the song's audio";
    const double tail = ToneHz(l, from, to, kRate);

    // Stopped: the synth streams on through the driver at its own pitch.
    TRecorder thru;
    ASSERT_TRUE(thru.Open("thru" + std::to_string(attempt)));
    ASSERT_TRUE(IdleSynthsStreaming());
    for (int i = 0; i < 1000 && thru.Recorded.load() < kFrames; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(thru.Recorded.load(), kFrames);
    const double stopped = ToneHz(thru.Rec[0], kRate / 2, kFrames, kRate);
    StopIdlePluginStreaming();
    const bool disturbed = AsioBufs.AsioOverloads.load() != xrunsBefore || rec.Xruns.load() != 0 || rec.Missed.load() != 0 ||
                           thru.Xruns.load() != 0 || thru.Missed.load() != 0;
    // A run the loaded machine disturbed that missed either pitch plays again.
    if (disturbed && attempt < 2 && (std::fabs(tail - semitoneUp) > 4.0 || std::fabs(stopped - 440.0) > 4.0)) continue;
    EXPECT_NEAR(tail, semitoneUp, 4.0) << "the synth after the song's audio is not a semitone up (440 Hz: unpitched)";
    EXPECT_NEAR(stopped, 440.0, 4.0) << "the synth played live after the stop kept the song's pitch";
    break;
  }
}

// A 44.1 kHz song on a 48 kHz server: one resampler per port converts it, so
// its 1 kHz tone is heard at 1 kHz.
class JackResampledPlayback : public JackSongPlayback {
 protected:
  static void SetUpTestSuite() {
    g_jackd = StartDummyJackd("rate", 48000, 1024);
    MainOptions.SetByte(MainOpt::AudioDriver, 1);
    MainOptions.SetBool(926 + 1, true);
    MainOptions.SetBool(MainOpt::InputMonitoring, false);
    MainOptions.SetBool(MainOpt::AsioOption944, true);
    InstallAudioEngine();
  }
};

TEST_F(JackResampledPlayback, SongAtAnotherRateKeepsItsPitch) {
  ASSERT_TRUE(AsioDrv.AsioDriver);
  ASSERT_EQ(GetAsioSampleRate(), 48000);
  ASSERT_EQ(SongSampleRate, 44100);
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * double(i) / 44100)));
  Region(1, 0, Wave("tone", tone), int32_t(tone.size() * 2));
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  TRecorder rec;
  ASSERT_TRUE(rec.Open("rec"));
  ResetRealtimeCounts();
  Song.TimeVars->CurrentTick.store(0);
  ASSERT_TRUE(StartAudioPlayback(false));
  RestartAudioOutput();  // the engine's clock starts
  for (int i = 0; i < 1000 && rec.Recorded.load() < kFrames; ++i) {
    AudioTimerDuties();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  StopAudioPlayback();
  const TRealtimeCounts rt = RealtimeCounts();
  if (RealtimeCountingAvailable()) {
    EXPECT_EQ(rt.Allocations, 0u);
    EXPECT_EQ(rt.Locks, 0u);
  }
  ASSERT_EQ(rec.Recorded.load(), kFrames);
  // Rising zero crossings over the middle of the tone, at the server's rate.
  const std::vector<float>& l = rec.Rec[0];
  size_t start = 0;
  while (start < l.size() && std::fabs(l[start]) < 0.01f) ++start;
  ASSERT_LT(start + 48000, l.size()) << "the tone did not play";
  const size_t from = start + 4800, to = start + 4800 + 38400;  // 0.8 s inside the tone
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t k = from; k < to; ++k)
    if (l[k - 1] < 0.0f && l[k] >= 0.0f) {
      if (crossings++ == 0) first = k;
      last = k;
    }
  ASSERT_GT(crossings, 10);
  const double hz = (crossings - 1) * 48000.0 / double(last - first);
  EXPECT_NEAR(hz, 1000.0, 5.0);
  // Its level is the file's.
  float peak = 0;
  for (size_t k = from; k < to; ++k) peak = std::max(peak, std::fabs(l[k]));
  EXPECT_NEAR(peak, 12000.0f / 32768 * 100 / 100.0f, 0.05f);
}

// Play at 50 %: the same resamplers stretch the song to twice its length at
// the server's rate, its 1 kHz tone still heard at 1 kHz.
TEST_F(JackResampledPlayback, PlayAtHalfSpeedKeepsThePitchAndDoublesTheLength) {
  ASSERT_TRUE(AsioDrv.AsioDriver);
  std::vector<int16_t> tone(22050);  // half a second
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * double(i) / 44100)));
  Region(1, 0, Wave("tone", tone), int32_t(tone.size() * 2));
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  // A run the loaded machine disturbed (an xrun, a missed cycle, a tone cut
  // off by the recording's end) is played again.
  std::vector<float> l;
  size_t start = 0, end = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    TRecorder rec;
    ASSERT_TRUE(rec.Open("half" + std::to_string(attempt)));
    const uint64_t xrunsBefore = AsioBufs.AsioOverloads.load();
    AudioPlay.PlayRun.Speed = 0.5;
    AsioBufs.AsioErrorCode.store(0);
    ResetRealtimeCounts();
    Song.TimeVars->CurrentTick.store(0);
    const bool started = StartAudioPlayback(false);
    if (started) RestartAudioOutput();  // the engine's clock starts
    for (int i = 0; started && i < 1000 && rec.Recorded.load() < kFrames; ++i) {
      AudioTimerDuties();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    StopAudioPlayback();
    AudioPlay.PlayRun.Speed = 1.0;
    ASSERT_TRUE(started);
    EXPECT_EQ(AsioBufs.AsioErrorCode.load(), 0);
    const TRealtimeCounts rt = RealtimeCounts();
    if (RealtimeCountingAvailable()) {
      EXPECT_EQ(rt.Allocations, 0u);
      EXPECT_EQ(rt.Locks, 0u);
    }
    ASSERT_EQ(rec.Recorded.load(), kFrames);
    l = rec.Rec[0];
    start = 0;
    end = l.size();
    while (start < l.size() && std::fabs(l[start]) < 0.05f) ++start;
    while (end > start && std::fabs(l[end - 1]) < 0.05f) --end;
    ASSERT_LT(start, l.size()) << "the tone did not play";
    const bool disturbed = AsioBufs.AsioOverloads.load() != xrunsBefore || rec.Xruns.load() != 0 || rec.Missed.load() != 0;
    if (!disturbed && end < l.size()) break;
  }
  ASSERT_LT(end, l.size()) << "the tone still sounded when the recording ended";
  EXPECT_NEAR(double(end - start), 48000.0, 2400.0) << "half a second at 50 % lasts a second";
  const size_t from = start + 4800, to = end - 4800;
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t k = from; k < to; ++k)
    if (l[k - 1] < 0.0f && l[k] >= 0.0f) {
      if (crossings++ == 0) first = k;
      last = k;
    }
  ASSERT_GT(crossings, 10);
  EXPECT_NEAR((crossings - 1) * 48000.0 / double(last - first), 1000.0, 5.0);
}

}  // namespace
}  // namespace vx::test
