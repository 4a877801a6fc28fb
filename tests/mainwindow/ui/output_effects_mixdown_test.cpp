// The outputs' effects in a mixdown, through the program's start-up
// offscreen: a constant-signal effect on output 1 adds its level after the
// master volume (so the file holds that level, not a scaled one), and the
// track merge's "Allow Insert + Aux F/X" and "Allow Master/FX" decide which
// effects its render runs.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audioengine/track_gains.h"
#include "editing/ui/key_merge_dialogs.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "plugins/transform_graph.h"
#include "settings/main_options.h"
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

const bool g_constLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

constexpr const char* kConst = "http://plugin.org.uk/swh-plugins/const";

std::string MonoWav16(const std::vector<int16_t>& s) {
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  std::string h = "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100) + u32(88200) +
                  u16(2) + u16(16) + "data" + u32(bytes);
  return h + std::string(reinterpret_cast<const char*>(s.data()), bytes);
}

// The mean of the middle half of 16-bit samples (every stride-th from first),
// as a fraction of full scale: the constant a plug-in added.
double MiddleMean(const std::string& bytes, size_t first, size_t stride) {
  const size_t n = bytes.size() / 2 / stride;
  double sum = 0;
  size_t count = 0;
  for (size_t i = n / 4; i < 3 * n / 4; ++i) {
    int16_t x;
    std::memcpy(&x, bytes.data() + 2 * (i * stride + first), 2);
    sum += x;
    ++count;
  }
  return count ? sum / count / 32768.0 : -1.0;
}

class OutputEffectsMixdown : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_constLv2Path);
    ProgramTest::SetUp();
  }
  void Trigger(const char* name) {
    auto* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // The constant-signal effect in the group's first slot at the level.
  static void PutConstant(int group, float level) {
    ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(group, 0, kConst, "Constant Signal Generator"));
    TTransGraph* slot = DXPluginHostForm->Group(group) ? DXPluginHostForm->Group(group)->Slot(0) : nullptr;
    ASSERT_TRUE(slot && slot->Instance());
    ASSERT_TRUE(slot->Instance()->SetControl("amplitude", level));
  }
  std::string dir = MakeTempDir("output_effects");
};

TEST_F(OutputEffectsMixdown, OutputEffectsComeAfterTheMasterVolumeAndFollowTheMergesSwitches) {
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up
  ASSERT_NE(DXPluginHostForm, nullptr);
  // Track 1: a second of a quarter-scale sine, mono.
  std::vector<int16_t> sine(44100);
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = int16_t(8192 * std::sin(2 * M_PI * 441 * i / 44100.0));
  const std::string region = dir + "sine.wav";
  WriteFileBytes(region, MonoWav16(sine));
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  TWaveEvent* wave = NewWaveEvent();
  wave->TempFileName = region;
  wave->FileDataOffset = 44;
  wave->WaveDataSize = static_cast<int32_t>(sine.size() * 2);
  wave->FileSize = wave->WaveDataSize + 44;
  ASSERT_TRUE(SetEventPayload(InsertEvent(1, 126, 0, 0, 480, 0, false), wave));
  UpdateSongEnd();
  SetSongOptByte(kOptRealTimeEffects, 1);
  SyncTrackInputChannels();
  // Output 1 adds half scale; the master volume is about half.
  PutConstant(51, 0.5f);
  Song.Switches->MasterVolume.store(90);

  // File > Merge to Stereo Wave File: the output's effect hears the port
  // after the master volume, so its half scale reaches the file whole
  // (before the master volume it would be scaled to about a quarter).
  const std::string file = dir + "mix.wav";
  AnswerFile(file);
  AnswerBox(QMessageBox::No);  // the offer to test the file
  Trigger("MenuMergeWave");
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string mix = ReadFileBytes(file).substr(44);
  EXPECT_NEAR(MiddleMean(mix, 0, 2), 0.5, 0.02);
  EXPECT_NEAR(MiddleMean(mix, 1, 2), 0.5, 0.02);
  answers.clear();

  // Track 1's own insert adds a quarter scale before its volume and the master.
  PutConstant(1, 0.25f);
  struct Case {
    int Dest;
    bool AllowInserts, AllowMaster;
    double Low, High;  // the merged track's constant level
  };
  const Case kCases[] = {
      {2, false, false, -0.01, 0.01},
      {3, true, false, 0.03, 0.3},
      {4, false, true, 0.49, 0.51},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Dest);
    Song.TrackVars->CurrentTrack = 1;
    answers.push_back([&c](QDialog* d) {
      auto* m = qobject_cast<TMergeTracks*>(d);
      if (!m) return d->reject();
      m->MemoID101->setText("1");
      m->MemoID103->setText(QString::number(c.Dest));
      m->CheckBox1->setChecked(c.AllowInserts);
      m->CheckBox2->setChecked(c.AllowMaster);
      m->CheckBox3->setChecked(true);
      m->CheckBox4->setChecked(false);
      m->accept();
    });
    for (int i = 0; i < 3; ++i) AnswerBox(QMessageBox::No);  // any offer on the way
    Trigger("MenuMerge");
    answers.clear();
    EXPECT_EQ(MainOptions.GetBool(MainOpt::MergeAllowInsertAuxFX), c.AllowInserts);
    EXPECT_EQ(MainOptions.GetBool(MainOpt::MergeAllowMasterFX), c.AllowMaster);
    ASSERT_NE(Song.TrackEventHeads[c.Dest], nullptr) << "nothing was merged";
    const TWaveEvent* w = GetWaveEvent(Song.TrackEventHeads[c.Dest]);
    ASSERT_NE(w, nullptr);
    const std::string merged = ReadFileBytes(w->TempFileName).substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize));
    ASSERT_GT(merged.size(), size_t(44100));
    const double level = MiddleMean(merged, 0, 1);
    EXPECT_GE(level, c.Low);
    EXPECT_LE(level, c.High);
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
