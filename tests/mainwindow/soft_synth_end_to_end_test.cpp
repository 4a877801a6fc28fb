// Starts the built program with "/PLAY" and songs the program's own writer
// saved with plug-ins in their plug-in state: soft synths on ports 17 and 18
// (the repo's test instrument, and a Debian instrument beside it), whose
// every note onset in what the null device played lies within 50 ms of its
// time on the device's own frame clock; and an swh effect as a mono audio
// track's insert, whose playback is the same song played without it through
// the effect's gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/wave_event.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "songfiles/seq_writer.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/songfiles/seq_fixture.h"
#include "tests/support/synth_repeat_song.h"
#include "tests/support/vxw_play.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

constexpr const char* kLv2Path = VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2";
const bool g_lv2Path = [] {
  setenv("LV2_PATH", kLv2Path, 1);
  return true;
}();

class SoftSynthEndToEnd : public SeqTest {};

// The plug-in host, and the song writer's way to its state as the program's
// start-up installs it: the songs saved here keep their synths.
void InstallHostForSaving() {
  InstallPluginHost();
  PluginHostHooks.GetAllTGGSettings = &GetAllPluginSettingsBlock;
  PluginHostHooks.TrackPluginCount = &TrackPluginCount;
  PluginHostHooks.AnySoftSynthLoaded = &AnySoftSynthLoaded;
}

// 16-bit mono PCM at 44.1 kHz.
std::string MonoWav(const std::vector<int16_t>& s) { return test::MakeWav(1, 44100, 16, test::Int16Bytes(s.data(), s.size())); }

// Plays the song in the program on the null device until `frames` frames are
// written; the device's 16-bit stereo samples.
std::vector<int16_t> PlayInProgram(const std::string& song, const std::string& home, size_t frames) {
  return PlayAndCollect({VX_BUILD_DIR "/vxw", song, home, {}, {}}, frames);
}

// A song with soft synths ends by itself once its end has played and no
// note-off waits: a controller on a track of MIDI port 1 at `tick` keeps it
// playing as long as a test collects.
void EndSongAt(int32_t tick) {
  Song.TrackVars->Port[3] = 1;
  Song.TrackVars->Channel[3] = 1;
  ASSERT_NE(InsertEvent(3, 0xB0, 7, 100, tick, 0, false), nullptr);
}

// The frames the device had written once its WAV stopped growing for two
// seconds (at most `limit`); -1 when it still grew.
long FramesOnceSettled(const std::string& wav, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::uintmax_t last = 0;
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(wav, ec);
    if (!ec && size != last) {
      last = size;
      since = std::chrono::steady_clock::now();
    } else if (!ec && size > 44 && std::chrono::steady_clock::now() - since >= std::chrono::seconds(2)) {
      return long((size - 44) / 4);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

// A plug-in host for the song to be saved with the repo's synth on port 17,
// real-time effects on, and track 1 routed to it.
void SynthOnPort17() {
  ASSERT_TRUE(g_lv2Path);
  InstallHostForSaving();
  ASSERT_NE(DXPluginHostForm, nullptr);
  DXPluginHostForm->SetInOutFormats(1, 3, 44100, 44100);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, "urn:vxw:test:synth", "VX Test Synth"));
  SetSongOptByte(kOptRealTimeEffects, 1);
  Song.TrackVars->Port[1] = 17;
  Song.TrackVars->Channel[1] = 1;
}

TEST_F(SoftSynthEndToEnd, NotesOnPort17SoundAtTheirTimes) {
  ASSERT_NO_FATAL_FAILURE(SynthOnPort17());
  // 120 BPM at 480 PPQ: 960 ticks a second. Notes every 0.75 s from 0.5 s.
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const int32_t tick = 480 + i * 720;
    ASSERT_NE(InsertEvent(1, 0x90, uint8_t(60 + i), 110, tick, 240, false), nullptr);
    times.push_back(tick / 960.0);
  }
  ASSERT_NO_FATAL_FAILURE(EndSongAt(480 + 4 * 720 + 2 * 960));
  const std::string dir = MakeTempDir("synth_e2e");
  const std::string song = dir + "SYNTH.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  DestroyPluginHost();

  const size_t want = size_t((times.back() + 1.0) * 44100) * 2;
  const std::vector<int16_t> got = PlayInProgram(song, MakeTempDir("synth_home"), want / 2);
  ASSERT_GE(got.size(), want) << "the synth was not played long enough";
  // Each onset: the first rise above the noise floor after 100 ms of silence.
  const std::vector<double> onsets = Onsets(got, 300, 30, 4410);
  ASSERT_GE(onsets.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(onsets[i], times[i], 0.050) << "note " << i;
}

// A Debian instrument (mda-lv2's Piano) on port 17 and the repo's synth on
// port 18, their notes taking turns: every onset within 50 ms of its time.
TEST_F(SoftSynthEndToEnd, DebianInstrumentOnPort17AndRepoSynthOnPort18SoundAtTheirTimes) {
  ASSERT_TRUE(g_lv2Path);
  InstallHostForSaving();
  ASSERT_NE(DXPluginHostForm, nullptr);
  DXPluginHostForm->SetInOutFormats(1, 3, 44100, 44100);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, "http://drobilla.net/plugins/mda/Piano", "MDA Piano"))
      << "mda-lv2 is not installed";
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(68, 0, "urn:vxw:test:synth", "VX Test Synth"));
  SetSongOptByte(kOptRealTimeEffects, 1);
  // 120 BPM at 480 PPQ: 960 ticks a second. A note every second from 0.5 s,
  // short ones, the piano's on track 1 and the synth's on track 2 in turn.
  Song.TrackVars->Port[1] = 17;
  Song.TrackVars->Channel[1] = 1;
  Song.TrackVars->Port[2] = 18;
  Song.TrackVars->Channel[2] = 1;
  std::vector<double> times;
  for (int i = 0; i < 6; ++i) {
    const int32_t tick = 480 + i * 960;
    ASSERT_NE(InsertEvent(1 + i % 2, 0x90, uint8_t(60 + i), 110, tick, 96, false), nullptr);
    times.push_back(tick / 960.0);
  }
  ASSERT_NO_FATAL_FAILURE(EndSongAt(480 + 5 * 960 + 2 * 960));
  const std::string dir = MakeTempDir("synth2_e2e");
  const std::string song = dir + "SYNTH2.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  DestroyPluginHost();

  const size_t want = size_t((times.back() + 1.0) * 44100) * 2;
  const std::vector<int16_t> got = PlayInProgram(song, MakeTempDir("synth2_home"), want / 2);
  ASSERT_GE(got.size(), want) << "the synths were not played long enough";
  // The piano rings on for a second at a low level: its floor is 100.
  const std::vector<double> onsets = Onsets(got, 1000, 100, 4410);
  std::string found;
  for (double o : onsets) found += std::to_string(o) + " ";
  ASSERT_EQ(onsets.size(), times.size()) << "onsets found: " << found;
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(onsets[i], times[i], 0.050) << "note " << i;
}

// A song of one long soft-synth note: its end tick is the note-on's, but the
// pending note-off keeps it playing until the note's end; then it ends by
// itself and the device stops.
TEST_F(SoftSynthEndToEnd, SoftSynthSongEndsByItselfOnceItsLastNoteOffIsSent) {
  ASSERT_NO_FATAL_FAILURE(SynthOnPort17());
  // 0.5 s to 2.5 s at 960 ticks a second.
  ASSERT_NE(InsertEvent(1, 0x90, 60, 110, 480, 1920, false), nullptr);
  const std::string dir = MakeTempDir("synth_end_e2e");
  const std::string song = dir + "SYNTHEND.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  DestroyPluginHost();

  const TVxwPlay run{VX_BUILD_DIR "/vxw", song, MakeTempDir("synth_end_home"), {}, {}};
  const pid_t pid = StartVxwPlay(run);
  ASSERT_GT(pid, 0);
  const long frames = FramesOnceSettled(run.Played(), std::chrono::seconds(40));
  StopVxw(pid);
  ASSERT_GT(frames, 0) << "the song did not end by itself";
  // It played through the note's end, and stopped within a few output
  // buffers after it rather than playing on.
  EXPECT_GE(frames, long(2.5 * 44100));
  EXPECT_LT(frames, long(5.0 * 44100));
  const std::vector<double> onsets = Onsets(PlayedSamples(run.Played()), 300, 30, 4410);
  ASSERT_EQ(onsets.size(), 1u);
  EXPECT_NEAR(onsets[0], 0.5, 0.050);
}

// The repeated bar of PutRepeatedSynthBar played by the program: each part
// of a block split at the section's end gets its own MIDI, so the section's
// first note is heard after each jump, its middle note at its place in every
// pass, and bar 3's downbeat note only once the passes are over, never in the
// block that crosses the section's end.
TEST_F(SoftSynthEndToEnd, RepeatedBarPlaysItsNotesAfterEachJumpAndNoneFromPastItsEnd) {
  ASSERT_NO_FATAL_FAILURE(SynthOnPort17());
  MetroRec->OnPlay = false;
  std::vector<TSynthNote> expected;
  ASSERT_TRUE(PutRepeatedSynthBar(expected));
  ASSERT_NO_FATAL_FAILURE(EndSongAt(3 * Song.TempoVars->PPQ * 4));
  const std::string song = MakeTempDir("synth_repeat_e2e") + "SYNREP.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  ClearBarChanges();
  DestroyPluginHost();

  const size_t frames = size_t((expected.back().At + 0.3) * 44100);
  const std::vector<int16_t> got = PlayInProgram(song, MakeTempDir("synth_repeat_home"), frames);
  ASSERT_GE(got.size(), frames * 2) << "the song was not played long enough";
  const std::vector<double> onsets = Onsets(got, 300, 30, 4410);
  std::string found;
  for (double o : onsets) found += std::to_string(o) + " (" + std::to_string(int(PitchAt(got, size_t(o * 44100) + 88, 1764))) + " Hz) ";
  ASSERT_EQ(onsets.size(), expected.size()) << "onsets heard: " << found;
  // The synth takes its MIDI in 128-frame steps: within 10 ms of the stream's
  // time, and at the note's pitch (zero crossings over 40 ms).
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(onsets[i], expected[i].At, 0.010) << "note " << i << "; heard " << found;
    EXPECT_NEAR(PitchAt(got, size_t(onsets[i] * 44100) + 88, 1764), expected[i].Hz, 5.0) << "note " << i << "; heard " << found;
  }
}

// Saves the song built so far as `name`.SEQ, ends the test's plug-in host
// and plays the song in the program for `seconds`; the samples it wrote.
std::vector<int16_t> SaveAndPlay(const std::string& name, double seconds) {
  const std::string song = MakeTempDir(name + "_e2e") + name + ".SEQ";
  EXPECT_TRUE(SaveSEQFile(song, false));
  DestroyPluginHost();
  const std::vector<int16_t> got = PlayInProgram(song, MakeTempDir(name + "_home"), size_t(seconds * 44100));
  EXPECT_GE(got.size(), size_t(seconds * 44100) * 2) << "the song was not played long enough";
  return got;
}

// The metronome on port 17 (the repo's synth) while the song plays: a click
// on every beat (every 0.5 s at 120 BPM) from the start, each within 50 ms.
TEST_F(SoftSynthEndToEnd, MetronomeOnASoftSynthClicksOnEveryBeat) {
  ASSERT_NO_FATAL_FAILURE(SynthOnPort17());
  MetroRec->OnPlay = true;
  MetroRec->OnRecord = false;
  MetroRec->Port = 17;
  MetroRec->Status = 0x99;
  MetroRec->Length = 10;
  ConfigVars.CountInBarCount = 0;
  ASSERT_NO_FATAL_FAILURE(EndSongAt(5 * 960));
  const std::vector<int16_t> got = SaveAndPlay("METRO", 4.2);
  const std::vector<double> onsets = Onsets(got, 300, 30, 4410);
  std::string found;
  for (double o : onsets) found += std::to_string(o) + " ";
  ASSERT_GE(onsets.size(), 8u) << "clicks found at: " << found;
  for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(onsets[i], 0.5 * double(i), 0.050) << "beat " << i << ": " << found;
}

// A soft-synth track with gain nodes: full level (64) to 1 s, down to 16 at
// 1.5 s and held. The synth hears expression 127 and then 32, so a note
// after the envelope's fall sounds at a quarter of the same note before it.
TEST_F(SoftSynthEndToEnd, GainNodesOfASoftSynthTrackReachItAsExpression) {
  ASSERT_NO_FATAL_FAILURE(SynthOnPort17());
  MetroRec->OnPlay = false;
  for (const auto& [tick, level] : std::vector<std::pair<int32_t, uint8_t>>{{0, 64}, {960, 64}, {1440, 16}})
    ASSERT_NE(InsertEvent(1, 0xB0, 102, level, tick, 0, false), nullptr);
  ASSERT_NE(InsertEvent(1, 0x90, 69, 110, 480, 96, false), nullptr);   // 0.5 s
  ASSERT_NE(InsertEvent(1, 0x90, 69, 110, 1920, 96, false), nullptr);  // 2.0 s
  ASSERT_NO_FATAL_FAILURE(EndSongAt(3 * 960));
  const std::vector<int16_t> got = SaveAndPlay("GAIN", 2.6);
  const auto peak = [&](double at) {
    int p = 0;
    for (size_t f = size_t(at * 44100); f < size_t((at + 0.1) * 44100) && 2 * f < got.size(); ++f)
      p = std::max(p, std::abs(int(got[2 * f])));
    return p;
  };
  const int before = peak(0.45), after = peak(1.95);
  ASSERT_GT(before, 1000) << "the first note was not heard";
  EXPECT_NEAR(double(after) / before, 32.0 / 127.0, 0.02) << before << " then " << after;
}

// A region of a 16-bit mono WAV file of the samples on the slot at tick 480
// (0.5 s at 120 BPM and 480 PPQ).
void PutRegion(const std::string& path, const std::vector<int16_t>& samples, int slot) {
  WriteFileBytes(path, MonoWav(samples));
  const int32_t size = int32_t(std::filesystem::file_size(path));
  TWaveEvent* w = NewWaveEvent();
  w->TempFileName = path;
  w->FileDataOffset = 44;
  w->WaveDataSize = size - 44;
  w->FileSize = size;
  EvPntr e = InsertEvent(slot, 126, 0, 0, 480, 0, false);
  ASSERT_TRUE(SetEventPayload(e, w));
}

// The song saved as it is and again with one plug-in (controls set) in a
// group, both played in the program: what the device played, plain and with it.
struct TPlayedPair {
  std::vector<int16_t> Plain, WithFx;
};
void PlayWithAndWithout(const std::string& dir, int group, const char* uri,
                        const std::vector<std::pair<const char*, float>>& controls, size_t frames, TPlayedPair& out) {
  SetSongOptByte(kOptRealTimeEffects, 1);
  const std::string plain = dir + "PLAIN.SEQ", withFx = dir + "FX.SEQ";
  ASSERT_TRUE(SaveSEQFile(plain, false));
  InstallHostForSaving();
  DXPluginHostForm->SetInOutFormats(1, 3, 44100, 44100);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(group, 0, uri, ""));
  for (auto& [sym, v] : controls) ASSERT_TRUE(DXPluginHostForm->Group(group)->Slot(0)->Instance()->SetControl(sym, v));
  ASSERT_TRUE(SaveSEQFile(withFx, false));
  DestroyPluginHost();
  out.Plain = PlayInProgram(plain, MakeTempDir("plain_home"), frames);
  out.WithFx = PlayInProgram(withFx, MakeTempDir("fx_home"), frames);
  ASSERT_GE(out.Plain.size(), frames * 2);
  ASSERT_GE(out.WithFx.size(), frames * 2);
}

TEST_F(SoftSynthEndToEnd, TrackInsertEffectIsHeardInPlayback) {
  ASSERT_TRUE(g_lv2Path);
  const std::string dir = MakeTempDir("insert_e2e");
  std::vector<int16_t> sine(44100);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_NO_FATAL_FAILURE(PutRegion(dir + "sine.wav", sine, 1));
  Song.MixerTable.Volume[1] = 127;
  const size_t frames = 44100 * 14 / 10;  // the region plays from 0.5 s to 1.5 s
  TPlayedPair played;
  ASSERT_NO_FATAL_FAILURE((PlayWithAndWithout(dir, 1, "http://plugin.org.uk/swh-plugins/amp", {{"gain", -6.0f}}, frames, played)));
  const std::vector<int16_t>& a = played.Plain;
  const std::vector<int16_t>& b = played.WithFx;
  const double g = std::pow(10.0, -6.0 / 20);
  double worst = 0;
  int peak = 0;
  for (size_t i = 0; i < frames * 2; ++i) {
    worst = std::max(worst, std::fabs(b[i] - a[i] * g));
    peak = std::max(peak, std::abs(int(a[i])));
  }
  EXPECT_GT(peak, 3000) << "the track was not heard";
  EXPECT_LT(worst, 1.0);
}

// A stereo audio track with an insert: both halves reach the effect as one
// stereo block. The swh amp has one input, so what plays is the two sides'
// mean through its gain, on both channels.
TEST_F(SoftSynthEndToEnd, StereoTrackInsertGetsBothHalvesTogether) {
  ASSERT_TRUE(g_lv2Path);
  const std::string dir = MakeTempDir("stereo_ins_e2e");
  std::vector<int16_t> left(44100), right(44100);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    right[i] = int16_t(8000 * std::sin(2 * M_PI * 660 * i / 44100.0));
  }
  Song.TrackVars->TrackType[1] = Song.TrackVars->TrackType[49] = 3;
  ASSERT_NO_FATAL_FAILURE(PutRegion(dir + "left.wav", left, 1));
  ASSERT_NO_FATAL_FAILURE(PutRegion(dir + "right.wav", right, 49));
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  const size_t frames = 44100 * 14 / 10;
  TPlayedPair played;
  ASSERT_NO_FATAL_FAILURE((PlayWithAndWithout(dir, 1, "http://plugin.org.uk/swh-plugins/amp", {{"gain", -6.0f}}, frames, played)));
  const std::vector<int16_t>& a = played.Plain;
  const std::vector<int16_t>& b = played.WithFx;
  const double g = std::pow(10.0, -6.0 / 20);
  double worst = 0, sides = 0;
  for (size_t f = 0; f < frames; ++f) {
    const double mid = (a[2 * f] + a[2 * f + 1]) / 2.0 * g;
    worst = std::max({worst, std::fabs(b[2 * f] - mid), std::fabs(b[2 * f + 1] - mid)});
    sides = std::max(sides, std::fabs(double(a[2 * f]) - a[2 * f + 1]));
  }
  EXPECT_GT(sides, 3000) << "the plain song's sides differ (the track is stereo)";
  EXPECT_LT(worst, 2.0);
}

// Interleaved float samples as a float WAV file (format 3), lv2apply's input.
std::string FloatWav(const std::vector<float>& s, uint16_t chans) {
  std::string data(s.size() * 4, '\0');
  std::memcpy(data.data(), s.data(), data.size());
  return RiffWave(RiffChunk("fmt ", FormatPayload(3, chans, 44100, 32)) + RiffChunk("data", data));
}

// An swh effect on output insert 1 (a stereo EQ set to cut its bands): the
// song played through it agrees within one 16-bit step with lv2apply run on
// the same song played without it.
TEST_F(SoftSynthEndToEnd, OutputInsertAgreesWithLv2applyOnTheSongPlayedWithoutIt) {
  ASSERT_TRUE(g_lv2Path);
  const char* kDjEq = "http://plugin.org.uk/swh-plugins/dj_eq";
  const std::string dir = MakeTempDir("outins_e2e");
  // A chord of two sines, so each band has something to cut.
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(7000 * std::sin(2 * M_PI * 110 * i / 44100.0) + 5000 * std::sin(2 * M_PI * 5000 * i / 44100.0));
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_NO_FATAL_FAILURE(PutRegion(dir + "tone.wav", tone, 1));
  Song.MixerTable.Volume[1] = 127;
  const std::vector<std::pair<const char*, float>> controls = {{"lo", -12.0f}, {"mid", -3.0f}, {"hi", -8.0f}};
  const size_t frames = 44100 * 14 / 10;  // the region plays from 0.5 s to 1.5 s
  TPlayedPair played;
  ASSERT_NO_FATAL_FAILURE((PlayWithAndWithout(dir, 51, kDjEq, controls, frames, played)));
  const std::vector<int16_t>& a = played.Plain;
  const std::vector<int16_t>& b = played.WithFx;

  std::vector<float> in(frames * 2);
  for (size_t i = 0; i < in.size(); ++i) in[i] = float(a[i] / 32768.0);
  const std::string inWav = dir + "plain.wav", outWav = dir + "lv2apply.wav";
  WriteFileBytes(inWav, FloatWav(in, 2));
  std::string cmd = "lv2apply -i " + inWav + " -o " + outWav;
  for (auto& [sym, v] : controls) cmd += std::string(" -c ") + sym + " " + std::to_string(v);
  cmd += std::string(" ") + kDjEq + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  TWav ref;
  std::string why;
  ASSERT_TRUE(ParseWav(ReadFileBytes(outWav), ref, why)) << why;
  ASSERT_EQ(ref.Channels, 2);
  ASSERT_EQ(ref.Bits, 32);
  ASSERT_GE(ref.Data.size(), in.size() * 4);
  double worst = 0, cut = 0;
  int peak = 0;
  for (size_t i = 0; i < frames * 2; ++i) {
    float r;
    std::memcpy(&r, ref.Data.data() + i * 4, 4);
    worst = std::max(worst, std::fabs(b[i] - double(r) * 32768.0));
    cut = std::max(cut, std::fabs(double(b[i]) - a[i]));
    peak = std::max(peak, std::abs(int(a[i])));
  }
  EXPECT_GT(peak, 3000) << "the track was not heard";
  EXPECT_GT(cut, 1000) << "the insert changed nothing";
  EXPECT_LE(worst, 1.0) << "more than one 16-bit step from lv2apply";
}

}  // namespace
}  // namespace vx::test
