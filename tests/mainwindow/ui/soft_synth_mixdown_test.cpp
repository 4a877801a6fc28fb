// Mixdown of a song with plug-ins through the program's start-up, offscreen:
// File > Audio Files > Merge ... to Stereo Wave File hears the repo's test
// instrument on port 17 at each note's time, renders on past the song's end
// until the last note's note-off has reached the synth, and runs output 1's
// insert: a stereo swh effect there gives what lv2apply makes of the mixdown
// without it.
#include <QAction>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "audiowork/editing/range_copy.h"
#include "core/message_catalogue.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

const bool g_mixdownLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

constexpr const char* kSynth = "urn:vxw:test:synth";
constexpr const char* kSwhDjEq = "http://plugin.org.uk/swh-plugins/dj_eq";

// Interleaved samples of a WAV file as floats in -1..1 (16-bit PCM or
// 32-bit float data).
std::vector<float> WavFloats(const std::string& path, int& chans) {
  const std::string b = ReadFileBytes(path);
  std::vector<float> out;
  size_t at = 12;
  int fmt = 0, bits = 0;
  chans = 0;
  while (at + 8 <= b.size()) {
    uint32_t size;
    std::memcpy(&size, &b[at + 4], 4);
    if (!std::memcmp(&b[at], "fmt ", 4) && at + 24 <= b.size()) {
      uint16_t v;
      std::memcpy(&v, &b[at + 8], 2);
      fmt = v;
      std::memcpy(&v, &b[at + 10], 2);
      chans = v;
      std::memcpy(&v, &b[at + 22], 2);
      bits = v;
      if (fmt == 0xFFFE) fmt = bits == 32 ? 3 : 1;
    } else if (!std::memcmp(&b[at], "data", 4)) {
      const size_t n = std::min<size_t>(size, b.size() - at - 8);
      for (size_t i = 0; bits > 0 && i + size_t(bits / 8) <= n; i += size_t(bits / 8)) {
        if (fmt == 3) {
          float x;
          std::memcpy(&x, &b[at + 8 + i], 4);
          out.push_back(x);
        } else {
          int16_t x;
          std::memcpy(&x, &b[at + 8 + i], 2);
          out.push_back(x / 32768.0f);
        }
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

class SoftSynthMixdown : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_mixdownLv2Path);
    ProgramTest::SetUp();
  }
  void Merge(const std::string& out) {
    AnswerFile(out);
    AnswerBox(QMessageBox::No);  // the offer to test the file
    QAction* a = form->findChild<QAction*>("MenuMergeWave");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string dir = MakeTempDir("synth_mixdown");
};

TEST_F(SoftSynthMixdown, Port17SynthIsHeardAtItsNotesUntilTheLastNoteOffAndOutputInsertRuns) {
  if (std::system("command -v lv2apply >/dev/null 2>&1") != 0) GTEST_SKIP() << "lv2apply missing";
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, kSynth, "VX Test Synth"));
  SetSongOptByte(kOptRealTimeEffects, 1);
  // Four notes a bar apart from beat 2; the last one lasts three bars, far
  // past the song's end tick (its note-on). Frames by the song's own map.
  const int32_t ppq = Song.TempoVars->PPQ;
  const auto frameAt = [](int32_t tick) { return FileBytesAtTick(tick) / (SongFileBits / 8); };
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->Port[1] = 17;
  Song.TrackVars->Channel[1] = 1;
  Song.TrackVars->PlayState[1] = 2;
  std::vector<int64_t> noteFrames;
  int32_t lastTick = 0, lastDur = 0;
  for (int i = 0; i < 4; ++i) {
    lastTick = ppq + i * 4 * ppq;
    lastDur = i == 3 ? 12 * ppq : ppq / 2;
    ASSERT_NE(InsertEvent(1, 0x90, uint8_t(60 + 2 * i), 110, lastTick, lastDur, false), nullptr);
    noteFrames.push_back(frameAt(lastTick));
  }
  ASSERT_EQ(Song.TimeVars->EndTick, lastTick);

  const std::string plain = dir + "plain.wav";
  boxes.clear();
  Merge(plain);
  ASSERT_TRUE(std::filesystem::exists(plain));
  int chans = 0;
  const std::vector<float> got = WavFloats(plain, chans);
  ASSERT_EQ(chans, 2);
  // The render goes on until the last note-off is sent, and stops with that
  // block (4,096 frames).
  const int64_t frames = int64_t(got.size() / 2);
  const int64_t noteOffFrame = frameAt(lastTick + lastDur);
  EXPECT_GE(frames, noteOffFrame);
  EXPECT_LT(frames, noteOffFrame + 2 * 4096);
  // Each onset: the first frame that leaves silence after the note's time
  // less one 128-frame piece and a millisecond; it lies within that span.
  for (size_t i = 0; i < noteFrames.size(); ++i) {
    const int64_t from = noteFrames[i] - 128 - 45;
    int64_t onset = -1;
    for (int64_t f = std::max<int64_t>(from, 0); f < frames && onset < 0; ++f)
      if (std::fabs(got[size_t(2 * f)]) > 0.02f) onset = f;
    EXPECT_GE(onset, from) << "note " << i;
    EXPECT_LE(onset, noteFrames[i] + 1) << "note " << i;
    // Before the span (past the previous note's decay) the synth is quiet.
    if (i > 0) EXPECT_LT(std::fabs(got[size_t(2 * (from - 1))]), 0.02f) << "note " << i;
  }

  // dj_eq on output insert 1, the song rendered again: lv2apply's run of the
  // effect over the plain mixdown. The reference starts from the rounded
  // 16-bit mixdown and both results are rounded again: two steps at most.
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(51, 0, kSwhDjEq, "DJ EQ"));
  TLv2Instance* eq = DXPluginHostForm->Group(51)->Slot(0)->Instance();
  ASSERT_TRUE(eq->SetControl("lo", -12.0f));
  ASSERT_TRUE(eq->SetControl("hi", -8.0f));
  const std::string withFx = dir + "fx.wav";
  Merge(withFx);
  const std::string ref = dir + "ref.wav";
  const std::string cmd =
      "lv2apply -i '" + plain + "' -o '" + ref + "' -c lo -12 -c hi -8 " + kSwhDjEq + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int fxChans = 0, refChans = 0;
  const std::vector<float> fx = WavFloats(withFx, fxChans), want = WavFloats(ref, refChans);
  ASSERT_EQ(fxChans, 2);
  ASSERT_EQ(refChans, 2);
  ASSERT_EQ(fx.size(), got.size());
  ASSERT_GE(want.size(), fx.size());
  double worst = 0, changed = 0;
  size_t at = 0;
  for (size_t i = 0; i < fx.size(); ++i) {
    const double d = std::fabs(double(fx[i]) - want[i]) * 32768;
    if (d > worst) {
      worst = d;
      at = i;
    }
    changed = std::max(changed, std::fabs(double(fx[i]) - got[i]) * 32768);
  }
  EXPECT_LE(worst, 2.0) << "at frame " << at / 2;
  EXPECT_GT(changed, 100) << "the effect changed nothing";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test
