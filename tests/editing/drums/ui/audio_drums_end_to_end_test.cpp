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
#include <QComboBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QMenu>
#include <QMessageBox>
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

#include "audio/base/wave_file.h"
#include "audiowork/editing/audio_undo.h"
#include "song/event_payload.h"
#include "song/wave_event.h"
#include <cstdlib>
#include "settings/main_options.h"
#include "core/folders.h"
#include "settings/config_file.h"
#include "editing/drums/styles/drum_plan.h"
#include "editing/drums/styles/drum_style.h"
#include "editing/drums/styles/drum_style_record.h"
#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator/kxm_writer.h"
#include "accompaniment/generator_bridge.h"
#include "core/message_catalogue.h"
#include "settings/generation_favourites.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "settings/song_file_settings.h"
#include "editing/generation/track_generation.h"
#include "song/bar_changes.h"
#include "accompaniment/generated_audio_hooks.h"
#include "song/meter_map.h"
#include "editing/drums/drum_runs.h"
#include "editing/undo_history.h"
#include "editing/drums/ui/vivobeats_form.h"
#include "accompaniment/generator_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "mainwindow/measure_offset.h"
#include "mainwindow/ui/main_form.h"
#include "platform/devices/audio.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "core/dialog_globals.h"
#include "song/generation_settings.h"
#include "song/song_chords.h"
#include "song/wave_event.h"
#include "tests/audio/beatmap/beatmap_test_files.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "chords/ui/chords_view.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

constexpr int kRate = 44100;
constexpr double kBeat = 0.6;  // 100 BPM

std::vector<int16_t> TrackSamples(int slot) {
  std::vector<int16_t> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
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
    Song.TempoVars->BPM = 100.0;
    const int32_t ppq = Song.TempoVars->PPQ;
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
    Song.TrackVars->CurrentTrack = 5;
  }
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = MakeTempDir("audiodrums_e2e");
    if (dir_.back() != '/') dir_ += '/';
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
  Trigger("MenuFillTrackWithVivobeats");
  const int track = 5;
  ASSERT_TRUE(WaitFor([&] { return Song.TrackVars->EventCount[track] > 0; }, 60000)) << "no drums were rendered";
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
  // Off the beat only what the style's audio holds there itself: its
  // pre-fill bar (audio bar 4) ends with an open hi-hat on the last beat
  // whose ring aubioonset marks again, alone as in the song.
  const std::vector<int16_t> style =
      PlayedSamples(GenOptText(TGeneratorOption::DrumsFolder) + "Rock/Rock_100_STYLE.wav");
  const size_t barFrames = size_t(4 * kBeat * kRate);
  ASSERT_GE(style.size(), 6 * barFrames * 2);
  std::vector<int16_t> prefill(barFrames);
  for (size_t i = 0; i < barFrames; ++i) prefill[i] = style[(5 * barFrames + i) * 2];  // after one silent bar
  std::vector<double> ring;
  for (double t : AubioOnsets(prefill, dir_))
    if (std::fabs(t - std::round(t / kBeat) * kBeat) >= 0.010) ring.push_back(t);
  ASSERT_FALSE(ring.empty()) << "the open hi-hat's ring";
  EXPECT_GT(ring.front(), 3 * kBeat) << "after the last beat";
  std::vector<double> expectedOffBeat;
  for (int32_t b = 1; b <= 26; ++b)
    if (AudioDrumMeasureOf(b) == 4)
      for (double t : ring) expectedOffBeat.push_back((b - 1) * 4 * kBeat + t);
  ASSERT_EQ(offBeat.size(), expectedOffBeat.size()) << "first off the beat: " << (offBeat.empty() ? 0.0 : offBeat.front());
  for (size_t i = 0; i < offBeat.size(); ++i)
    EXPECT_NEAR(offBeat[i], expectedOffBeat[i], 0.010) << "onset " << i << " off the beat";
  EXPECT_EQ(pushes, 1) << "the push hit";
  EXPECT_GE(onBeat, 90) << "of 104 beats";
  EXPECT_GT(last, 24 * 4 * kBeat) << "the ending sounds after bar 24";

  // The null device plays the drums from bar 8.
  const int32_t ppq = Song.TempoVars->PPQ;
  Song.TimeVars->CurrentTick = 7 * 4 * ppq;
  form->PlayButtonClick();
  WaitFor([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + 6u * kRate * 4; },
          40000);
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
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
  EXPECT_EQ(Song.TrackVars->EventCount[track], 0);
  EXPECT_EQ(Song.TrackVars->EventCount[track + 48], 0);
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
  Song.TempoVars->BPM = 110.0;
  MeterHead->Numerator = 3;
  MeterHead->Denominator = 4;
  LoadMeterVars();
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int beat = 0; beat < 8 * 3; ++beat) InsertEvent(2, 0x99, 36, 100, beat * ppq, uint16_t(ppq / 2), false);
  UpdateSongEnd();
  SongGenerationSettings.SetChorusEndBar(8);  // the whole song's last bar
  FromValue = ThruValue = 0;                  // no region selected
  DrumRunVars.DrumWholeSong = true;                       // the dialog's range is kept for the program's run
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
  Song.TempoVars->BPM = 120.0;
  RecalcTempoMapMs();
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock^");
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(7));
  EXPECT_NE(DrumStyle.DrumStyleName.find("Rock^Live_90_STYLE.wav"), std::string::npos) << DrumStyle.DrumStyleName;
  EXPECT_GT(Song.TrackVars->EventCount[7], 0);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A song with one lead-in bar before 24 bars whose part markers change
// between A and B every four bars: the drums' first bar plays on the song's bar
// 2, the fills and post-fills fall on the bars around the song's part
// markers, the push on song bar 11 beat 3 sounds there, and the whole-song run
// covers the lead-in bar to the song's last bar. The first run comes from the
// dialog, the others from the Generate step; the plan is seeded from the clock,
// so the runs do not all give the same plan.
TEST_F(AudioDrumsEndToEnd, ALeadInBarSongGetsItsFillsOnItsBarsAndEachRunPlansAfresh) {
  ASSERT_TRUE(StartUp());
  std::filesystem::create_directories(dir_);
  TempoHead->Tempo = 100.0;
  Song.TempoVars->BPM = 100.0;
  RecalcTempoMapMs();
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int beat = 0; beat < 25 * 4; ++beat) InsertEvent(2, 0x99, 36, 100, beat * ppq, uint16_t(ppq / 2), false);
  UpdateSongEnd();
  for (int b = 1; b <= 25; ++b) SongChords[(b - 1) * 4] = 1;
  SongChords[10 * 4 + 2] = 1;
  ChordMarks[10 * 4 + 2][cmPush] = 1;
  UpdateLastChordSlot();
  // Song bar 1 is the lead-in; the tune's bars 1, 5, 9, ... are song bars 2, 6, 10, ...
  const int markers[] = {2, 6, 10, 14, 18, 22};
  for (int i = 0; i < 6; ++i) PartMarkers[markers[i] - 1] = uint8_t(i % 2 ? 2 : 1);
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  SetMeasureOffset(-1);
  SongGenerationSettings.SetChorusEndBar(25);
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = false;
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock");
  MainOptions.SetBool(MainOpt::DrumEnding, true);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  Song.TrackVars->CurrentTrack = 5;

  bool dialog = false;
  answers.push_back([&](QDialog* d) {
    auto* f = qobject_cast<TVivobeatsForm*>(d);
    if (!f) return d->reject();
    dialog = true;
    f->WholeSongRadio->setChecked(true);
    f->LeadInCheckBox->setChecked(true);
    f->EndingCheckbox->setChecked(false);
    f->OutputTrackCombo->setCurrentIndex(4);
    f->Button1->click();
  });
  std::vector<std::vector<int32_t>> plans;
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    if (run == 0) {
      Trigger("MenuFillTrackWithVivobeats");
      ASSERT_TRUE(dialog);
      ASSERT_TRUE(WaitFor([&] { return Song.TrackVars->EventCount[5] > 0; }, 60000)) << "no drums were rendered";
      EXPECT_TRUE(DrumRunVars.DrumWholeSong);
      EXPECT_TRUE(MainOptions.GetBool(MainOpt::DrumLeadInBars));
    } else {
      ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(5));
    }
    // Drum bar b plays on song bar b + 1.
    std::vector<int32_t> plan;
    for (int songBar = 2; songBar <= 25; ++songBar) plan.push_back(AudioDrumMeasureOf(songBar - 1));
    for (size_t i = 0; i < plan.size(); ++i) EXPECT_NE(plan[i], kDrumNoBar) << "song bar " << i + 2 << " has no drums";
    for (int m : markers) {
      if (m == 2) continue;
      const int32_t fill = AudioDrumMeasureOf(m - 2), post = AudioDrumMeasureOf(m - 1);
      EXPECT_TRUE(fill == 5 || fill == 6 || fill == 8 || fill == 9) << "fill on song bar " << m - 1 << ": " << fill;
      EXPECT_TRUE(post == 10 || post == 11) << "post-fill on song bar " << m << ": " << post;
    }
    plans.push_back(plan);
    // The drums sound from the lead-in bar to the song's last bar.
    const std::vector<int16_t> audio = TrackSamples(5);
    const double bar = 4 * kBeat;
    EXPECT_GT(double(audio.size()) / kRate, 24.9 * bar);
    EXPECT_LT(double(audio.size()) / kRate, 25.5 * bar);
    if (run == 0) {
      // The push comes half a beat early on song bar 11 beat 3, not on the
      // bar before or after it (both grooves, on the beat only).
      const std::vector<double> onsets = AubioOnsets(audio, dir_);
      auto heardAt = [&](int songBar) {
        const double at = ((songBar - 1) * 4 + 2) * kBeat - 0.5 * kBeat;
        return std::any_of(onsets.begin(), onsets.end(), [at](double t) { return std::fabs(t - at) < 0.010; });
      };
      EXPECT_TRUE(heardAt(11)) << "the push";
      EXPECT_FALSE(heardAt(10));
      EXPECT_FALSE(heardAt(12));
      // The plan's report names it by the drum bar (song bar less the lead-in).
      const auto& report = DrumPlanVars.DrumReport;
      EXPECT_EQ(std::count_if(report.begin(), report.end(), [](const std::string& l) {
                  return l.rfind("PUSH ----> Bar# 10,Beat=3, push=60, Chose PUSH #", 0) == 0;
                }),
                1);
      // Its head names the style and the song tempo; its tail sums the picks up.
      ASSERT_GE(report.size(), 5u);
      EXPECT_EQ(report[1].rfind("style=", 0), 0u) << report[1];
      EXPECT_NE(report[1].find("Rock_100_STYLE.wav, Song tempo =100, total bars="), std::string::npos) << report[1];
      const auto end = std::find(report.begin(), report.end(), " **************** END *****************");
      ASSERT_EQ(report.end() - end, 3);
      EXPECT_EQ(end[1].rfind("Total Bars=", 0), 0u) << end[1];
      EXPECT_NE(end[1].find("  bars per pattern."), std::string::npos) << end[1];
      EXPECT_NE(end[2].find(" candidates per pattern,  # of patterns with FEWCandidates="), std::string::npos) << end[2];
    }
  }
  bool different = false;
  for (size_t i = 1; i < plans.size(); ++i) different = different || plans[i] != plans[0];
  EXPECT_TRUE(different) << "four runs gave the same plan";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Style changes at bars 9 and 17: the Generate step plans three sections,
// each with the audio drum style the accompaniment program names for its
// MIDI style, renders each over its bars, and takes the MIDI drums out of
// each section's range; the bars after the range keep theirs.
TEST_F(AudioDrumsEndToEnd, StyleChangesGiveThreeSectionsEachReplacingItsMidiDrums) {
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int beat = 24 * 4; beat < 26 * 4; ++beat) InsertEvent(2, 0x99, 36, 100, beat * ppq, uint16_t(ppq / 2), false);
  UpdateSongEnd();
  GiveTrackAccompPart(2, 2);  // the MIDI drums of the generated accompaniment
  SongStyle = "BRISKSTD.STY";
  SetBarStyleChange(9, "BOSSA.STY");
  SetBarStyleChange(17, "SWING.STY");
  SongGenerationSettings.SetChorusEndBar(24);
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = true;
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock Straight");  // what the accompaniment program names for BRISKSTD
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(5));

  ASSERT_EQ(DrumRunVars.AudioDrumSections.size(), 3u);
  const char* styles[] = {"Rock Straight", "Bossa Nova", "Jazz Brushes"};
  const int firstBars[] = {1, 9, 17, 25};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(DrumRunVars.AudioDrumSections[i].Style, styles[i]) << i;
    EXPECT_EQ(DrumRunVars.AudioDrumSections[i].StartTick, MeasureToTick(firstBars[i])) << i;
    EXPECT_EQ(DrumRunVars.AudioDrumSections[i].EndTick, MeasureToTick(firstBars[i + 1]) - 1) << i;
  }
  EXPECT_EQ(GenOptText(TGeneratorOption::VivobeatsStyle), "Rock Straight") << "the option comes back after the run";
  EXPECT_NE(DrumStyle.DrumStyleName.find("Swing_120_STYLE.wav"), std::string::npos) << "the last section's audio";

  // The MIDI drums: gone from bars 1-24, kept on bars 25 and 26.
  int before25 = 0, after24 = 0;
  for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next)
    (e->TimeStamp < MeasureToTick(25) ? before25 : after24)++;
  EXPECT_EQ(before25, 0);
  EXPECT_EQ(after24, 8);

  // Drums sound in every section, and only up to the range's end.
  const std::vector<int16_t> audio = TrackSamples(5);
  const double bar = 4 * kBeat;
  ASSERT_GE(audio.size(), size_t(24 * bar * kRate) - kRate / 10);
  EXPECT_LT(audio.size(), size_t(24.5 * bar * kRate));
  for (int i = 0; i < 3; ++i) {
    const size_t from = size_t((firstBars[i] - 1) * bar * kRate), to = size_t((firstBars[i + 1] - 1) * bar * kRate);
    double energy = 0;
    for (size_t k = from; k < std::min(to, audio.size()); ++k) energy += double(audio[k]) * audio[k];
    EXPECT_GT(energy / double(to - from), 1e4) << "section " << i + 1 << " is silent";
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The song's own drum style (the song settings' specific style) and its
// drums track go into the song file with Save As and come back when it is
// opened again; generating again takes the stored style.
TEST_F(AudioDrumsEndToEnd, SavedAsASongFileTheDrumStyleAndTrackComeBack) {
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());
  SongGenerationSettings.SetChorusEndBar(8);
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = true;
  SongFileVars.SongFileSettings.AudioDrumStyleName = "Bossa";
  SongGenerationSettings.SetSwitch(SongGen::SpecificVivobeats, true);
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Swing");
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(5));
  EXPECT_NE(DrumStyle.DrumStyleName.find("Bossa_130_STYLE.wav"), std::string::npos) << DrumStyle.DrumStyleName;
  const std::vector<int16_t> rendered = TrackSamples(5);
  const std::string name = TrackNames[5];
  ASSERT_GT(rendered.size(), size_t(kRate));
  EXPECT_NE(name.find("Vivobeats"), std::string::npos) << name;

  const std::string folder = dir_ + "saved/";
  std::filesystem::create_directories(folder);
  const std::string seq = folder + "drums.SEQ";
  AnswerFile(seq);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::is_regular_file(seq)) << "Save As wrote nothing";
  EXPECT_EQ(CurrentSongFile, seq);
  Trigger("MenuNew");
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0);
  // What the song file holds, not what the last song left.
  SongFileVars.SongFileSettings.AudioDrumStyleName = "Swing";
  AnswerFile(seq);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, seq);
  EXPECT_EQ(SongFileVars.SongFileSettings.AudioDrumStyleName, "Bossa");
  EXPECT_TRUE(SongGenerationSettings.Switch(SongGen::SpecificVivobeats));
  EXPECT_EQ(TrackNames[5], name);
  EXPECT_EQ(TrackSamples(5), rendered) << "the drums track comes back sample for sample";

  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Swing");
  FromValue = ThruValue = 0;  // opening leaves From/Thru over 999 bars
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(6));
  EXPECT_NE(DrumStyle.DrumStyleName.find("Bossa_130_STYLE.wav"), std::string::npos) << DrumStyle.DrumStyleName;
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A song of the accompaniment program that carries an audio drum style
// record, opened with File > Open: its drums are generated with the carried
// style (its own push amount), not the current style option; once another
// song is open the option serves again.
TEST_F(AudioDrumsEndToEnd, AnAccompanimentSongCarryingADrumStyleGeneratesWithIt) {
  ASSERT_TRUE(StartUp());
  const std::string drums = GenOptText(TGeneratorOption::DrumsFolder);
  ASSERT_TRUE(ReadDrumStyleFile(drums + "Rock/Rock_100_STYLE.TXT"));
  TDrumStyle carried = DrumStyle;
  carried.DrumStyleName = "Rock\\Rock_100_STYLE.wav";
  carried.DrumFamilyName.clear();
  ASSERT_EQ(carried.PushAmount8, 60);
  carried.PushAmount8 = 90;

  gen::TKxmSong s;
  s.Title = "Carried Drums";
  s.Tempo = 100;
  s.StyleName = "BRISKSTD.STY";
  s.Resize(8);
  for (int b = 1; b <= 8; ++b) s.Chords[b][0] = 0x0101;
  s.PartMarker[1] = 1;
  s.ChorusFirst = 1;
  s.ChorusLast = 8;
  s.ChorusCount = 1;
  s.DrumSettings = EncodeDrumStyleRecord(carried);
  std::filesystem::create_directories(dir_);
  const std::string kxm = dir_ + "carried.KXM";
  std::string error;
  ASSERT_TRUE(gen::WriteKxmFile(kxm, s, error)) << error;

  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Swing");
  AnswerFile(kxm);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, kxm);
  ASSERT_TRUE(DrumStyleVars.SongCarriesDrumStyle);
  EXPECT_EQ(DrumStyleVars.SongDrumStyle.DrumStyleName, drums + "Rock/Rock_100_STYLE.wav");
  EXPECT_EQ(DrumStyleVars.SongDrumStyle.DrumFamilyName, "Rock");
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = true;
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack(10));
  EXPECT_EQ(DrumStyle.DrumStyleName, drums + "Rock/Rock_100_STYLE.wav");
  EXPECT_EQ(DrumStyle.PushAmount8, 90) << "the record's, not the description's";
  EXPECT_GT(Song.TrackVars->EventCount[10], 0);

  AnswerBox(QMessageBox::No);  // the generated drums are not saved
  Trigger("MenuNew");
  ASSERT_TRUE(LoadCurrentDrumStyle());
  EXPECT_NE(DrumStyle.DrumStyleName.find("Swing_120_STYLE.wav"), std::string::npos) << DrumStyle.DrumStyleName;
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The dialog's refusals, each keeping it open: a folder that does not end in
// Drums (which stays set all the same), more than 2,000 bars, and an output
// track that holds MIDI data. A Drums folder elsewhere and 2,000 bars onto an
// empty track are taken without a word.
TEST_F(AudioDrumsEndToEnd, TheDialogRefusesAFolderNotEndingInDrumsTooManyBarsAndAMidiTrack) {
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());  // MIDI drums on track 2
  const std::string drums = GenOptText(TGeneratorOption::DrumsFolder);
  const std::string generator = GenOptText(TGeneratorOption::GeneratorFolder);
  const std::string good = dir_ + "Music/Drums", bad = dir_ + "Drums/Other";
  std::filesystem::create_directories(good);
  std::filesystem::create_directories(bad);
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock");
  auto chooseFolder = [](const std::string& path) {
    return [path](QDialog* c) {
      auto* fd = qobject_cast<QFileDialog*>(c);
      if (!fd) return c->reject();
      fd->setDirectory(QString::fromStdString(path));
      fd->selectFile(QString::fromStdString(path));
      static_cast<QDialog*>(fd)->accept();
    };
  };
  auto pressOk = [](QDialog* c) { Press(c, QMessageBox::Ok); };

  std::string goodFolder, goodGenerator, badFolder;
  size_t boxesBefore = 0, boxesAfterGood = 0, boxesBeforeAccept = 0;
  std::vector<std::string> refusals;
  std::vector<bool> keptOpen;
  bool accepted = false, seen = false;
  std::string thruSelected;
  answers.push_back([&](QDialog* d) {
    auto* f = qobject_cast<TVivobeatsForm*>(d);
    if (!f) return d->reject();
    seen = true;
    boxesBefore = boxes.size();
    answers.push_front(chooseFolder(good));
    f->Button2->click();
    goodFolder = GenOptText(TGeneratorOption::DrumsFolder);
    goodGenerator = GenOptText(TGeneratorOption::GeneratorFolder);
    boxesAfterGood = boxes.size();
    answers.push_front(pressOk);
    answers.push_front(chooseFolder(bad));
    f->Button2->click();
    badFolder = GenOptText(TGeneratorOption::DrumsFolder);
    refusals.push_back(boxes.back());

    SetGenOptText(TGeneratorOption::DrumsFolder, drums);
    SetGenOptText(TGeneratorOption::GeneratorFolder, generator);
    SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock");  // a new folder cleared it
    f->RangeOfBarsRadio->click();
    f->MemoID205->setText("1");
    f->MemoID211->setText("2001");
    // Entering a bar number selects it.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(f->MemoID211, &in);
    for (int i = 0; i < 3; ++i) Pump();
    thruSelected = f->MemoID211->selectedText().toStdString();
    f->OutputTrackCombo->setCurrentIndex(4);  // track 5, empty
    answers.push_front(pressOk);
    f->Button1->click();
    refusals.push_back(boxes.back());
    keptOpen.push_back(f->isVisible());
    f->MemoID211->setText("2000");
    f->OutputTrackCombo->setCurrentIndex(1);  // track 2, the MIDI drums
    answers.push_front(pressOk);
    f->Button1->click();
    refusals.push_back(boxes.back());
    keptOpen.push_back(f->isVisible());
    f->OutputTrackCombo->setCurrentIndex(4);
    boxesBeforeAccept = boxes.size();
    accepted = f->CloseQueryOK() && boxes.size() == boxesBeforeAccept;
    f->CancelButton->click();
  });
  Trigger("MenuFillTrackWithVivobeats");
  ASSERT_TRUE(seen);
  EXPECT_EQ(goodFolder, good + "/");
  EXPECT_EQ(goodGenerator, dir_ + "Music/");
  EXPECT_EQ(boxesAfterGood, boxesBefore + 1) << "only the folder chooser";
  EXPECT_EQ(badFolder, bad + "/") << "a refused folder stays set";
  ASSERT_EQ(refusals.size(), 3u);
  EXPECT_NE(refusals[0].find("is not a valid Vivobeats folder path.  Path must end in"), std::string::npos) << refusals[0];
  EXPECT_NE(refusals[1].find("more than the maximum amount of Vivobeats bars which is 2000 bars"), std::string::npos)
      << refusals[1];
  EXPECT_NE(refusals[2].find("Target Track can't be a track that already contains MIDI data"), std::string::npos)
      << refusals[2];
  EXPECT_EQ(keptOpen, std::vector<bool>({true, true}));
  EXPECT_EQ(thruSelected, "2001");
  EXPECT_TRUE(accepted) << "2,000 bars onto an empty track";
  EXPECT_EQ(DrumRunVars.DrumRangeThru, 2000);
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0) << "Close generates nothing";
  DrumRunVars.DrumWholeSong = true;
  DrumRunVars.DrumRangeFrom = 1;
  DrumRunVars.DrumRangeThru = 100;
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// OK with no drums folder set asks for one (after a word of introduction);
// the folder chosen is written to the configuration at once, so it outlives
// this run even when the dialog then stays open for want of a style.
TEST_F(AudioDrumsEndToEnd, AFolderChosenOnOkIsWrittenToTheConfigurationAtOnce) {
  ASSERT_TRUE(StartUp());
  const std::string drums = dir_ + "Music/Drums";
  std::filesystem::create_directories(drums);
  const std::string config = SettingsFolder + GetConfigFileName();
  std::filesystem::remove(config);
  bool seen = false, keptOpen = false;
  std::vector<std::string> shown;
  answers.push_back([&](QDialog* d) {
    auto* f = qobject_cast<TVivobeatsForm*>(d);
    if (!f) return d->reject();
    seen = true;
    SetGenOptText(TGeneratorOption::DrumsFolder, "");
    SetGenOptText(TGeneratorOption::GeneratorFolder, "");
    SetGenOptText(TGeneratorOption::VivobeatsStyle, "");
    const size_t before = boxes.size();
    answers.push_front([](QDialog* c) { c->reject(); });  // the style chooser: nothing chosen
    answers.push_front([](QDialog* c) { Press(c, QMessageBox::Ok); });  // "You need to select a style..."
    answers.push_front([drums](QDialog* c) {
      auto* fd = qobject_cast<QFileDialog*>(c);
      if (!fd) return c->reject();
      fd->setDirectory(QString::fromStdString(drums));
      fd->selectFile(QString::fromStdString(drums));
      static_cast<QDialog*>(fd)->accept();
    });
    answers.push_front([](QDialog* c) { Press(c, QMessageBox::Ok); });  // the introduction
    f->Button1->click();
    shown.assign(boxes.begin() + long(before), boxes.end());
    keptOpen = f->isVisible();
    f->CancelButton->click();
  });
  Trigger("MenuFillTrackWithVivobeats");
  ASSERT_TRUE(seen);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_NE(shown[0].find(PS(2630)), std::string::npos) << shown[0];
  EXPECT_NE(shown[2].find(PS(2637)), std::string::npos) << shown[2];
  EXPECT_TRUE(keptOpen) << "no style: the dialog stays";
  EXPECT_EQ(GenOptText(TGeneratorOption::DrumsFolder), drums + "/");
  ASSERT_TRUE(std::filesystem::exists(config)) << "the configuration was written";
  SetGenOptText(TGeneratorOption::DrumsFolder, "");
  SetGenOptText(TGeneratorOption::GeneratorFolder, "");
  ASSERT_TRUE(ReadConfigFile());
  EXPECT_EQ(GenOptText(TGeneratorOption::DrumsFolder), drums + "/");
  EXPECT_EQ(GenOptText(TGeneratorOption::GeneratorFolder), dir_ + "Music/");
  std::filesystem::remove(config);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A Vivobeats favourite from the Generate menu: the current track gets the
// drums of that one style over the whole song, the MIDI drums stay, the
// track remembers the style and the favourite moves to the front.
TEST_F(AudioDrumsEndToEnd, AVivobeatsFavouriteGeneratesWithItsStyle) {
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());  // the current track is 5
  GiveTrackAccompPart(2, 2);
  SongGenerationSettings.SetChorusEndBar(8);
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = true;
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Swing");
  PushFavouriteText(TFavouriteList::Vivobeats, "Bossa");
  PushFavouriteText(TFavouriteList::Vivobeats, "Swing");
  QMenu* menu = form->GenerateMenu;
  ASSERT_NE(menu, nullptr);
  menu->popup(QPoint(10, 10));
  Pump();
  menu->close();
  Pump();
  QAction* bossa = form->findChild<QAction*>("VBFF2");
  ASSERT_NE(bossa, nullptr);
  ASSERT_EQ(bossa->text().toStdString(), "Bossa");
  bossa->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_GT(Song.TrackVars->EventCount[5], 0) << "no drums were rendered";
  EXPECT_NE(DrumStyle.DrumStyleName.find("Bossa_130_STYLE.wav"), std::string::npos) << DrumStyle.DrumStyleName;
  EXPECT_NE(TrackNames[5].find("Vivobeats"), std::string::npos) << TrackNames[5];
  EXPECT_NEAR(double(TrackSamples(5).size()) / kRate, 8 * 4 * kBeat, 0.1) << "the whole song, eight bars";
  EXPECT_EQ(GenOptText(TGeneratorOption::VivobeatsStyle), "Bossa");
  EXPECT_EQ(FavouriteText(TFavouriteList::Vivobeats, 1), "Bossa");
  EXPECT_EQ(FavouriteText(TFavouriteList::Vivobeats, 2), "Swing");
  EXPECT_EQ(TrackGenSettings(5).Kind, kGenVivobeats);
  EXPECT_EQ(TrackGenSettings(5).Name, "Bossa");
  EXPECT_EQ(Song.TrackVars->EventCount[2], 24 * 4) << "one chosen style leaves the MIDI drums alone";
  // On an empty track too the command's own undo level holds the drums.
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->UpdateUndoMenus();
  Pump();
  EXPECT_NE(form->MenuUndo->text().toStdString().find(PS(3359)), std::string::npos) << form->MenuUndo->text().toStdString();
  form->MenuUndo->trigger();
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0) << "Undo takes the drums back";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The Vivobeats commands follow the song's lead-in: on a song without
// lead-in bars a favourite starts its drums on bar 1 although the drum
// dialog's lead-in box was ticked, and the box is ticked again afterwards.
// Regenerate Track renders the style the track remembers, not the options'
// drum style; Regenerate All does so under its own single undo level.
TEST_F(AudioDrumsEndToEnd, VivobeatsFollowTheLeadInAndRegenerateWithTheTracksStyle) {
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());  // the current track is 5, no lead-in bars
  SongGenerationSettings.SetChorusEndBar(8);
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = true;
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, true);
  PushFavouriteText(TFavouriteList::Vivobeats, "Bossa");
  PushFavouriteText(TFavouriteList::Vivobeats, "Swing");
  QMenu* menu = form->GenerateMenu;
  ASSERT_NE(menu, nullptr);
  menu->popup(QPoint(10, 10));
  Pump();
  menu->close();
  Pump();
  QAction* bossa = form->findChild<QAction*>("VBFF2");
  ASSERT_NE(bossa, nullptr);
  bossa->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_GT(Song.TrackVars->EventCount[5], 0) << "no drums were rendered";
  EXPECT_EQ(DrumPlanVars.DrumBarCount, 8) << "drum bar 1 is song bar 1";
  EXPECT_NEAR(double(TrackSamples(5).size()) / kRate, 8 * 4 * kBeat, 0.1);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::DrumLeadInBars));
  EXPECT_EQ(DrumPlanVars.LeadInBarOffset, 2);
  ASSERT_EQ(TrackGenSettings(5).Name, "Bossa");

  struct TCase {
    const char* item;
    bool all;
  };
  for (const TCase& c : {TCase{"MenuRegenerateTrack1", false}, TCase{"MenuRegenerateAll1", true}}) {
    SCOPED_TRACE(c.item);
    SetGenOptText(TGeneratorOption::VivobeatsStyle, "Swing");
    DrumStyle.DrumStyleName.clear();
    Song.TrackVars->CurrentTrack = 5;
    const uint8_t levels = UndoVars.UndoHistory->Head;
    Trigger(c.item);
    EXPECT_NE(DrumStyle.DrumStyleName.find("Bossa_130_STYLE.wav"), std::string::npos) << DrumStyle.DrumStyleName;
    EXPECT_EQ(GenOptText(TGeneratorOption::VivobeatsStyle), "Bossa");
    EXPECT_EQ(DrumPlanVars.DrumBarCount, 8);
    EXPECT_NEAR(double(TrackSamples(5).size()) / kRate, 8 * 4 * kBeat, 0.1);
    EXPECT_EQ(TrackGenSettings(5).Kind, kGenVivobeats);
    EXPECT_EQ(FavouriteText(TFavouriteList::Vivobeats, 1), "Bossa");
    if (c.all) EXPECT_EQ(UndoVars.UndoHistory->Head, levels + 1) << "one undo level for the whole run";
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The Tracks window's "Select and Generate Vivobeats...": a MIDI track with
// notes is refused; on an empty track the style picked in the chooser is
// generated over the whole song, remembered by the track and put first among
// the favourites, whose submenu then names it.
TEST_F(AudioDrumsEndToEnd, TracksMenuVivobeatsRunTheChooserAndNameTheFavourites) {
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());
  GiveTrackAccompPart(2, 2);
  SongGenerationSettings.SetChorusEndBar(8);
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = true;
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Swing");
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance ? TArrangerWindow::Instance->InstImageFrame : nullptr;
  ASSERT_NE(frame, nullptr);
  auto openFor = [frame](int track) {
    frame->InstImagePopupMenu->setProperty("tag", track);
    frame->InstImagePopupMenuPopup();
  };
  QAction* select = frame->InstImagePopupMenu->findChild<QAction*>("SelectandGenerateVivobeats1");
  ASSERT_NE(select, nullptr);

  answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });
  openFor(3);
  Song.TrackVars->TrackType[3] = 1;
  InsertEvent(3, 0x90, 60, 100, 0, 120, false);
  select->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(PS(3388)), std::string::npos) << boxes[0];
  EXPECT_EQ(Song.TrackVars->EventCount[3], 1);

  std::filesystem::create_directories(GeneratorExchangeFolder());
  WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Bossa\n");
  openFor(5);
  select->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_GT(Song.TrackVars->EventCount[5], 0) << "no drums were rendered";
  EXPECT_NE(DrumStyle.DrumStyleName.find("Bossa_130_STYLE.wav"), std::string::npos) << DrumStyle.DrumStyleName;
  EXPECT_EQ(GenOptText(TGeneratorOption::VivobeatsStyle), "Bossa");
  EXPECT_EQ(FavouriteText(TFavouriteList::Vivobeats, 1), "Bossa");
  EXPECT_EQ(TrackGenSettings(5).Kind, kGenVivobeats);
  EXPECT_EQ(TrackGenSettings(5).Name, "Bossa");
  EXPECT_EQ(Song.TrackVars->EventCount[2], 24 * 4) << "one chosen style leaves the MIDI drums alone";

  QMenu* favourites = frame->InstImagePopupMenu->findChild<QMenu*>("GenerateFavoriteVivobeats");
  ASSERT_NE(favourites, nullptr);
  QMetaObject::invokeMethod(favourites, "aboutToShow");
  QAction* first = favourites->findChild<QAction*>("VBF1");
  QAction* second = favourites->findChild<QAction*>("VBF2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->text().toStdString(), "Bossa");
  EXPECT_EQ(second->text().toStdString(), PS(1007));
  EXPECT_EQ(boxes.size(), 1u);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The main window's Generate > "Select and Generate Vivobeats..." is the
// Tracks window's command on the current track: the style chooser, not the
// audio drum dialog. A track holding other audio than earlier Vivobeats moves
// down a place for the drums, and one Undo brings the song back whole.
TEST_F(AudioDrumsEndToEnd, MainMenuVivobeatsRunTheChooserAndUndoTakesBackTheMovedTrack) {
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());
  SongGenerationSettings.SetChorusEndBar(8);
  FromValue = ThruValue = 0;
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  // Track 5: a second of a mono recording named "Vocals".
  std::vector<int16_t> vocal(kRate);
  for (size_t i = 0; i < vocal.size(); ++i) vocal[i] = int16_t(3000 * std::sin(double(i) * 0.05));
  const std::string wav = dir_ + "vocal.wav";
  WriteWav16(wav, vocal, 1, kRate);
  Song.TrackVars->TrackType[5] = 2;
  TWaveEvent* w = NewWaveEvent();
  w->TempFileName = wav;
  w->FileDataOffset = 44;
  w->WaveDataSize = int32_t(vocal.size() * 2);
  w->FileSize = w->WaveDataSize + 44;
  ASSERT_TRUE(SetEventPayload(InsertEvent(5, kAudioEventType, 0, 0, 0, 0, false), w));
  TrackNames[5] = "Vocals";
  UpdateSongEnd();
  Song.TrackVars->CurrentTrack = 5;

  std::filesystem::create_directories(GeneratorExchangeFolder());
  WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Bossa\n");
  Trigger("SelectandGenerateVivobeats11");
  ASSERT_GT(Song.TrackVars->EventCount[5], 0) << "no drums were rendered";
  EXPECT_EQ(GenOptText(TGeneratorOption::VivobeatsStyle), "Bossa");
  EXPECT_EQ(FavouriteText(TFavouriteList::Vivobeats, 1), "Bossa");
  EXPECT_EQ(TrackGenSettings(5).Kind, kGenVivobeats);
  EXPECT_EQ(TrackNames[6], "Vocals") << "the recording moved down a place";
  EXPECT_EQ(TrackSamples(6), vocal);

  Trigger("MenuUndo");
  EXPECT_EQ(TrackNames[5], "Vocals");
  EXPECT_EQ(Song.TrackVars->TrackType[5], 2);
  EXPECT_EQ(TrackSamples(5), vocal) << "Undo did not bring the recording back to its track";
  EXPECT_EQ(Song.TrackVars->EventCount[6], 0) << "Undo left the moved copy";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Options > Preferences holds the song generation preferences' audio drum
// items: the drums type follows its check, and "Vivobeats..." opens the
// audio drum dialog.
TEST_F(AudioDrumsEndToEnd, PreferencesReachTheDrumsTypeAndTheAudioDrumDialog) {
  ASSERT_TRUE(StartUp());
  QAction* popup = form->findChild<QAction*>("PrefsPopup");
  ASSERT_TRUE(popup && popup->menu());
  QMenu* prefs = popup->menu();
  auto open = [&] {
    prefs->popup(QPoint(10, 10));
    Pump();
    prefs->close();
    Pump();
  };
  QAction* type = form->findChild<QAction*>("VivobeatsDrumsType1");
  QAction* dialog = form->findChild<QAction*>("VivobeatsPreferences1");
  ASSERT_NE(type, nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(prefs->actions().contains(type));
  EXPECT_TRUE(prefs->actions().contains(dialog));
  SetGenOptNumber(TGeneratorOption::AllowVivobeats, 0);
  open();
  EXPECT_FALSE(type->isChecked()) << "MIDI drums";
  type->trigger();
  EXPECT_EQ(GenOptNumber(TGeneratorOption::AllowVivobeats), 1);
  open();
  EXPECT_TRUE(type->isChecked()) << "audio drums";
  type->trigger();
  EXPECT_EQ(GenOptNumber(TGeneratorOption::AllowVivobeats), 0);

  std::string shown;
  answers.push_back([&](QDialog* d) {
    shown = d->metaObject()->className();
    d->reject();
  });
  dialog->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(shown, "vx::TVivobeatsForm");
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A real song (the brass quintet the notation program exported as MIDI, its
// chords read from the notes on opening): the audio drum dialog moves the
// chord sheet under itself while it is open and puts it back on Close; the
// screen is pictured with the dialog and with the style chooser over it.
TEST_F(AudioDrumsEndToEnd, OnARealSongTheChordSheetSitsUnderTheDialog) {
  keepAutoInterpretSetting = true;
  ASSERT_TRUE(StartUp());
  AnswerFile(VX_FIXTURES_DIR "/chords/brassed_up.mid");
  Trigger("MenuOpen");
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->EndTick > 0; }, 10000));
  ASSERT_GE(LastChordSlot, 40) << "chords read from the notes";
  Trigger("ChordsWindow1");
  ASSERT_NE(TChordsView::Instance, nullptr);
  QWidget* sheet = TChordsView::Instance;
  while (sheet && !qobject_cast<QMdiSubWindow*>(sheet)) sheet = sheet->parentWidget();
  ASSERT_NE(sheet, nullptr) << "the chord sheet is a window of the main window";
  sheet->showNormal();  // a minimised sheet is shown by the dialog and left where it put it
  for (int i = 0; i < 5; ++i) Pump();
  const QPoint before = sheet->pos();
  auto grabScreen = [](const char* name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage image = screen ? screen->grabWindow(0).toImage() : QImage();
    if (!image.isNull()) SaveScreenshotImage(image, name);
  };
  int dialogBottom = -1, sheetTop = -1;
  bool sheetShown = false, chooserSeen = false;
  answers.push_back([&](QDialog* d) {
    auto* f = qobject_cast<TVivobeatsForm*>(d);
    if (!f) return d->reject();
    for (int i = 0; i < 10; ++i) Pump();
    dialogBottom = f->frameGeometry().bottom();
    sheetTop = sheet->mapToGlobal(QPoint(0, 0)).y();
    sheetShown = sheet->isVisible() && !sheet->isMinimized();
    grabScreen("audio_drum_dialog_real_song_screen");
    SaveScreenshot(f, "audio_drum_dialog_real_song");
    answers.push_front([&](QDialog* c) {
      auto* ch = qobject_cast<TDrumStyleChooser*>(c);
      if (!ch) return c->reject();
      chooserSeen = true;
      ch->Edit1->setText("rock");
      for (int i = 0; i < 5; ++i) Pump();
      grabScreen("audio_drum_style_chooser_real_song_screen");
      SaveScreenshot(ch, "audio_drum_style_chooser_real_song");
      ch->Cancel->click();
    });
    f->Button3->click();
    f->CancelButton->click();
  });
  Trigger("MenuFillTrackWithVivobeats");
  EXPECT_TRUE(chooserSeen);
  EXPECT_TRUE(sheetShown);
  EXPECT_GE(sheetTop, dialogBottom - 40) << "the chord sheet sits under the dialog";
  EXPECT_EQ(sheet->pos(), before) << "Close puts the chord sheet back";
  for (const std::string& box : unexpected)
    if (box.rfind("Some MIDI Tracks are not assigned", 0) != 0) ADD_FAILURE() << "unexpected box: " << box;
}

}  // namespace
// A range run with the ending on asks whether to keep the ending only when
// the target track's own audio goes on past the range; another audio track
// that runs longer does not count.
TEST_F(AudioDrumsEndToEnd, TheEndingQuestionLooksAtTheTargetTracksOwnAudio) {
  ASSERT_TRUE(StartUp());
  ASSERT_NO_FATAL_FAILURE(MakeSong());
  auto region = [&](int track, int seconds) {
    const std::string path = dir_ + "t" + std::to_string(track) + ".wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -b 16 -c 1 '" + path + "' trim 0 " + std::to_string(seconds)).c_str()), 0);
    TWaveEvent* w = NewWaveEvent();
    GetWaveFileInfo(path, *w, false);
    ASSERT_GT(w->WaveDataSize, 0);
    EvPntr e = InsertEvent(track, kAudioEventType, 0, 0, 0, 0, false);
    ASSERT_TRUE(SetEventPayload(e, w));
    Song.TrackVars->TrackType[track] = 2;
    TrackNames[track] = "Vivobeats";
  };
  // 2.4 s a bar: track 5 ends in bar 3, track 6 in bar 17.
  ASSERT_NO_FATAL_FAILURE(region(5, 5));
  ASSERT_NO_FATAL_FAILURE(region(6, 40));
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock");
  std::vector<std::string> asked;
  std::vector<bool> endingKept;
  bool seen = false;
  answers.push_back([&](QDialog* d) {
    auto* f = qobject_cast<TVivobeatsForm*>(d);
    if (!f) return d->reject();
    seen = true;
    f->RangeOfBarsRadio->click();
    f->MemoID205->setText("5");
    f->MemoID211->setText("8");
    for (int track : {5, 6}) {
      f->EndingCheckbox->setChecked(true);
      f->OutputTrackCombo->setCurrentIndex(track - 1);
      const size_t before = boxes.size();
      if (track == 6) answers.push_front([](QDialog* c) { Press(c, QMessageBox::No); });
      EXPECT_TRUE(f->CloseQueryOK()) << track;
      asked.push_back(boxes.size() > before ? boxes.back() : std::string());
      endingKept.push_back(MainOptions.GetBool(MainOpt::DrumEnding));
    }
    f->CancelButton->click();
  });
  Trigger("MenuFillTrackWithVivobeats");
  ASSERT_TRUE(seen);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "") << "track 5's audio ends before the range does";
  EXPECT_NE(asked[1].find("You appear to be regenerating a section of a drum track."), std::string::npos) << asked[1];
  EXPECT_EQ(endingKept, std::vector<bool>({true, false}));
  DrumRunVars.DrumWholeSong = true;
  DrumRunVars.DrumRangeFrom = 1;
  DrumRunVars.DrumRangeThru = 100;
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace vx::test
