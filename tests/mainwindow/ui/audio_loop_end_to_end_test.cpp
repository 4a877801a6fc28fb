// Loop playback of a song with an audio track, from the program's own
// start-up offscreen on the null audio device: the transport's Loop with a
// From/Thru range plays the range's audio again and again, spliced sample for
// sample; at each jump the MIDI engine ends the notes that sound and plays
// the loop's first note again; and with the device's clock 0.5 % fast the
// MIDI follows the device's time line across the jumps.
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "audioengine/audio_playback.h"
#include "mainwindow/ui/tool_bars.h"
#include "platform/devices/audio.h"
#include "platform/devices/midi.h"
#include "settings/song_settings.h"
#include "song/marker_edit.h"
#include "song/shared_globals.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/audio_loop_song.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "transport/transport.h"

namespace vx::test {
namespace {

class AudioLoopEndToEnd : public ProgramTest {
 protected:
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 20; ++i) Pump();
    Song.LoopButtonOn = false;
    SetNullAudioSettings({});
    unsetenv("VXW_AUDIO_WAV");
    ProgramTest::TearDown();
  }
  // Starts the program, makes the song with its loop (Thru moved to
  // `thruSeconds` when given) and presses Play.
  void StartUpAndPlayTheLoop(double thruSeconds = 0) {
    ASSERT_TRUE(StartUp());
    unexpected.clear();
    ASSERT_TRUE(MakeLoopSong(form.get(), dir_, song_));
    if (thruSeconds > 0) ThruValue = static_cast<int32_t>(std::lround(song_.Second * thruSeconds));
    form->PlayButtonClick();
  }
  // The file the null device writes what it plays to.
  std::string PlayedWav() {
    const std::string played = dir_ + "played.wav";
    setenv("VXW_AUDIO_WAV", played.c_str(), 1);
    return played;
  }
  // Channel 1's note and sustain messages as captured, in order.
  static std::vector<CapturedMidiRec> Channel1() {
    std::vector<CapturedMidiRec> out;
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
      for (const CapturedMidiRec& r : CapturedMidiOut(d))
        if (r.Bytes.size() == 3 && (r.Bytes[0] == 0x90 || r.Bytes[0] == 0x80 || (r.Bytes[0] == 0xB0 && r.Bytes[1] == 64)))
          out.push_back(r);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.TimeUs < b.TimeUs; });
    return out;
  }
  static bool IsOn(const CapturedMidiRec& r, int key) { return r.Bytes[0] == 0x90 && r.Bytes[1] == key && r.Bytes[2] > 0; }
  static bool IsOff(const CapturedMidiRec& r, int key) {
    return (r.Bytes[0] == 0x80 || (r.Bytes[0] == 0x90 && r.Bytes[2] == 0)) && r.Bytes[1] == key;
  }
  static std::vector<int64_t> OnsOf(int key) {
    std::vector<int64_t> us;
    for (const CapturedMidiRec& r : Channel1())
      if (IsOn(r, key)) us.push_back(r.TimeUs);
    return us;
  }

  std::string dir_ = MakeTempDir("loop_e2e");
  TLoopSong song_;
};

TEST_F(AudioLoopEndToEnd, TheLoopPlaysItsRangeSampleExactAndEndsTheSoundingNotesAtEachJump) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string played = PlayedWav();
  StartUpAndPlayTheLoop();
  if (HasFatalFailure()) return;
  const size_t passes = 3;
  WaitFor([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + (passes * 44100 + 4410) * 4; },
          40000);
  EXPECT_TRUE(Song.Switches->ClockRunning.load()) << "the loop stopped by itself";
  const std::vector<CapturedMidiRec> midi = Channel1();
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();

  // The device played 1 s .. 2 s of the sweep, pass after pass, on both sides.
  const std::vector<int16_t> src = PlayedSamples(song_.Sweep);
  ASSERT_EQ(src.size(), 3u * 44100);
  const std::vector<int16_t> got = PlayedSamples(played);
  ASSERT_GE(got.size(), passes * 44100 * 2);
  int worst = 0;
  size_t worstAt = 0;
  for (size_t f = 0; f < passes * 44100; ++f)
    for (int c = 0; c < 2; ++c) {
      const int d = std::abs(got[2 * f + size_t(c)] - src[44100 + f % 44100]);
      if (d > worst) worst = d, worstAt = f;
    }
  EXPECT_LE(worst, 1) << "at frame " << worstAt << " (pass " << worstAt / 44100 + 1 << ")";

  // The MIDI: the loop's first note, the note the loop end cuts, its note-off
  // and the sustain let go at the jump, then the first note again.
  std::vector<std::string> seen;
  for (const CapturedMidiRec& r : midi)
    seen.push_back(IsOn(r, 62) ? "62 on" : IsOn(r, 64) ? "64 on" : IsOff(r, 64) ? "64 off" : IsOff(r, 62) ? "62 off" : "sustain off");
  const auto at = [&](const std::string& what, size_t from) {
    return size_t(std::find(seen.begin() + long(std::min(from, seen.size())), seen.end(), what) - seen.begin());
  };
  const size_t on64 = at("64 on", 0), off64 = at("64 off", on64), sustain = at("sustain off", on64),
               again = at("62 on", on64);
  std::string all;
  for (const std::string& s : seen) all += s + ", ";
  ASSERT_LT(again, seen.size()) << "the loop's first note was not played again: " << all << " (track 3: type "
                                 << int(Song.TrackVars->TrackType[3]) << ", state " << int(Song.TrackVars->PlayState[3])
                                 << ", events " << Song.TrackVars->EventCount[3] << ")";
  EXPECT_LT(at("62 on", 0), on64) << all;
  EXPECT_LT(off64, again) << "the cut note was not ended at the jump: " << all;
  EXPECT_LT(sustain, again) << "no sustain release at the jump: " << all;
  // Cut at the loop end: a second after the first note, not at its own end.
  EXPECT_NEAR(double(midi[off64].TimeUs - midi[at("62 on", 0)].TimeUs) / 1e6, 1.0, 0.1);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A From/Thru loop of 50 ms is shorter than four audio blocks: Play
// lengthens it to the first tick after four blocks (the song keeps the new
// end), the audio comes back pass after pass sample-exact with that length,
// and the MIDI engine loops at the same end.
TEST_F(AudioLoopEndToEnd, ALoopShorterThanFourBlocksIsLengthenedToFour) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string played = PlayedWav();
  StartUpAndPlayTheLoop(1.05);
  if (HasFatalFailure()) return;
  const size_t passes = 4, block4 = 4 * 4096;
  WaitFor([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + (44100 + passes * block4 + 8192) * 4; },
          40000);
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();

  const int32_t end = SongSettings.GetInt32(6428);
  EXPECT_GT(end, ThruValue) << "the loop was not lengthened";
  const size_t pass = size_t(RepeatStartFileBytes(end) - RepeatStartFileBytes(song_.Second)) / 2;
  EXPECT_GE(pass, block4);
  EXPECT_LE(pass, block4 + 44100 / size_t(song_.Second) + 1) << "more than a tick beyond four blocks";
  const std::vector<int16_t> src = PlayedSamples(song_.Sweep);
  const std::vector<int16_t> got = PlayedSamples(played);
  ASSERT_GE(got.size(), 2 * passes * pass);
  int worst = 0;
  size_t worstAt = 0;
  for (size_t f = 0; f < passes * pass; ++f)
    for (int c = 0; c < 2; ++c) {
      const int d = std::abs(got[2 * f + size_t(c)] - src[44100 + f % pass]);
      if (d > worst) worst = d, worstAt = f;
    }
  EXPECT_LE(worst, 1) << "at frame " << worstAt << " (pass " << worstAt / pass + 1 << ")";
  // The loop's first note once per pass.
  const std::vector<int64_t> ons = OnsOf(62);
  ASSERT_GE(ons.size(), 3u);
  for (size_t i = 1; i < ons.size(); ++i)
    EXPECT_NEAR(double(ons[i] - ons[i - 1]) / 1e6, double(pass) / 44100.0, 0.05) << "pass " << i;
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The device's clock 0.5 % fast: the loop's first note comes back once per
// pass on the device's time line (a pass lasts 1 / 1.005 s of wall time), not
// on the wall clock's, so the MIDI follows the audio across every jump.
TEST_F(AudioLoopEndToEnd, MidiFollowsTheDeviceClockAcrossLoopJumps) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  TNullAudioSettings fast;
  fast.ClockFactor = 1.005;
  SetNullAudioSettings(fast);
  StartUpAndPlayTheLoop();
  if (HasFatalFailure()) return;
  const size_t passes = 14;
  WaitFor([&] { return OnsOf(62).size() >= passes; }, 60000);
  const std::vector<int64_t> got = OnsOf(62);
  ASSERT_GE(got.size(), passes);
  // The median of the slopes between passes at least six apart, so a note
  // made late by a busy machine moves no result: 1 / 1.005 (0.9950) following
  // the device, 1.0 on the wall clock.
  std::vector<double> slopes;
  for (size_t i = 0; i < passes; ++i)
    for (size_t j = i + 6; j < passes; ++j) slopes.push_back(double(got[j] - got[i]) / 1e6 / double(j - i));
  std::nth_element(slopes.begin(), slopes.begin() + long(slopes.size() / 2), slopes.end());
  EXPECT_NEAR(slopes[slopes.size() / 2], 1.0 / 1.005, 0.0015);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A move of the position while playing (the Markers tool bar's Next jumps
// to the marker at 2 s) stops the song and starts it again there: the
// device's new stream begins with the region's sample at 2 s exactly.
TEST_F(AudioLoopEndToEnd, AMoveWhilePlayingRestartsTheAudioAtTheNewPosition) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string played = PlayedWav();
  ASSERT_TRUE(StartUp());
  unexpected.clear();
  ASSERT_TRUE(MakeLoopSong(form.get(), dir_, song_));
  form->findChild<QAction*>("Loop1")->trigger();  // this one plays straight on
  ASSERT_FALSE(Song.LoopButtonOn);
  ASSERT_TRUE(AddMarker(2 * song_.Second, "two"));
  // The audio runs to 3 s, past the last MIDI event (1.5 s), as a loaded
  // song's audio end says.
  Song.TimeVars->AudioEndTick = 3 * song_.Second;
  const auto frames = [&] {
    std::error_code ec;
    const auto size = std::filesystem::file_size(played, ec);
    return ec ? 0 : (size - 44) / 4;
  };
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([&] { return frames() > 22050; }, 20000)) << "the song did not play";
  form->ToolBars->ButtonsByKey.at("markers_next")->click();
  ASSERT_TRUE(WaitFor([&] { return Song.Switches->ClockRunning.load() && frames() > 22050; }, 20000))
      << "the song did not play again";
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();
  const std::vector<int16_t> src = PlayedSamples(song_.Sweep);
  const std::vector<int16_t> got = PlayedSamples(played);
  ASSERT_GE(got.size(), 2u * 22050);
  int worst = 0;
  size_t worstAt = 0;
  for (size_t f = 0; f < 22050; ++f)
    for (int c = 0; c < 2; ++c) {
      const int d = std::abs(got[2 * f + size_t(c)] - src[2 * 44100 + f]);
      if (d > worst) worst = d, worstAt = f;
    }
  EXPECT_LE(worst, 1) << "at frame " << worstAt << " after the move";
  EXPECT_GE(Song.TimeVars->CurrentTick.load(), 2 * song_.Second) << "played from the marker on";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
