// A soft synth on port 17 through the "JACK" driver of a private dummy server,
// from the program's own start-up offscreen with preloading: the refill hands
// the synth its MIDI ahead, the process callback renders it, and a recorder on
// our outputs hears every note once, spaced as the song spaces them, while
// the callback allocates and locks nothing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "audioengine/track_gains.h"
#include "audiowork/mixdown/mixdown.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"
#include "plugins/transform_graph.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "tests/audioengine/jack/jack_recorder.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"
#include "tests/support/realtime_counter.h"
#include "tests/support/synth_repeat_song.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

const bool g_lv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

class JackSoftSynth : public test::JackPlaybackTest {
 protected:
  TServer Server() const override { return {"synth", 44100, 512}; }
  // The program started over the server with the repo's synth on port 17,
  // real-time effects on and, for songs, track 1 a MIDI track of port 17 at
  // 120 BPM; the ticks of a second.
  int32_t StartWithSynthOnPort17() {
    EXPECT_TRUE(StartUp());
    unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
    EXPECT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
    EXPECT_NE(DXPluginHostForm, nullptr) << "start-up installed no plug-in host";
    if (!AsioDrv.AsioDriver || !DXPluginHostForm) return 0;
    EXPECT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, "urn:vxw:test:synth", "VX Test Synth"));
    SetSongOptByte(kOptRealTimeEffects, 1);
    TempoHead->Tempo = 120.0;
    Song.TempoVars->BPM = 120.0;
    Song.TrackVars->TrackType[1] = 1;
    Song.TrackVars->PlayState[1] = 2;
    Song.TrackVars->Port[1] = 17;
    Song.TrackVars->Channel[1] = 1;
    return 2 * Song.TempoVars->PPQ;
  }
  // Two onsets the recorder heard lie `song` seconds apart, within the
  // synth's 128-frame delivery steps (10 ms). A cycle the recorder did not
  // see between them (dropped by the server, or the recorder held back) is
  // missing from the recording and may shorten the distance by a period;
  // nothing else may move it.
  void ExpectHeardDistance(const test::TJackRecorder& rec, double from, double to, double song,
                           const std::string& what) const {
    const TServer s = Server();
    const int missed = rec.MissedBetween(size_t(from * s.Rate), size_t(to * s.Rate));
    const double heard = to - from;
    EXPECT_GE(heard, song - missed * double(s.Frames) / s.Rate - 0.010)
        << what << "; cycles missed between them " << missed << " (all: " << rec.GapList() << "), xruns "
        << rec.Xruns.load();
    EXPECT_LE(heard, song + 0.010) << what << "; cycles missed " << rec.GapList() << ", xruns " << rec.Xruns.load();
  }
  // The onsets (seconds) in what the recorder heard.
  static std::vector<double> HeardOnsets(const test::TJackRecorder& rec, std::string& found) {
    std::vector<int16_t> stereo(rec.Rec[0].size() * 2);
    for (size_t f = 0; f < rec.Rec[0].size(); ++f)
      for (int c = 0; c < 2; ++c)
        stereo[2 * f + size_t(c)] = int16_t(std::lround(std::clamp(rec.Rec[c][f], -1.0f, 1.0f) * 32767.0f));
    const std::vector<double> onsets = test::Onsets(stereo, 300, 30, 4410);
    for (double o : onsets) found += std::to_string(o) + " ";
    return onsets;
  }
};

TEST_F(JackSoftSynth, NotesOnPort17AreRenderedInTheCallbackAtTheirSpacing) {
  ASSERT_TRUE(g_lv2Path);
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  // Notes every 0.75 s from 0.5 s on track 1, and nothing else in the song.
  const int32_t second = StartWithSynthOnPort17();
  ASSERT_GT(second, 0);
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    const int32_t tick = second / 2 + i * second * 3 / 4;
    ASSERT_NE(InsertEvent(1, 0x90, uint8_t(60 + i), 110, tick, second / 4, false), nullptr);
    times.push_back(double(tick) / second);
  }
  UpdateSongEnd();

  test::TJackRecorder rec;
  ASSERT_TRUE(rec.Open(size_t(7.5 * 44100)));
  test::TRealtimeCounts rt;
  bool stillPlaying = false;
  ASSERT_TRUE(PlayIntoRecorder(rec, rt, stillPlaying)) << "recorded " << rec.Recorded.load();

  std::string found;
  const std::vector<double> onsets = HeardOnsets(rec, found);
  if (onsets.size() != times.size() && (rec.Xruns.load() > 0 || rec.Missed.load() > 0))
    GTEST_SKIP() << "the server dropped cycles while recording (a busy machine): " << rec.Xruns.load()
                 << " xruns, cycles missed " << rec.GapList();
  ASSERT_EQ(onsets.size(), times.size()) << "onsets heard: " << found;
  // The synth renders on its own frame clock: each note's distance from the
  // first is the song's, within the synth's 128-frame delivery steps.
  for (size_t i = 1; i < times.size(); ++i)
    ExpectHeardDistance(rec, onsets[0], onsets[i], times[i] - times[0], "note " + std::to_string(i) + "; onsets " + found);
  ExpectRealtimeClean(rt);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Bar 2 played three times (240 BPM: a bar is a second) through the driver:
// the refill unrolls the jumps into the rings and hands the synth each part's
// MIDI on one time line, so the section's first note (A4) is heard after
// each jump, its middle note (E5) at its place in every pass, and bar 3's
// downbeat note (A5) only after the passes, all at the stream's spacing.
TEST_F(JackSoftSynth, RepeatedBarPlaysItsNotesAfterEachJumpAndNoneFromPastItsEnd) {
  ASSERT_TRUE(g_lv2Path);
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_GT(StartWithSynthOnPort17(), 0);
  std::vector<test::TSynthNote> expected;
  ASSERT_TRUE(test::PutRepeatedSynthBar(expected));
  struct TClearRepeats {
    ~TClearRepeats() { ClearBarChanges(); }
  } clearRepeats;
  UpdateSongEnd();

  test::TJackRecorder rec;
  ASSERT_TRUE(rec.Open(size_t((expected.back().At + 1.0) * 44100)));
  test::TRealtimeCounts rt;
  bool stillPlaying = false;
  ASSERT_TRUE(PlayIntoRecorder(rec, rt, stillPlaying)) << "recorded " << rec.Recorded.load();

  std::string found;
  const std::vector<double> onsets = HeardOnsets(rec, found);
  if (onsets.size() != expected.size() && (rec.Xruns.load() > 0 || rec.Missed.load() > 0))
    GTEST_SKIP() << "the server dropped cycles while recording (a busy machine): " << rec.Xruns.load()
                 << " xruns, cycles missed " << rec.GapList();
  ASSERT_EQ(onsets.size(), expected.size()) << "onsets heard: " << found;
  std::vector<int16_t> left(rec.Rec[0].size() * 2);
  for (size_t f = 0; f < rec.Rec[0].size(); ++f)
    left[2 * f] = int16_t(std::lround(std::clamp(rec.Rec[0][f], -1.0f, 1.0f) * 32767.0f));
  // Spaced as the stream spaces them, within the synth's 128-frame steps,
  // each at its pitch (zero crossings over 40 ms).
  for (size_t i = 0; i < expected.size(); ++i) {
    if (i > 0)
      ExpectHeardDistance(rec, onsets[0], onsets[i], expected[i].At - expected[0].At,
                          "note " + std::to_string(i) + "; onsets " + found);
    EXPECT_NEAR(test::PitchAt(left, size_t(onsets[i] * 44100) + 88, 1764), expected[i].Hz, 5.0) << "note " << i;
  }
  ExpectRealtimeClean(rt);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A song of soft-synth notes only ends by itself on the driver too: once the
// end has played and the last note-off has gone to the synth, the preload
// refill ends, the ring plays out and the transport stops.
TEST_F(JackSoftSynth, SoftSynthSongEndsByItself) {
  ASSERT_TRUE(g_lv2Path);
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  const int32_t second = StartWithSynthOnPort17();
  ASSERT_GT(second, 0);
  ASSERT_NE(InsertEvent(1, 0x90, 60, 110, second / 4, second, false), nullptr);  // 0.25 s to 1.25 s
  UpdateSongEnd();
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 5000));
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 15000)) << "the song played on past its end";
  EXPECT_GE(Song.TimeVars->CurrentTick.load(), second * 5 / 4) << "it ended before its last note-off";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// "ASIO Always On" (stored by the fixture) keeps the driver running while the
// transport is stopped: MIDI thru to port 17 (the engine's soft-synth
// callback) is rendered by the callback with no song playing, each note
// heard once, and the callback allocates and locks nothing.
TEST_F(JackSoftSynth, MidiThruToPort17IsHeardWhileStopped) {
  ASSERT_TRUE(g_lv2Path);
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_GT(StartWithSynthOnPort17(), 0);
  ASSERT_TRUE(AsioDrv.AsioRunning.load()) << "the driver does not run while stopped";
  ASSERT_NE(Song.Switches->SoftSynthSend.Code, nullptr) << "start-up stored no soft-synth callback";

  test::TJackRecorder rec;
  ASSERT_TRUE(rec.Open(size_t(3 * 44100)));
  ASSERT_TRUE(WaitFor([&] { return jack_port_by_name(rec.Client, "vxw-audio:out_2") != nullptr; }));
  ASSERT_TRUE(rec.ConnectProgramOutputs());
  test::ResetRealtimeCounts();
  // Two notes half a second apart, sent as the engine sends MIDI thru.
  for (int i = 0; i < 2; ++i) {
    WaitFor([] { return false; }, 700);
    Song.Switches->SoftSynthSend.Code(Song.Switches->SoftSynthSend.Data, 17, 0, 0x6E0090u | (uint32_t(60 + 2 * i) << 8));
  }
  ASSERT_TRUE(WaitFor([&] { return rec.Full(); }, 30000));
  const test::TRealtimeCounts rt = test::RealtimeCounts();
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  // A mixdown stops the driver for its render; "ASIO Always On" starts it
  // (and the synths' streaming) again afterwards.
  EXPECT_TRUE(MixdownSongToWaveQuietly(test::MakeTempDir("thru_mix") + "MIX.WAV"));
  EXPECT_TRUE(AsioDrv.AsioRunning.load()) << "the driver stayed stopped after a mixdown";
  EXPECT_TRUE(IdleSynthsStreaming());

  std::string found;
  const std::vector<double> onsets = HeardOnsets(rec, found);
  if (onsets.size() != 2 && rec.Xruns.load() > 0)
    GTEST_SKIP() << "the server dropped cycles while recording (a busy machine): " << rec.Xruns.load();
  ASSERT_EQ(onsets.size(), 2u) << "onsets heard: " << found;
  EXPECT_NEAR(onsets[1] - onsets[0], 0.7, 0.2) << found;
  ExpectRealtimeClean(rt);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A server at 48 kHz under a 44.1 kHz song: the synth renders at the song's
// rate while stopped, and the driver's synth block brings it to the
// server's (a tone kept at its pitch), through the output's inserts (swh's
// amp at -6 dB on output 1) at the master and port volume.
class JackSoftSynthAt48k : public JackSoftSynth {
 protected:
  TServer Server() const override { return {"synth48", 48000, 512}; }
};

TEST_F(JackSoftSynthAt48k, MidiThruWhileStoppedKeepsItsPitchAndGoesThroughTheOutputInserts) {
  ASSERT_TRUE(g_lv2Path);
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_GT(StartWithSynthOnPort17(), 0);
  ASSERT_EQ(SongSampleRate, 44100);
  ASSERT_TRUE(AsioDrv.AsioRunning.load()) << "the driver does not run while stopped";
  ASSERT_NE(Song.Switches->SoftSynthSend.Code, nullptr);
  if (!DXPluginHostForm->ChangePlugIn(51, 0, "http://plugin.org.uk/swh-plugins/amp", "Amp"))
    GTEST_SKIP() << "swh's amp plug-in is not installed";
  ASSERT_TRUE(DXPluginHostForm->Group(51)->Slot(0)->Instance()->SetControl("gain", -6.0f));

  test::TJackRecorder rec;
  ASSERT_TRUE(rec.Open(size_t(48000)));
  ASSERT_TRUE(WaitFor([&] { return jack_port_by_name(rec.Client, "vxw-audio:out_2") != nullptr; }));
  ASSERT_TRUE(rec.ConnectProgramOutputs());
  test::ResetRealtimeCounts();
  WaitFor([] { return false; }, 300);
  Song.Switches->SoftSynthSend.Code(Song.Switches->SoftSynthSend.Data, 17, 0, 0x6E4590u);  // A4 (440 Hz), velocity 110
  ASSERT_TRUE(WaitFor([&] { return rec.Full(); }, 30000));
  const test::TRealtimeCounts rt = test::RealtimeCounts();
  if (rec.Xruns.load() > 0) GTEST_SKIP() << "the server dropped cycles while recording (a busy machine)";

  const std::vector<float>& left = rec.Rec[0];
  size_t onset = 0;
  float peak = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    if (onset == 0 && std::fabs(left[i]) > 0.01f) onset = i;
    peak = std::max(peak, std::fabs(left[i]));
  }
  ASSERT_GT(onset, 0u) << "nothing was heard";
  ASSERT_LT(onset + 4800, left.size()) << "the note came too late to be measured";
  // The pitch from the zero crossings of the 80 ms after the attack,
  // interpolated between samples.
  std::vector<double> crossings;
  for (size_t i = onset + 240; i < onset + 240 + 3840; ++i)
    if (left[i - 1] < 0 && left[i] >= 0) crossings.push_back(double(i - 1) + left[i - 1] / (left[i - 1] - left[i]));
  ASSERT_GE(crossings.size(), 10u);
  const double hz = 48000.0 * double(crossings.size() - 1) / (crossings.back() - crossings.front());
  EXPECT_NEAR(hz, 440.0, 2.0) << "479 Hz: the synth's rate played unconverted";
  // The synth's peak is 0.3 x 110 / 127, then the synths' headroom, the
  // master and port volume and -6 dB.
  const double volume = std::pow(Song.Switches->MasterVolume.load() / 127.0 * TrackGainVars.AudioPortVolume[1] / 127.0, 2);
  EXPECT_NEAR(peak, 0.3 * 110 / 127 * kSoftSynthHeadroom * volume * std::pow(10.0, -6.0 / 20), 0.003)
      << "the output inserts did not run";
  ExpectRealtimeClean(rt);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The synth's aux 1 send while stopped: with aux 1 in use (swh's amp at
// -6 dB in its group, send and return up, returning to output 1) the same
// note comes out louder by the send through the amp.
TEST_F(JackSoftSynthAt48k, MidiThruWhileStoppedGoesThroughTheSynthsAuxSend) {
  ASSERT_TRUE(g_lv2Path);
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_GT(StartWithSynthOnPort17(), 0);
  ASSERT_TRUE(AsioDrv.AsioRunning.load()) << "the driver does not run while stopped";
  if (!DXPluginHostForm->ChangePlugIn(49, 0, "http://plugin.org.uk/swh-plugins/amp", "Amp"))
    GTEST_SKIP() << "swh's amp plug-in is not installed";
  ASSERT_TRUE(DXPluginHostForm->Group(49)->Slot(0)->Instance()->SetControl("gain", -6.0f));
  MainOptions.SetByte(439, 127);  // aux 1 send
  MainOptions.SetByte(440, 127);  // aux 1 return
  MainOptions.SetByte(445, 1);    // aux 1 returns to output 1
  TTransGraphGroup* synth = DXPluginHostForm->Group(67);
  ASSERT_NE(synth, nullptr);

  test::TJackRecorder rec;
  ASSERT_TRUE(rec.Open(size_t(72000)));
  ASSERT_TRUE(WaitFor([&] { return jack_port_by_name(rec.Client, "vxw-audio:out_2") != nullptr; }));
  ASSERT_TRUE(rec.ConnectProgramOutputs());
  // The same note twice, 0.6 s apart: without the send, then with it.
  WaitFor([] { return false; }, 300);
  Song.Switches->SoftSynthSend.Code(Song.Switches->SoftSynthSend.Data, 17, 0, 0x6E4590u);
  WaitFor([] { return false; }, 600);
  double send;
  {
    std::lock_guard<std::mutex> lock(synth->Lock);
    synth->SetSynthLevels(synth->DXiTrimDB, synth->DXiPanVal, 1.0, 0.0);
    send = synth->DXiAux1LeftMul;
  }
  ASSERT_GT(send, 0.0);
  Song.Switches->SoftSynthSend.Code(Song.Switches->SoftSynthSend.Data, 17, 0, 0x6E4590u);
  ASSERT_TRUE(WaitFor([&] { return rec.Full(); }, 30000));
  if (rec.Xruns.load() > 0) GTEST_SKIP() << "the server dropped cycles while recording (a busy machine)";

  // Each note's peak: the first note has died away long before the second.
  const std::vector<float>& left = rec.Rec[0];
  std::vector<size_t> onsets;
  for (size_t i = 0; i < left.size(); ++i)
    if (std::fabs(left[i]) > 0.01f && (onsets.empty() || i > onsets.back() + 14400)) onsets.push_back(i);
  ASSERT_EQ(onsets.size(), 2u);
  float peak[2] = {0, 0};
  for (int n = 0; n < 2; ++n)
    for (size_t i = onsets[size_t(n)]; i < onsets[size_t(n)] + 4800 && i < left.size(); ++i)
      peak[n] = std::max(peak[n], std::fabs(left[i]));
  ASSERT_GT(peak[0], 0.02f);
  EXPECT_NEAR(peak[1] / peak[0], 1.0 + send * std::pow(10.0, -6.0 / 20), 0.05) << "the aux send did not come back";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx
