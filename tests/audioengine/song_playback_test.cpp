// A song's audio tracks through the transport's hooks, as the program's
// start-up installs them, on the null device: the real-time side allocates
// and locks nothing while they play, and each stop closes every file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "audio/base/audio_module.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_playback.h"
#include "audioengine/audio_thread.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "platform/devices/audio.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "settings/transport_state.h"
#include "song/bar_changes.h"
#include "song/conductor_loop.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/bar_repeat.h"
#include "tests/support/realtime_counter.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"

namespace vx {
namespace {

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class SongPlayback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VXW_AUDIO", "null", 1);
    SetMessageThreadToCurrent();
    AudioRescanDevices();
    InstallAudioEngine();
  }
  static void TearDownTestSuite() { ShutdownAudioEngine(); }
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ChaseTempoToTick(0);
    ResetEventLists();
    InitMixerTable();
    SetNullAudioSettings({});
    for (uint32_t p = 475; p <= 490; ++p) MainOptions.SetByte(p, 127);  // the output ports' volumes
    SongSettings.SetByte(6476, 0);
    dir_ = test::MakeTempDir("song");
    out_ = dir_ + "out.wav";
    setenv("VXW_AUDIO_WAV", out_.c_str(), 1);
  }
  void TearDown() override {
    StopAudioPlayback();
    // The audio thread handles every completion still queued before it ends,
    // so none reads the shared records the next test allocates again.
    EndAudioThread();
    CreateAudioThread();
    ResetEventLists();
  }

  void Region(int slot, int32_t tick, int samples, uint8_t type) {
    std::string data;
    for (int i = 0; i < samples; ++i) test::AppendLE(data, static_cast<uint16_t>((i * 53) % 20000), 2);
    RegionOf(slot, tick, data, type);
  }
  // A region of the 16-bit mono sample bytes, its file named by slot and tick.
  void RegionOf(int slot, int32_t tick, const std::string& data, uint8_t type) {
    const std::string path = dir_ + "r" + std::to_string(slot) + "_" + std::to_string(tick) + ".wav";
    test::WriteFileBytes(path, test::MakeWav(1, 44100, 16, data));
    TWaveEvent* w = NewWaveEvent();
    w->TempFileName = path;
    w->FileDataOffset = 44;
    w->WaveDataSize = int32_t(data.size());
    w->FileSize = int32_t(data.size()) + 44;
    ASSERT_TRUE(SetEventPayload(InsertEvent(slot, 126, 0, 0, tick, 0, false), w));
    Song.TrackVars->TrackType[slot > 48 ? slot - 48 : slot] = type;
    Song.TrackVars->PlayState[slot] = 2;
    Song.TrackVars->Port[slot] = 1;
  }

  // Plays the song's audio from tick 0 until the device closes; false when
  // it did not start or never ended.
  bool PlayToEnd() {
    Song.TimeVars->CurrentTick.store(0);
    if (!StartAudioPlayback(false)) return false;
    RestartAudioOutput();
    bool ended = false;
    for (int i = 0; i < 4000 && !ended; ++i) {
      DispatchPostedMessages();
      ended = !WaveDev.AudioOutputActive.load() && WaveDev.WaveOutHandles[0].load() == 0 && PendingMessageCount() == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopAudioPlayback();
    return ended;
  }

  std::string dir_, out_;
};

TEST_F(SongPlayback, PlaysWithoutAllocatingAndEachStopClosesEveryFile) {
  Region(1, 0, 9000, 2);
  // A second region 1 s in, past the blocks queued at start: the audio
  // thread opens its file while playing.
  Region(1, 240, 4000, 2);
  Region(2, 30, 15000, 3);
  Region(50, 30, 15000, 3);
  Song.MixerTable.Volume[1] = Song.MixerTable.Volume[2] = 127;
  const size_t before = OpenDescriptors();
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    test::ResetRealtimeCounts();
    ASSERT_TRUE(PlayToEnd());
    const test::TRealtimeCounts c = test::RealtimeCounts();
    if (test::RealtimeCountingAvailable()) {
      EXPECT_GE(c.MarkedThreads, 1u);
      EXPECT_EQ(c.Allocations, 0u);
      EXPECT_EQ(c.Locks, 0u);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    for (int slot : {1, 2, 50}) EXPECT_EQ(AudioPlay.TrackFileHandles[slot], -1);
    // The last region ends at 44,100 + 4,000 samples: all of it played.
    FlushNullAudioWav();
    EXPECT_GE(test::Soxi("-s", out_), 44100 + 4000);
  }
}

TEST_F(SongPlayback, PlayAtHalfSpeedKeepsThePitchAndTakesTwiceAsLong) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  // A 1 kHz tone of 0.5 s.
  std::string data;
  for (int i = 0; i < 22050; ++i)
    test::AppendLE(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000 * i / 44100.0)))), 2);
  RegionOf(1, 0, data, 2);
  Song.MixerTable.Volume[1] = 127;
  AudioPlay.PlayRun.Speed = 0.5;
  const bool ended = PlayToEnd();
  AudioPlay.PlayRun.Speed = 1.0;
  ASSERT_TRUE(ended);
  FlushNullAudioWav();
  // Samples of the left channel; the tone's span and its crossings.
  const std::string raw = out_ + ".raw";
  ASSERT_EQ(std::system(("sox '" + out_ + "' -t raw -e signed -b 16 '" + raw + "' remix 1").c_str()), 0);
  const std::string bytes = test::ReadFileBytes(raw);
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  size_t first = v.size(), last = 0;
  for (size_t i = 0; i < v.size(); ++i)
    if (std::abs(v[i]) > 3000) {
      first = std::min(first, i);
      last = i;
    }
  ASSERT_LT(first, last);
  EXPECT_NEAR(double(last - first), 44100.0, 2205.0);  // 1.0 s of tone
  int crossings = 0;
  const size_t from = first + 4410, to = first + 4410 + 22050;  // half a second inside the tone
  for (size_t i = from + 1; i < to && i < v.size(); ++i)
    if ((v[i - 1] < 0) != (v[i] < 0)) ++crossings;
  EXPECT_NEAR(crossings / 2.0 / 0.5, 1000.0, 20.0);
}

// Blocks that cannot be made when output starts (memory exhausted): the
// start says "Header not allocated" once and fails, leaving no device or
// file open, and the next start plays as if nothing had happened. Song
// playback and wave-file mode alike, at the first block and at a later one
// of the blocks queued at start.
TEST_F(SongPlayback, ABlockThatCannotBeMadeAtStartEndsTheStartWithItsMessage) {
  Region(1, 0, 30000, 2);
  Song.MixerTable.Volume[1] = 127;
  std::string data;
  for (int i = 0; i < 60000; ++i) test::AppendLE(data, static_cast<uint16_t>((i * 31) % 9000), 2);
  const std::string wav = dir_ + "file.wav";
  test::WriteFileBytes(wav, test::MakeWav(2, 44100, 16, data));
  const size_t before = OpenDescriptors();
  struct {
    bool waveFile;
    long blocksMade;
  } const cases[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.waveFile ? "wave file" : "song") + ", blocks made " + std::to_string(c.blocksMade));
    test::MessageCatcher catcher;
    SetWaveBlockFailAfter(c.blocksMade);
    Song.TimeVars->CurrentTick.store(0);
    const bool started = c.waveFile ? StartWaveFilePlayback(wav) : StartAudioPlayback(false);
    SetWaveBlockFailAfter(-1);
    for (int i = 0; i < 40; ++i) {
      DispatchPostedMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(started);
    EXPECT_EQ(catcher.Texts(), std::vector<std::string>{PS(1003)});
    EXPECT_FALSE(WaveDev.AudioOutputActive.load());
    for (const auto& h : WaveDev.WaveOutHandles) EXPECT_EQ(h.load(), 0u);
    EXPECT_FALSE(WaveDev.WaveFilePlayMode.load());
    EXPECT_EQ(SongSampleRate, 44100);
    StopAudioPlayback();
    EXPECT_EQ(OpenDescriptors(), before);
  }
  test::MessageCatcher catcher;
  ASSERT_TRUE(PlayToEnd());
  EXPECT_TRUE(catcher.Texts().empty());
  FlushNullAudioWav();
  EXPECT_GE(test::Soxi("-s", out_), 30000);
}

// The start takes each output port's volume from the audio settings and the
// mix folds to mono while the song's mono setting (the mixer's "Mono") is on.
TEST_F(SongPlayback, PortVolumeAndMonoOutputComeFromTheSettings) {
  std::string data;
  for (int i = 0; i < 20000; ++i) test::AppendLE(data, 8192, 2);
  RegionOf(1, 0, data, 2);
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 0;  // hard left
  struct Row {
    const char* what;
    uint8_t portVolume, mono;
    int left, right;
  } rows[] = {
      {"full volume, stereo", 127, 0, 8192, 0},
      {"port volume 64: (64 / 127)^2", 64, 0, 2080, 0},
      {"port volume 64, mono: both sides half the left", 64, 1, 1040, 1040},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MainOptions.SetByte(475, r.portVolume);
    SongSettings.SetByte(6476, r.mono);
    ASSERT_TRUE(PlayToEnd());
    FlushNullAudioWav();
    const std::string bytes = test::ReadFileBytes(out_);
    ASSERT_GT(bytes.size(), 44u + 4 * 1000);
    int16_t lr[2];
    std::memcpy(lr, bytes.data() + 44 + 4 * 1000, 4);
    EXPECT_NEAR(lr[0], r.left, 1);
    EXPECT_NEAR(lr[1], r.right, 1);
  }
  MainOptions.SetByte(475, 127);
  SongSettings.SetByte(6476, 0);
}

// Play from the last tick of a repeated bar starts one tick later, past the
// section, instead of jumping back at once.
TEST_F(SongPlayback, AStartOnTheLastTickOfARepeatedBarStartsPastIt) {
  ASSERT_TRUE(InitMeterMap());
  ClearBarChanges();
  test::SetBarRepeat(2, 1, 1);
  const int32_t last = MeasureToTick(3) - 1;
  Region(1, 0, 10 * 44100, 2);  // beyond bar 3
  Song.MixerTable.Volume[1] = 127;
  for (const auto& [from, expected] : {std::pair{last, last + 1}, std::pair{last - 1, last - 1}}) {
    Song.TimeVars->CurrentTick.store(from);
    ASSERT_TRUE(StartAudioPlayback(false));
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), expected);
    StopAudioPlayback();
  }
  ClearBarChanges();
}

// A wave file that runs along the song (the multitrack wave player's) follows
// the song's bar repeats: with bar 2 (2 s at 120 BPM) played twice, the
// device hears bars 1 and 2, bar 2 again from its first frame, then the rest,
// frame for frame; a file played without following the song plays straight,
// and so does one while the conductor window's loop is set (the engine then
// follows no bar repeat either).
TEST_F(SongPlayback, AWaveFileFollowingTheSongRepeatsItsRepeatedBars) {
  ASSERT_TRUE(InitMeterMap());
  ClearBarChanges();
  test::SetBarRepeat(2, 1, 1);
  const int frames = 5 * 44100;
  std::string data;
  for (int f = 0; f < frames; ++f) {  // each frame names itself
    test::AppendLE(data, static_cast<uint16_t>(f & 0x7FFF), 2);
    test::AppendLE(data, static_cast<uint16_t>(f >> 15), 2);
  }
  const std::string wav = dir_ + "song.wav";
  test::WriteFileBytes(wav, test::MakeWav(2, 44100, 16, data));
  const int bar = 2 * 44100;
  for (const auto& [follow, conductor] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}}) {
    SCOPED_TRACE(!follow ? "on its own" : conductor ? "under the conductor's loop" : "following the song");
    ResetConductorLoop();
    ASSERT_TRUE(StartWaveFilePlayback(wav, 0, follow));
    if (conductor) {  // a loop the window set and the run took once: it jumps no more
      ConductorLoop.LoopStart.store(0);
      ConductorLoop.LoopEnd.store(kConductorLoopOff);
    }
    bool ended = false;
    for (int i = 0; i < 6000 && !ended; ++i) {
      DispatchPostedMessages();
      ended = !WaveDev.AudioOutputActive.load() && WaveDev.WaveOutHandles[0].load() == 0 && PendingMessageCount() == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopWaveFilePlayback();
    ASSERT_TRUE(ended);
    FlushNullAudioWav();
    const std::string out = test::ReadFileBytes(out_);
    ASSERT_GT(out.size(), 44u);
    std::vector<int> heard;
    for (size_t at = 44; at + 4 <= out.size(); at += 4) {
      uint16_t lo, hi;
      std::memcpy(&lo, out.data() + at, 2);
      std::memcpy(&hi, out.data() + at + 2, 2);
      heard.push_back(int(hi) << 15 | int(lo));
    }
    std::vector<int> expected;
    for (int f = 0; f < 2 * bar; ++f) expected.push_back(f);
    if (follow && !conductor)
      for (int f = bar; f < 2 * bar; ++f) expected.push_back(f);
    for (int f = 2 * bar; f < frames; ++f) expected.push_back(f);
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);
  }
  ResetConductorLoop();
  ClearBarChanges();
}

// A 1,000 ms output buffer of 44.1 kHz 16-bit stereo in 8,192-byte blocks
// keeps 11 blocks queued; "Quick Volume Change" queues 3 of them at start.
TEST_F(SongPlayback, TheStartQueuesTheBlocksTheBufferSettingAsks) {
  Region(1, 0, 10 * 44100, 2);
  const uint16_t savedMs = MainOptions.GetWord(MainOpt::AudioOutputBufferMs);
  MainOptions.SetWord(MainOpt::AudioOutputBufferMs, 1000);
  for (const auto& [quick, queued] : {std::pair{0, 11}, std::pair{1, 3}}) {
    Ini.QuickVolumeChange = uint8_t(quick);
    Song.TimeVars->CurrentTick.store(0);
    ASSERT_TRUE(StartAudioPlayback(false));
    EXPECT_EQ(WaveDev.PrimeBufferCount, 11);
    EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), queued);  // the devices are paused
    StopAudioPlayback();
  }
  Ini.QuickVolumeChange = 0;
  MainOptions.SetWord(MainOpt::AudioOutputBufferMs, savedMs);
}

// A started playback asks the Mixer and the Tracks window to redraw.
TEST_F(SongPlayback, TheStartAsksTheMixerAndTheTracksWindowToRedraw) {
  Region(1, 0, 44100, 2);
  static int redraws;
  redraws = 0;
  const HWND w = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    redraws += msg == WM_USER + 1;
    return 0;
  });
  const HWND savedMixer = MixerHandle, savedTracks = TracksWindowHandle;
  MixerHandle = TracksWindowHandle = w;
  Song.TimeVars->CurrentTick.store(0);
  ASSERT_TRUE(StartAudioPlayback(false));
  DispatchPostedMessages();
  EXPECT_EQ(redraws, 2);
  StopAudioPlayback();
  MixerHandle = savedMixer;
  TracksWindowHandle = savedTracks;
  UnregisterMessageTarget(w);
}

// The conductor window's loop set from the main thread while the audio
// thread mixes (as "Bar (z)" does): the mix jumps back from the loop end to
// its start pass after pass, sample for sample, and "OFF (b)" lets it play on
// to the end. Under ThreadSanitizer this shows the loop's fields shared
// without a race.
TEST_F(SongPlayback, AConductorLoopSetWhilePlayingRepeatsItsRange) {
  const uint16_t savedMs = MainOptions.GetWord(MainOpt::AudioOutputBufferMs);
  MainOptions.SetWord(MainOpt::AudioOutputBufferMs, 250);
  // 4 s of samples that do not repeat within a second.
  const int total = 4 * 44100;
  std::vector<int16_t> src(static_cast<size_t>(total));
  std::string data;
  for (int i = 0; i < total; ++i) {
    src[static_cast<size_t>(i)] = static_cast<int16_t>((int64_t(i) * 7919) % 60000 - 30000);
    test::AppendLE(data, static_cast<uint16_t>(src[static_cast<size_t>(i)]), 2);
  }
  RegionOf(1, 0, data, 2);
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  const int32_t from = TickAtMs(1000), to = TickAtMs(1500);
  ASSERT_EQ(TicksToMsFloat(from), 1000.0);
  ASSERT_EQ(TicksToMsFloat(to), 1500.0);

  Song.TimeVars->CurrentTick.store(0);
  ASSERT_TRUE(StartAudioPlayback(false));
  RestartAudioOutput();
  // The loop 1.0 s .. 1.5 s, as the window hands it over while playing.
  ConductorLoop.Repeat.store(true);
  ConductorLoop.LoopStart.store(from);
  ConductorLoop.LoopEnd.store(to - 1);
  ConductorLoop.PreviousLoopStart.store(from);
  ConductorLoop.PreviousLoopEnd.store(to - 1);
  // Three passes heard (the file grows as the device plays), then "OFF (b)".
  const size_t passes = 3;
  const uintmax_t heard = 44 + (44100 * 3 / 2 + passes * 22050 + 4410) * 4;
  bool looped = false;
  for (int i = 0; i < 4000 && !looped; ++i) {
    DispatchPostedMessages();
    FlushNullAudioWav();
    std::error_code ec;
    looped = std::filesystem::file_size(out_, ec) >= heard;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ConductorLoop.LoopEnd.store(kConductorLoopOff);
  bool ended = false;
  for (int i = 0; i < 4000 && !ended; ++i) {
    DispatchPostedMessages();
    ended = !WaveDev.AudioOutputActive.load() && WaveDev.WaveOutHandles[0].load() == 0 && PendingMessageCount() == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopAudioPlayback();
  MainOptions.SetWord(MainOpt::AudioOutputBufferMs, savedMs);
  ResetConductorLoop();
  ASSERT_TRUE(looped) << "the loop was not heard three times";
  EXPECT_TRUE(ended) << "the song did not play on to its end after OFF";

  FlushNullAudioWav();
  const std::vector<int16_t> got = test::PlayedSamples(out_);
  ASSERT_GE(got.size(), 2 * (44100 * 3 / 2 + passes * 22050));
  // Straight to the loop end, then the loop's half second again and again.
  int worst = 0;
  size_t worstAt = 0;
  for (size_t f = 0; f < 44100 * 3 / 2 + passes * 22050; ++f) {
    const size_t want = f < 44100 * 3 / 2 ? f : 44100 + (f - 44100 * 3 / 2) % 22050;
    for (int c = 0; c < 2; ++c) {
      const int d = std::abs(got[2 * f + size_t(c)] - src[want]);
      if (d > worst) worst = d, worstAt = f;
    }
  }
  EXPECT_LE(worst, 1) << "at output frame " << worstAt;
  // After OFF the rest of the song follows a pass: the last sample is heard.
  bool last = false;
  for (size_t f = 0; f + 1 < got.size() / 2 && !last; ++f)
    last = std::abs(got[2 * f] - src[size_t(total - 2)]) <= 1 && std::abs(got[2 * f + 2] - src[size_t(total - 1)]) <= 1;
  EXPECT_TRUE(last) << "the song's end was not played after OFF";
}

TEST_F(SongPlayback, SongWithoutAudioStartsNothing) {
  ASSERT_NE(InsertEvent(3, 0x90, 60, 100, 0, 10, false), nullptr);
  Song.TimeVars->CurrentTick.store(0);
  EXPECT_FALSE(StartAudioPlayback(false));
  EXPECT_EQ(WaveDev.WaveOutHandles[0].load(), 0u);
  StopAudioPlayback();
}

}  // namespace
}  // namespace vx
