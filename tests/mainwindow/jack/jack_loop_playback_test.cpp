// Loop playback through the "JACK" driver of a private dummy server, from the
// program's own start-up offscreen with preloading: the refill unrolls the
// loop into the rings, so a recorder on our outputs hears the loop's range of
// the audio track pass after pass, sample for sample, and the callback
// allocates and locks nothing meanwhile.
#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QKeyEvent>
#include <QThread>

#include <cmath>

#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "tests/audioengine/jack/jack_recorder.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"
#include "tests/mainwindow/ui/audio_loop_song.h"
#include "tests/support/realtime_counter.h"
#include "tests/support/vxw_play.h"
#include "song/conductor_loop.h"
#include "views/performance/ui/live_window.h"

namespace vx {
namespace {

class JackLoopPlayback : public test::JackPlaybackTest {
 protected:
  TServer Server() const override { return {"loop", 44100, 512}; }
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 20; ++i) Pump();
    Song.LoopButtonOn = false;
    delete TLiveWindow::Instance;
    ResetConductorLoop();
    JackPlaybackTest::TearDown();
  }
  void PlayTheLoopAndCompare(double thruSeconds);
};

// Plays the loop song (Thru moved to thruSeconds when given) into a
// recorder on our outputs and compares three passes of the loop's range,
// sample for sample on both sides.
void JackLoopPlayback::PlayTheLoopAndCompare(double thruSeconds) {
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  test::TLoopSong song;
  ASSERT_TRUE(test::MakeLoopSong(form.get(), test::MakeTempDir("jack_loop"), song));
  if (thruSeconds > 0) ThruValue = static_cast<int32_t>(std::lround(song.Second * thruSeconds));
  const std::vector<int16_t> src = test::PlayedSamples(song.Sweep);
  ASSERT_EQ(src.size(), 3u * 44100);

  const size_t passes = 3;
  test::TJackRecorder rec;
  ASSERT_TRUE(rec.Open((passes + 1) * 44100));
  test::TRealtimeCounts rt;
  bool stillPlaying = false;
  ASSERT_TRUE(PlayIntoRecorder(rec, rt, stillPlaying)) << "recorded " << rec.Recorded.load();
  EXPECT_TRUE(stillPlaying) << "the loop stopped by itself";
  // The pass as the transport left the loop (lengthened when short).
  const int32_t loopEnd = SongSettings.GetInt32(6428);
  const size_t pass = size_t(RepeatStartFileBytes(loopEnd) - RepeatStartFileBytes(song.Second)) / 2;
  if (thruSeconds > 0) {
    EXPECT_GT(loopEnd, ThruValue) << "the loop was not lengthened";
    EXPECT_GE(pass, 4u * 4096) << "four of the refill's merged reads";
  }

  // Where the loop's first sample (1 s into the sweep) is heard, then every
  // sample of three passes of the loop on both sides.
  size_t at = rec.Rec[0].size();
  for (size_t k = 0; k + 64 < rec.Rec[0].size() && at == rec.Rec[0].size(); ++k) {
    bool same = true;
    for (size_t i = 0; i < 64 && same; ++i) same = test::SampleDistance(rec.Rec[0][k + i], src[44100 + i]) <= 1;
    if (same) at = k;
  }
  ASSERT_LT(at + passes * pass, rec.Rec[0].size() + 1) << "the loop's start was not heard in time";
  int worst = 0;
  size_t worstAt = 0;
  for (size_t f = 0; f < passes * pass && at + f < rec.Rec[0].size(); ++f)
    for (int c = 0; c < 2; ++c) {
      const int d = test::SampleDistance(rec.Rec[c][at + f], src[44100 + f % pass]);
      if (d > worst) worst = d, worstAt = f;
    }
  if (worst > 1 && (rec.Xruns.load() > 0 || rec.Missed.load() > 0))
    GTEST_SKIP() << "the server dropped cycles while recording (a busy machine): " << rec.Xruns.load()
                 << " xruns, cycles missed " << rec.GapList();
  EXPECT_LE(worst, 1) << "at frame " << worstAt << " of the loop (pass " << worstAt / pass + 1 << ")";
  ExpectRealtimeClean(rt);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(JackLoopPlayback, TheLoopComesBackPassAfterPassSampleExact) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  PlayTheLoopAndCompare(0);
}

// A loop of 50 ms is lengthened to four of the refill's reads (4,096 frames
// each from the 512-frame buffer) and spliced sample-exact at that end.
TEST_F(JackLoopPlayback, ALoopShorterThanFourBlocksIsLengthenedToFour) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  PlayTheLoopAndCompare(1.05);
}

// The conductor window's "Bar (z)" under the JACK driver, whose preloading
// reads the tracks ahead of the callback: at 240 BPM (a bar a second) an
// 8-second sweep plays from the song's start; "Bar (z)" early in bar 2 loops
// the bar it names, and our outputs repeat that second of the sweep, sample
// for sample, pass after pass.
TEST_F(JackLoopPlayback, TheConductorsBarLoopRepeatsTheBarFromThePreload) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  const std::string dir = test::MakeTempDir("jack_conductor");
  SetSongAudioFormat(44100, 16);
  TempoHead->Tempo = 240.0;
  Song.TempoVars->BPM = 240.0;
  RecalcTempoMapMs();
  const std::string sweep = dir + "sweep.wav";
  test::RunCapture("sox -n -r 44100 -c 1 -b 16 '" + sweep + "' synth 8 sine 200-2000 gain -3");
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, sweep, false, false, 0, false));
  Song.TrackVars->PlayState[1] = 2;
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  UpdateSongEnd();
  const int32_t bar = 4 * Song.TempoVars->PPQ;  // a second
  ASSERT_EQ(MeasureToTick(2), bar);
  QAction* open = form->findChild<QAction*>("ConductorWindow");
  ASSERT_NE(open, nullptr);
  open->trigger();
  TLiveWindow* w = TLiveWindow::Instance;
  ASSERT_NE(w, nullptr);
  w->CheckBox1->click();  // QWERTY control on
  ASSERT_TRUE(w->CheckBox1->isChecked());

  const std::vector<int16_t> src = test::PlayedSamples(sweep);
  ASSERT_EQ(src.size(), 8u * 44100);
  const size_t passes = 3;
  test::TJackRecorder rec;
  ASSERT_TRUE(rec.Open(9 * 44100));
  ASSERT_TRUE(WaitFor([&] { return jack_port_by_name(rec.Client, "vxw-audio:out_2") != nullptr; }));
  ASSERT_TRUE(rec.ConnectProgramOutputs());
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.TimeVars->CurrentTick.load() >= 4 * Song.TempoVars->PPQ + 20; },
                      20000));
  QKeyEvent z(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
  QApplication::sendEvent(w, &z);
  Pump();
  // The bar looped: the one playing, or a later one when the preload's
  // latency left too little of it.
  const int32_t loopStart = ConductorLoop.LoopStart.load(), loopEnd = ConductorLoop.LoopEnd.load();
  ASSERT_TRUE(ConductorLoop.Repeat.load());
  ASSERT_EQ(loopEnd - loopStart + 1, bar) << "not one bar";
  ASSERT_EQ(loopStart % bar, 0);
  const size_t first = static_cast<size_t>(loopStart / bar) * 44100;  // the loop's first frame in the sweep
  ASSERT_LE(first, 3u * 44100) << "the bar loop fell too late for the test";
  const bool full = WaitFor([&] { return rec.Full(); }, 30000);
  const bool stillPlaying = Song.Switches->ClockRunning.load();
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  ASSERT_TRUE(full) << "recorded " << rec.Recorded.load();
  EXPECT_TRUE(stillPlaying) << "the loop stopped by itself";

  // Where the looped bar is first heard (its natural pass), then every
  // sample of that pass and the repeats on both sides.
  size_t at = rec.Rec[0].size();
  for (size_t k = 0; k + 64 < rec.Rec[0].size() && at == rec.Rec[0].size(); ++k) {
    bool same = true;
    for (size_t i = 0; i < 64 && same; ++i) same = test::SampleDistance(rec.Rec[0][k + i], src[first + i]) <= 1;
    if (same) at = k;
  }
  ASSERT_LT(at + (passes + 1) * 44100, rec.Rec[0].size() + 1) << "the looped bar (from " << first << ") was not heard in time: first at " << at;
  int worst = 0;
  size_t worstAt = 0;
  for (size_t f = 0; f < (passes + 1) * 44100; ++f)
    for (int c = 0; c < 2; ++c) {
      const int d = test::SampleDistance(rec.Rec[c][at + f], src[first + f % 44100]);
      if (d > worst) worst = d, worstAt = f;
    }
  if (worst > 1 && (rec.Xruns.load() > 0 || rec.Missed.load() > 0))
    GTEST_SKIP() << "the server dropped cycles while recording (a busy machine): " << rec.Xruns.load()
                 << " xruns, cycles missed " << rec.GapList() << "; worst "
                 << worst << " at frame " << worstAt % 44100 << " of pass " << worstAt / 44100 + 1;
  EXPECT_LE(worst, 1) << "at frame " << worstAt % 44100 << " of pass " << worstAt / 44100 + 1 << " of the bar";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx
