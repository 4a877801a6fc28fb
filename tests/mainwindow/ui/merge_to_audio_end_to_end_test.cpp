// Track > Merge to audio through the program's start-up, offscreen: two MIDI
// tracks played by the repo's test instrument on port 17, merged with
// "Always merge to audio" into a blank track, give a stereo audio track that
// sounds like File > Audio Files > Merge to Stereo Wave File of the song.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "editing/ui/key_merge_dialogs.h"
#include "plugins/plugin_host.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/wave_event.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

const bool g_mergeLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

// 16-bit samples of a WAV file, all channels interleaved, read with sox.
std::vector<double> MergeTestSamples(const std::string& wav) {
  const std::string raw = wav + ".raw";
  RunCapture("sox '" + wav + "' -t raw -e signed -b 16 -c 2 '" + raw + "'");
  const std::string bytes = ReadFileBytes(raw);
  std::vector<double> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) {
    int16_t x;
    std::memcpy(&x, bytes.data() + 2 * i, 2);
    v[i] = x;
  }
  return v;
}

class MergeToAudioEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_mergeLv2Path);
    ProgramTest::SetUp();
  }
  void Trigger(const char* name) {
    auto* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string dir = MakeTempDir("merge_audio");
};

TEST_F(MergeToAudioEndToEnd, TwoMidiTracksMergedToAudioSoundLikeTheirMixdown) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, "urn:vxw:test:synth", "VX Test Synth"));
  SetSongOptByte(kOptRealTimeEffects, 1);
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int t : {1, 2}) {
    Song.TrackVars->TrackType[t] = 1;
    Song.TrackVars->Port[t] = 17;
    Song.TrackVars->Channel[t] = uint8_t(t);
    Song.TrackVars->PlayState[t] = 2;
    for (int i = 0; i < 3; ++i)
      ASSERT_NE(InsertEvent(t, 0x90, uint8_t(55 + 7 * t + 2 * i), 100, i * ppq + (t - 1) * ppq / 2, ppq / 2, false),
                nullptr);
  }
  RecountMidiTracks();
  UpdateSongEnd();

  // The song's own mixdown, as File > Audio Files > Merge to Stereo Wave File makes it.
  const std::string reference = dir + "reference.wav";
  AnswerFile(reference);
  AnswerBox(QMessageBox::No);  // the offer to test the file
  Trigger("MenuMergeWave");
  ASSERT_TRUE(std::filesystem::exists(reference));

  // Track > Merge: tracks 1-2 to track 3, always to audio.
  Song.TrackVars->CurrentTrack = 1;
  answers.push_back([](QDialog* d) {
    auto* m = qobject_cast<TMergeTracks*>(d);
    if (!m) return d->reject();
    m->MemoID101->setText("1-2");
    m->MemoID103->setText("3");
    m->CheckBox3->setChecked(true);
    m->CheckBox4->setChecked(false);
    m->accept();
  });
  for (int i = 0; i < 3; ++i) AnswerBox(QMessageBox::No);  // any offer on the way
  Trigger("MenuMerge");
  EXPECT_EQ(Song.TrackVars->TrackType[3], 3);
  ASSERT_NE(Song.TrackEventHeads[3], nullptr) << "nothing was merged into track 3";
  ASSERT_NE(Song.TrackEventHeads[51], nullptr) << "the merged track has no right side";
  EXPECT_EQ(Song.TrackEventHeads[3]->TimeStamp, 0);
  // The sources keep their notes.
  EXPECT_EQ(Song.TrackVars->EventCount[1], 3);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 3);

  // Left and right sides of the merged track against the mixdown's.
  const std::vector<double> ref = MergeTestSamples(reference);
  for (int side : {0, 1}) {
    SCOPED_TRACE(side ? "right" : "left");
    const TWaveEvent* w = GetWaveEvent(Song.TrackEventHeads[side ? 51 : 3]);
    ASSERT_NE(w, nullptr);
    const std::string bytes = ReadFileBytes(w->TempFileName).substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize));
    double xy = 0, xx = 0, yy = 0;
    const size_t n = std::min(bytes.size() / 2, ref.size() / 2);
    ASSERT_GT(n, size_t(44100)) << "the merged audio is short";
    for (size_t i = 0; i < n; ++i) {
      int16_t x;
      std::memcpy(&x, bytes.data() + 2 * i, 2);
      const double y = ref[2 * i + size_t(side)];
      xy += x * y, xx += double(x) * x, yy += y * y;
    }
    ASSERT_GT(yy, 0.0) << "the mixdown is silent";
    EXPECT_GE(xy / std::sqrt(xx * yy), 0.99);
  }
}

}  // namespace
}  // namespace vx::test
