// Starts the built program with "/PLAY" and a song the program's own writer
// saved, holding a mono and a stereo audio track (regions with gaps, across a
// tempo change, with volumes and pans) and a MIDI track, on the null audio
// device: what the device played must be sox's own mix of the same source
// files with the same gains, within one step of the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "audio/dsp/resampler_old.h"
#include "audioengine/track_gains.h"
#include "song/event_payload.h"
#include "settings/main_options.h"
#include "songfiles/seq_writer.h"
#include "tests/audioengine/jack/jack_recorder.h"
#include "tests/audioengine/jack/jack_server.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/jack/jack_settings.h"
#include "tests/songfiles/seq_fixture.h"
#include "tests/support/bar_repeat.h"
#include "tests/support/vxw_play.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

const std::string kProgram = VX_BUILD_DIR "/vxw";

class AudioPlaybackEndToEnd : public SeqTest {
 protected:
  std::string dir_ = MakeTempDir("play_e2e");

  // A mono 16-bit 44.1 kHz sine of the given length as a region file.
  std::string Sine(const std::string& name, int hz, double seconds) {
    const std::string raw = dir_ + name + ".raw";
    std::system(("sox -n -r 44100 -c 1 -b 16 -e signed -t raw '" + raw + "' synth " + std::to_string(seconds) +
                 " sine " + std::to_string(hz) + " gain -6")
                    .c_str());
    const std::string path = dir_ + name + ".wav";
    WriteFileBytes(path, MakeWav(1, 44100, 16, ReadFileBytes(raw)));
    return path;
  }
  // The song (saved with the program's writer) and sox's mix of its regions.
  void MakeSongAndSoxMix(std::string& song, std::string& expectedWav) {
    // 120 BPM at 480 PPQ (960 ticks a second), 60 BPM from 2 s on.
    ASSERT_TRUE(InsertTempo(1920, false, 60.0));
    const std::string a = Sine("a", 440, 1.0), b = Sine("b", 660, 0.5);
    const std::string l = Sine("l", 300, 1.5), r = Sine("r", 500, 1.5);
    // Track 1, mono: at 0.5 s and, after a gap and the tempo change, at 3 s.
    Song.TrackVars->TrackType[1] = 2;
    Region(1, 480, a);
    Region(1, 2400, b);
    Song.MixerTable.Volume[1] = 100;
    Song.MixerTable.Pan[1] = 40;
    // Track 2, stereo: both halves at 1 s.
    Song.TrackVars->TrackType[2] = Song.TrackVars->TrackType[50] = 3;
    Region(2, 960, l);
    Region(50, 960, r);
    Song.MixerTable.Volume[2] = 90;
    Song.MixerTable.Pan[2] = 80;
    // Track 3, MIDI, running past the audio.
    Song.TrackVars->Channel[3] = 1;
    ASSERT_NE(InsertEvent(3, 0x90, 60, 100, 0, 240, false), nullptr);
    ASSERT_NE(InsertEvent(3, 0x90, 64, 100, 2880, 240, false), nullptr);
    song = dir_ + "AUDIO.SEQ";
    ASSERT_TRUE(SaveSEQFile(song, false));

    // sox's mix: each region padded to its place, with the laws' gains.
    const auto g = [](int level) { return std::pow(level / 127.0, 2); };
    struct TPart {
      std::string left, right;  // right empty: a mono source on both sides
      double gl, gr;
      int64_t at;
    } parts[] = {
        {a, "", g(100), g(63), 22050},       // pan 40: right Round(100 x 40 / 63)
        {b, "", g(100), g(63), 132300},
        {l, r, g(67), g(90), 44100},         // balance 80: left Round(90 x 47 / 63)
    };
    std::string mix = "sox -D -m";
    int n = 0;
    for (const TPart& p : parts) {
      const std::string out = dir_ + "part" + std::to_string(++n) + ".wav";
      char gains[128];
      std::string cmd;
      if (p.right.empty()) {
        std::snprintf(gains, sizeof gains, "remix 1v%.12f 1v%.12f", p.gl, p.gr);
        cmd = "sox '" + p.left + "' -e floating-point -b 32 '" + out + "' " + gains;
      } else {
        std::snprintf(gains, sizeof gains, "remix 1v%.12f 2v%.12f", p.gl, p.gr);
        cmd = "sox -M '" + p.left + "' '" + p.right + "' -e floating-point -b 32 '" + out + "' " + gains;
      }
      ASSERT_EQ(std::system((cmd + " pad " + std::to_string(p.at) + "s").c_str()), 0) << cmd;
      mix += " -v 1 '" + out + "'";
    }
    expectedWav = dir_ + "expected.wav";
    ASSERT_EQ(std::system((mix + " -e signed -b 16 '" + expectedWav + "'").c_str()), 0);

  }
  void Region(int slot, int32_t tick, const std::string& path) {
    const int32_t size = int32_t(std::filesystem::file_size(path));
    TWaveEvent* w = NewWaveEvent();
    w->TempFileName = path;
    w->FileDataOffset = 44;
    w->WaveDataSize = size - 44;
    w->FileSize = size;
    EvPntr e = InsertEvent(slot, 126, 0, 0, tick, 0, false);
    ASSERT_TRUE(SetEventPayload(e, w));
  }
};

std::vector<int16_t> Samples(const std::string& wav) {
  const std::string raw = wav + ".raw";
  std::system(("sox '" + wav + "' -t raw -e signed -b 16 '" + raw + "'").c_str());
  const std::string bytes = ReadFileBytes(raw);
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

TEST_F(AudioPlaybackEndToEnd, SongWithAudioTracksPlaysSoxsMixOfItsRegions) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  std::string song, expectedWav;
  MakeSongAndSoxMix(song, expectedWav);
  if (HasFatalFailure()) return;

  // The audio runs 3.5 s.
  const std::vector<int16_t> expected = Samples(expectedWav);
  const TVxwPlay run{kProgram, song, MakeTempDir("play_home"), {}, {}};
  const std::vector<int16_t> got = PlayAndCollect(run, expected.size() / 2);
  ASSERT_GE(got.size(), expected.size());
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int e = i < expected.size() ? expected[i] : 0;
    const int d = std::abs(got[i] - e);
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  // The comparison means something: both tracks sound on both sides.
  int peakL = 0, peakR = 0;
  for (size_t i = 0; i + 1 < got.size(); i += 2) {
    peakL = std::max(peakL, std::abs(int(got[i])));
    peakR = std::max(peakR, std::abs(int(got[i + 1])));
  }
  EXPECT_GT(peakL, 4000);
  EXPECT_GT(peakR, 4000);
  EXPECT_LE(worst, 1) << "at frame " << worstAt / 2 << " channel " << worstAt % 2;
}

// With the device's clock 0.5 % fast the two clocks part by 150 ms over 30 s;
// the MIDI follows the audio device, so every note stays near its place on
// the device's time line.
TEST_F(AudioPlaybackEndToEnd, MidiFollowsTheAudioDeviceClock) {
  const std::string silence = dir_ + "silence.wav";
  WriteFileBytes(silence, MakeWav(1, 44100, 16, std::string(size_t(44100) * 2 * 32, '\0')));
  Song.TrackVars->TrackType[1] = 2;
  Region(1, 0, silence);
  Song.MixerTable.Volume[1] = 100;
  Song.TrackVars->Channel[3] = 1;
  for (int s = 0; s <= 30; s += 2) ASSERT_NE(InsertEvent(3, 0x90, uint8_t(40 + s), 100, s * 960, 240, false), nullptr);
  const std::string song = dir_ + "CLOCK.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));

  const TVxwPlay run{kProgram, song, MakeTempDir("clock_home"), {{"VXW_AUDIO_NULL_CLOCK", "1.005"}}, {}};
  const pid_t pid = StartVxwPlay(run);
  ASSERT_GE(pid, 0);
  // Note-ons as the capture device stamped them (microseconds).
  std::vector<int64_t> got;
  for (const TCapturedNote& n : WaitForNoteOns(run.Capture(), 16, std::chrono::seconds(80))) got.push_back(n.Us);
  StopVxw(pid);
  ASSERT_EQ(got.size(), 16u);
  // The notes' rate against the song's: the median of the slopes between
  // notes at least ten seconds apart, so a note made late by a busy machine
  // moves no result. Following the device gives 1 / 1.005 (0.9950); following
  // the wall clock would give 1.0.
  std::vector<double> slopes;
  for (size_t i = 0; i < got.size(); ++i)
    for (size_t j = i + 5; j < got.size(); ++j)
      slopes.push_back(double(got[j] - got[i]) / 1000.0 / (2000.0 * double(j - i)));
  std::nth_element(slopes.begin(), slopes.begin() + long(slopes.size() / 2), slopes.end());
  EXPECT_NEAR(slopes[slopes.size() / 2], 1.0 / 1.005, 0.0015);
}

// The position display's ticks as the program logged them.
std::vector<int32_t> LoggedTicks(const std::string& log) {
  std::vector<int32_t> ticks;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    uint32_t ms = 0;
    int32_t tick = 0;
    if (ss >> ms >> tick) ticks.push_back(tick);
  }
  return ticks;
}

// A song of audio alone ends when its audio has played out: the engine has
// no event of its own to end on, so it waits for the audio side to say so.
TEST_F(AudioPlaybackEndToEnd, AnAudioOnlySongStopsWhenItsAudioHasPlayed) {
  Song.TrackVars->TrackType[1] = 2;
  Region(1, 0, Sine("one", 440, 1.0));  // 1 s: 960 ticks at 120 BPM
  Song.MixerTable.Volume[1] = 100;
  const std::string song = dir_ + "ONLY.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));

  const std::string home = MakeTempDir("audio_only_home");
  const std::string positions = home + "positions.txt";
  const TVxwPlay run{kProgram, song, home, {{"VXW_POSITION_LOG", positions}}, {}};
  const std::string played = run.Played();
  const pid_t pid = StartVxwPlay(run);
  ASSERT_GE(pid, 0);
  // Stopped: the position display stays still. Playing on, it would pass
  // ten seconds' worth of ticks within the wait.
  size_t lines = 0;
  int quiet = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && quiet < 12) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const size_t now = LoggedTicks(positions).size();
    quiet = now > 0 && now == lines ? quiet + 1 : 0;
    lines = now;
  }
  StopVxw(pid);
  ASSERT_TRUE(std::filesystem::exists(played)) << "no audio was played";
  EXPECT_GE(Soxi("-s", played), 44100) << "the region was played to its end";
  const std::vector<int32_t> ticks = LoggedTicks(positions);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(quiet, 12) << "the position never stood still";
  EXPECT_LT(*std::max_element(ticks.begin(), ticks.end()), 9600) << "played on past the audio";
}

// Bar 2 of a song repeated once: the device plays bars 1, 2, 2, 3 of the
// region, spliced sample for sample (a sweep, so a misplaced or doubled block
// shows), and the MIDI note of bar 2 is heard twice.
TEST_F(AudioPlaybackEndToEnd, ARepeatedBarIsSplicedIntoTheAudioSampleExact) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  // 240 BPM in 4/4: a bar lasts one second, 44,100 samples.
  TempoHead->Tempo = 240.0;
  Song.TempoVars->BPM = 240.0;
  const int32_t bar = Song.TempoVars->PPQ * 4;
  const std::string raw = dir_ + "sweep.raw";
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 -e signed -t raw '" + raw + "' synth 3 sine 200-2000 gain -3").c_str()), 0);
  const std::string sweep = dir_ + "sweep.wav";
  WriteFileBytes(sweep, MakeWav(1, 44100, 16, ReadFileBytes(raw)));
  Song.TrackVars->TrackType[1] = 2;
  Region(1, 0, sweep);
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  Song.TrackVars->Channel[3] = 1;
  ASSERT_NE(InsertEvent(3, 0x90, 60, 100, 0, 240, false), nullptr);
  ASSERT_NE(InsertEvent(3, 0x90, 62, 100, bar, 240, false), nullptr);
  ASSERT_NE(InsertEvent(3, 0x90, 64, 100, 2 * bar, 240, false), nullptr);
  SetBarRepeat(2, 1, 1);
  const std::string song = dir_ + "REPEAT.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  ClearBarChanges();

  const TVxwPlay run{kProgram, song, MakeTempDir("repeat_home"), {}, {}};
  // Bars 1, 2, 2, 3 of the sweep on both channels (volume 127, centre: gain 1).
  const std::vector<int16_t> src = Samples(sweep);
  ASSERT_EQ(src.size(), 3u * 44100);
  std::vector<int16_t> mono(src.begin(), src.begin() + 2 * 44100);
  mono.insert(mono.end(), src.begin() + 44100, src.end());
  std::vector<int16_t> expected;
  for (int16_t v : mono) expected.insert(expected.end(), {v, v});
  const std::vector<int16_t> got = PlayAndCollect(run, expected.size() / 2);
  ASSERT_GE(got.size(), expected.size());
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = std::abs(got[i] - (i < expected.size() ? expected[i] : 0));
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  EXPECT_LE(worst, 1) << "at frame " << worstAt / 2 << " (bar " << worstAt / 2 / 44100 + 1 << ")";

  std::vector<int> keys;
  for (const TCapturedNote& n : CapturedNoteOns(run.Capture())) keys.push_back(n.Key);
  EXPECT_EQ(keys, (std::vector<int>{60, 62, 62, 64}));
}


// The same song through the "JACK" driver of a private dummy server: a
// recorder client on our outputs hears sox's mix too.
class AudioPlaybackJackEndToEnd : public AudioPlaybackEndToEnd {};

TEST_F(AudioPlaybackJackEndToEnd, SongPlaysSoxsMixThroughJack) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  pid_t jackd = StartDummyJackd("e2e", 44100, 512);
  if (jackd <= 0) GTEST_SKIP() << "jackd could not start";
  std::string song, expectedWav;
  MakeSongAndSoxMix(song, expectedWav);
  if (HasFatalFailure()) return StopDummyJackd(jackd);

  TJackRecorder rec;
  ASSERT_TRUE(rec.Open(6 * 44100));

  // Stored settings: the ASIO driver "JACK", output pair 1, preloading.
  const TVxwPlay run{kProgram, song, MakeTempDir("play_jack_home"), {{"VXW_AUDIO_WAV", ""}}, [] {
                       StoreJackDriverSettings([] {
                         MainOptions.SetBool(926 + 1, true);
                         MainOptions.SetBool(MainOpt::AsioOption944, true);
                       });
                     }};
  const pid_t pid = StartVxwPlay(run);
  ASSERT_GE(pid, 0);
  // Our outputs appear once the program has loaded the driver; record them.
  // A loaded machine may take many seconds to start the program.
  bool connected = false;
  for (int i = 0; i < 6000 && !connected; ++i) {
    if (jack_port_by_name(rec.Client, "vxw-audio:out_2")) connected = rec.ConnectProgramOutputs();
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (int i = 0; i < 1000 && !rec.Full(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  StopVxw(pid);
  jack_deactivate(rec.Client);
  StopDummyJackd(jackd);
  ASSERT_TRUE(connected) << "the program's JACK outputs did not appear";
  ASSERT_EQ(rec.Recorded.load(), rec.Rec[0].size());

  // Both start where the first region sounds (its first sample is zero).
  const std::vector<int16_t> expected = Samples(expectedWav);
  size_t e0 = 0;
  while (2 * e0 + 1 < expected.size() && expected[2 * e0] == 0 && expected[2 * e0 + 1] == 0) ++e0;
  size_t g0 = 0;
  while (g0 < rec.Rec[0].size() && rec.Rec[0][g0] == 0.0f && rec.Rec[1][g0] == 0.0f) ++g0;
  ASSERT_LT(g0, rec.Rec[0].size()) << "nothing was played";
  int worst = 0;
  size_t worstAt = 0;
  for (size_t k = 0; 2 * (e0 + k) + 1 < expected.size(); ++k) {
    for (int c = 0; c < 2; ++c) {
      const float f = g0 + k < rec.Rec[c].size() ? rec.Rec[c][g0 + k] : 0.0f;
      const int e = expected[2 * (e0 + k) + static_cast<size_t>(c)];
      const int d = SampleDistance(f, e);
      if (d > worst) {
        worst = d;
        worstAt = k;
      }
    }
  }
  if (worst > 1 && (rec.Xruns.load() > 0 || rec.Missed.load() > 0))
    GTEST_SKIP() << "the server dropped cycles while recording (a busy machine): " << rec.Xruns.load()
                 << " xruns, cycles missed " << rec.GapList() << ", off by " << worst << " at frame " << e0 + worstAt << ", sound from " << g0;
  EXPECT_LE(worst, 1) << "at frame " << e0 + worstAt << " of the song";
}

// A 44.1 kHz song on a 48 kHz server, played at its own speed: what the
// server hears is the song's audio through the older resampler at the
// stored resampler quality, one server buffer a pass, sample for sample (up
// to the mix's gain): no block is lost, repeated or cut short on the way.
TEST_F(AudioPlaybackJackEndToEnd, ASongAtAnotherRateGoesThroughTheOlderResampler) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  pid_t jackd = StartDummyJackd("rate_e2e", 48000, 512);
  if (jackd <= 0) GTEST_SKIP() << "jackd could not start";
  // A sweep up to near the song's top frequency, where resamplers differ most.
  const std::string raw = dir_ + "sweep.raw";
  ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 -e signed -t raw '" + raw + "' synth 1.5 sine 100-20000 gain -6").c_str()), 0);
  const std::string sweep = dir_ + "sweep.wav";
  WriteFileBytes(sweep, MakeWav(1, 44100, 16, ReadFileBytes(raw)));
  Song.TrackVars->TrackType[1] = 2;
  Region(1, 0, sweep);
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  const std::string song = dir_ + "RATE.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));

  TJackRecorder rec;
  ASSERT_TRUE(rec.Open(5 * 48000));
  const TVxwPlay run{kProgram, song, MakeTempDir("play_rate_home"), {{"VXW_AUDIO_WAV", ""}}, [] {
                       StoreJackDriverSettings([] {
                         MainOptions.SetBool(926 + 1, true);
                         MainOptions.SetBool(MainOpt::AsioOption944, true);
                         MainOptions.SetByte(943, RESAMPLER_SRCQuality_FAST);
                       });
                     }};
  const pid_t pid = StartVxwPlay(run);
  ASSERT_GE(pid, 0);
  bool connected = false;
  for (int i = 0; i < 6000 && !connected; ++i) {
    if (jack_port_by_name(rec.Client, "vxw-audio:out_2")) connected = rec.ConnectProgramOutputs();
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (int i = 0; i < 1000 && !rec.Full(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  StopVxw(pid);
  jack_deactivate(rec.Client);
  StopDummyJackd(jackd);
  ASSERT_TRUE(connected) << "the program's JACK outputs did not appear";
  ASSERT_EQ(rec.Recorded.load(), rec.Rec[0].size());

  // The same samples through the older resampler, one server buffer a pass.
  const std::string bytes = ReadFileBytes(raw);
  std::vector<float> in(bytes.size() / 2 * 2 + 48000 * 2, 0.0f);
  for (size_t k = 0; k < bytes.size() / 2; ++k) {
    int16_t v;
    std::memcpy(&v, bytes.data() + 2 * k, 2);
    in[2 * k] = in[2 * k + 1] = v / 32768.0f;
  }
  TResamplerOld r(44100, 48000, RESAMPLER_SRCQuality_FAST, 1.0, 3, 0);
  const int32_t inBytes = r.MinInBufSize(512 * 8);
  ASSERT_TRUE(r.SetInOutBufSizes(inBytes, 512 * 8));
  std::vector<float> expected, block(size_t(inBytes / 4 + 4096));
  for (size_t at = 0; at + size_t(inBytes / 4) <= in.size();) {
    int32_t n = 0;
    if (!r.GetOverflowStereo(block.data(), n)) {
      std::copy_n(in.begin() + long(at), inBytes / 4, block.begin());
      at += size_t(inBytes / 4);
      n = inBytes;
      r.ProcessInterleavedStereoBuffer(block.data(), n);
    }
    for (int32_t k = 0; k < n / 8; ++k) expected.push_back(block[size_t(2 * k)]);
  }

  // Where the song begins in the recording, and its gain, by least squares;
  // what the fit leaves over is what the program played differently.
  const std::vector<float>& got = rec.Rec[0];
  size_t g0 = 0;
  while (g0 < got.size() && std::fabs(got[g0]) < 1e-6f) ++g0;
  ASSERT_LT(g0 + 60000, got.size()) << "the song was not played (or began too late)";
  double best = 1e9;
  long bestShift = 0;
  const size_t span = 60000;  // 1.25 s of the sweep, up to 17 kHz
  for (long shift = -64; shift <= 64; ++shift) {
    const long from = long(g0) + shift;
    if (from < 0) continue;
    double xy = 0, xx = 0, yy = 0;
    for (size_t k = 0; k < span && k < expected.size(); ++k) {
      const double x = expected[k], y = got[size_t(from) + k];
      xy += x * y;
      xx += x * x;
      yy += y * y;
    }
    if (xx <= 0 || yy <= 0) continue;
    const double residual = (yy - xy * xy / xx) / yy;  // share of the recording the fit leaves
    if (residual < best) {
      best = residual;
      bestShift = shift;
    }
  }
  if (best > 1e-6 && (rec.Xruns.load() > 0 || rec.Missed.load() > 0))
    GTEST_SKIP() << "the server dropped cycles while recording (a busy machine): " << rec.Xruns.load() << " xruns";
  EXPECT_LT(best, 1e-6) << "the best fit at shift " << bestShift << " leaves " << best << " of the signal";
}

}  // namespace
}  // namespace vx::test
