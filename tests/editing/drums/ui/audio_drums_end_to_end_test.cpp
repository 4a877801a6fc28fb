// Audio drums through the program's own start-up, offscreen: a 24-bar song at
// 100 BPM with part markers at bars 9 and 17 and a push on bar 12 beat 3;
// "Select and Generate Vivobeats..." opens the
// audio drum dialog, the style chooser picks "Rock" through its filter, and
// OK renders the drums onto an audio track. The onsets that aubioonset finds
// in the track's audio lie on the song's beats, the fills sit before the
// markers, the push comes early by the style's amount, the ending follows
// bar 24, the null device plays the drums, and Undo takes the track away.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "settings/main_options.h"
#include "accompaniment/drums/drum_plan.h"
#include "accompaniment/drums/drum_style.h"
#include "accompaniment/generated_audio_hooks.h"
#include "core/meter_map.h"
#include "editing/drums/drum_runs.h"
#include "editing/drums/ui/vivobeats_form.h"
#include "accompaniment/generator_options.h"
#include "core/event_list.h"
#include "core/event_payload.h"
#include "core/shared_globals.h"
#include "core/song_texts.h"
#include "core/tempo_map.h"
#include "mainwindow/ui/main_form.h"
#include "platform/audio.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "core/dialog_globals.h"
#include "song/generation_settings.h"
#include "song/song_chords.h"
#include "song/wave_event.h"
#include "tests/audio/beatmap/beatmap_test_files.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

constexpr int kRate = 44100;
constexpr double kBeat = 0.6;  // 100 BPM

std::vector<int16_t> TrackSamples(int slot) {
  std::vector<int16_t> out;
  for (EvPntr e = TrackEventHeads[slot]; e; e = e == TrackEventTails[slot] ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    std::ifstream f(w->TempFileName, std::ios::binary);
    std::vector<int16_t> s(size_t(w->WaveDataSize) / 2);
    f.seekg(w->FileDataOffset);
    f.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * 2));
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

// The onsets aubioonset finds in the audio, in seconds.
std::vector<double> AubioOnsets(const std::vector<int16_t>& mono, const std::string& dir) {
  const std::string wav = dir + "onsets.wav";
  WriteWav16(wav, mono, 1, kRate);
  std::vector<double> out;
  FILE* p = popen(("aubioonset -i '" + wav + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  double t = 0;
  while (std::fscanf(p, "%lf", &t) == 1) out.push_back(t);
  pclose(p);
  return out;
}

class AudioDrumsEndToEnd : public ProgramTest {
 protected:
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 20; ++i) Pump();
    unsetenv("VXW_AUDIO_WAV");
    ProgramTest::TearDown();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // The song: 24 bars of 4/4 at 100 BPM, a chord on every bar, part markers
  // B at bar 9 and A at bar 17, a push "^" on bar 12 beat 3 and a MIDI drum
  // note on every beat of track 2.
  void MakeSong() {
    std::filesystem::create_directories(dir_);
    TempoHead->Tempo = 100.0;
    TempoVars->BPM = 100.0;
    const int32_t ppq = TempoVars->PPQ;
    for (int beat = 0; beat < 24 * 4; ++beat) InsertEvent(2, 0x99, 36, 100, beat * ppq, uint16_t(ppq / 2), false);
    UpdateSongEnd();
    for (int b = 1; b <= 24; ++b) SongChords[(b - 1) * 4] = 1;
    SongChords[11 * 4 + 2] = 1;
    ChordMarks[11 * 4 + 2][cmPush] = 1;
    UpdateLastChordSlot();
    PartMarkers[0] = 1;
    PartMarkers[8] = 2;
    PartMarkers[16] = 1;
    UpdateLastPartMarkerBar(kPartMarkerCount - 1);
    TrackVars->CurrentTrack = 5;
  }
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = MakeTempDir("audiodrums_e2e") + "/";
  }
  std::string dir_;
};

TEST_F(AudioDrumsEndToEnd, RockFromTheDialogFollowsTheSongsBeatsMarkersPushAndEnding) {
  const std::string played = dir_ + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());

  bool chooserSeen = false;
  std::vector<std::string> listed;
  answers.push_back([&](QDialog* d) {
    auto* f = qobject_cast<TVivobeatsForm*>(d);
    if (!f) return d->reject();
    f->RangeOfBarsRadio->setChecked(true);
    f->MemoID205->setText("1");
    f->MemoID211->setText("26");
    f->EndingCheckbox->setChecked(true);
    f->LeadInCheckBox->setChecked(false);
    f->CheckBox1->setChecked(true);
    // The chooser opens over the dialog and is answered next.
    answers.push_front([&](QDialog* c) {
      auto* ch = qobject_cast<TDrumStyleChooser*>(c);
      if (!ch) return c->reject();
      chooserSeen = true;
      ch->Edit1->setFocus();
      ch->Edit1->setText("rock");
      for (int i = 0; i < ch->ListBox1->count(); ++i) listed.push_back(ch->ListBox1->item(i)->text().toStdString());
      const auto found = ch->ListBox1->findItems("Rock", Qt::MatchExactly);
      if (found.isEmpty()) return c->reject();
      ch->ListBox1->setCurrentItem(found.front());
      SaveScreenshot(ch, "audio_drum_style_chooser");
      ch->OK->click();
    });
    f->Button3->click();
    if (f->Edit2->text() != "Rock") return d->reject();
    SaveScreenshot(f, "audio_drum_dialog");
    f->Button1->click();
  });
  Trigger("SelectandGenerateVivobeats11");
  const int track = 5;
  ASSERT_TRUE(WaitFor([&] { return TrackVars->EventCount[track] > 0; }, 60000)) << "no drums were rendered";
  EXPECT_TRUE(chooserSeen);
  // The filter "rock": every listed style holds the word, ours among them.
  for (const std::string& name : {"Rock", "Rock^Live", "Rock^Tight"})
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
  for (const std::string& name : listed) EXPECT_NE(QString::fromStdString(name).toUpper().indexOf("ROCK"), -1) << name;
  EXPECT_EQ(GenOptText(TGeneratorOption::VivobeatsStyle), "Rock");
  EXPECT_EQ(GenOptText(TGeneratorOption::DrumsFolder), std::string(VX_BUILD_DIR) + "/HN/Drums/") << "the built styles";
  EXPECT_NE(TrackNames[track].find("Vivobeats"), std::string::npos) << TrackNames[track];
  EXPECT_NE(TrackNames[track].find("Rock"), std::string::npos) << TrackNames[track];

  // The plan: fills before the markers, post-fills on them, the ending after bar 24.
  const int32_t fill8 = AudioDrumMeasureOf(8), fill16 = AudioDrumMeasureOf(16);
  EXPECT_TRUE(fill8 == 5 || fill8 == 6) << fill8;
  EXPECT_TRUE(fill16 == 8 || fill16 == 9) << fill16;
  EXPECT_EQ(AudioDrumMeasureOf(9), 11);
  EXPECT_EQ(AudioDrumMeasureOf(17), 10);
  EXPECT_EQ(AudioDrumMeasureOf(25), 12);
  EXPECT_EQ(AudioDrumMeasureOf(26), 13);

  // The audio: 26 bars; every onset on a beat within 10 ms but the push's,
  // which comes 60 ticks of 120 (half a beat) before bar 12 beat 3.
  const std::vector<int16_t> audio = TrackSamples(track);
  ASSERT_GT(audio.size(), size_t(60 * kRate));
  EXPECT_LT(audio.size(), size_t(63 * kRate));
  const std::vector<double> onsets = AubioOnsets(audio, dir_);
  ASSERT_GT(onsets.size(), 80u);
  const double pushAt = (11 * 4 + 2) * kBeat - 0.5 * kBeat;
  int onBeat = 0, pushes = 0;
  std::vector<double> offBeat;
  double last = 0;
  for (double t : onsets) {
    const double nearest = std::round(t / kBeat) * kBeat;
    if (std::fabs(t - pushAt) < 0.010) ++pushes;
    else if (std::fabs(t - nearest) < 0.010) ++onBeat;
    else offBeat.push_back(t);
    last = std::max(last, t);
  }
  // The detector may also mark the decay of the pre-fill's open hi-hat.
  EXPECT_LE(offBeat.size(), 2u) << "first off the beat: " << (offBeat.empty() ? 0.0 : offBeat.front());
  EXPECT_EQ(pushes, 1) << "the push hit";
  EXPECT_GE(onBeat, 90) << "of 104 beats";
  EXPECT_GT(last, 24 * 4 * kBeat) << "the ending sounds after bar 24";

  // The null device plays the drums from bar 8.
  const int32_t ppq = TempoVars->PPQ;
  TimeVars->CurrentTick = 7 * 4 * ppq;
  form->PlayButtonClick();
  WaitFor([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + 6u * kRate * 4; },
          40000);
  form->StopButtonClick();
  WaitFor([] { return !Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();
  const std::vector<int16_t> heard = PlayedSamples(played);
  ASSERT_GT(heard.size(), size_t(5 * kRate * 2));
  std::vector<int16_t> left(heard.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) left[i] = heard[i * 2];
  const std::vector<double> heardOnsets = AubioOnsets(left, dir_);
  ASSERT_GE(heardOnsets.size(), 6u);
  int heardOnBeat = 0;
  for (double t : heardOnsets)
    if (std::fabs(t - std::round(t / kBeat) * kBeat) < 0.015) ++heardOnBeat;
  EXPECT_GE(heardOnBeat, int(heardOnsets.size()) - 1) << "played on the beats";

  // Undo takes the track back.
  Trigger("MenuUndo");
  EXPECT_EQ(TrackVars->EventCount[track], 0);
  EXPECT_EQ(TrackVars->EventCount[track + 48], 0);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The Generate command's drum step (the start-up's slot): a 3/4 song at 110
// BPM with the Waltz style gets three-beat bars on its beats; a family name
// at 120 BPM takes the family's 90 BPM recording.
TEST_F(AudioDrumsEndToEnd, TheGenerateStepRendersWaltzBarsAndResolvesAFamilyByTempo) {
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack) << "start-up fills the slot";
  std::filesystem::create_directories(dir_);
  TempoHead->Tempo = 110.0;
  TempoVars->BPM = 110.0;
  MeterHead->Numerator = 3;
  MeterHead->Denominator = 4;
  LoadMeterVars();
  const int32_t ppq = TempoVars->PPQ;
  for (int beat = 0; beat < 8 * 3; ++beat) InsertEvent(2, 0x99, 36, 100, beat * ppq, uint16_t(ppq / 2), false);
  UpdateSongEnd();
  SongGenerationSettings.SetChorusEndBar(8);  // the whole song's last bar
  FromValue = ThruValue = 0;                  // no region selected
  DrumWholeSong = true;                       // the dialog's range is kept for the program's run
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Waltz");
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(6));
  const std::vector<int16_t> audio = TrackSamples(6);
  const double beat = 60.0 / 110;
  EXPECT_NEAR(double(audio.size()) / kRate, 8 * 3 * beat, 0.05) << "eight bars of three beats";
  const std::vector<double> onsets = AubioOnsets(audio, dir_);
  ASSERT_GE(onsets.size(), 20u);
  int onBeat = 0;
  for (double t : onsets) onBeat += std::fabs(t - std::round(t / beat) * beat) < 0.010;
  EXPECT_GE(onBeat, int(onsets.size() * 9 / 10)) << onBeat << " of " << onsets.size() << " onsets on the beats";
  EXPECT_EQ(DrumStyle.DrumStyleTimeSig, 3);

  TempoHead->Tempo = 120.0;
  TempoVars->BPM = 120.0;
  RecalcTempoMapMs();
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock^");
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(7));
  EXPECT_NE(DrumStyle.DrumStyleName.find("Rock^Live_90_STYLE.wav"), std::string::npos) << DrumStyle.DrumStyleName;
  EXPECT_GT(TrackVars->EventCount[7], 0);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
