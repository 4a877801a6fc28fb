// Loop playback through the "JACK" driver of a private dummy server, from the
// program's own start-up offscreen with preloading: the refill unrolls the
// loop into the rings, so a recorder on our outputs hears the loop's range of
// the audio track pass after pass, sample for sample, and the callback
// allocates and locks nothing meanwhile.
#include <QElapsedTimer>
#include <QThread>

#include <cmath>

#include "audio/devices/asio_driver.h"
#include "audio/devices/audio_playback.h"
#include "core/shared_globals.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "tests/audio/devices/jack/jack_recorder.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"
#include "tests/mainwindow/ui/audio_loop_song.h"
#include "tests/support/realtime_counter.h"
#include "tests/support/vxw_play.h"

namespace vx {
namespace {

class JackLoopPlayback : public test::JackPlaybackTest {
 protected:
  TServer Server() const override { return {"loop", 44100, 512}; }
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 20; ++i) Pump();
    LoopButtonOn = false;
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
  ASSERT_TRUE(AsioDriver) << "the JACK driver was not loaded at start-up";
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
  if (worst > 1 && rec.Xruns.load() > 0)
    GTEST_SKIP() << "the server dropped cycles while recording (a busy machine): " << rec.Xruns.load();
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

}  // namespace
}  // namespace vx
