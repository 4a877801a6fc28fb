// A generated audio part through the program's own start-up, offscreen on
// the null audio device: a wave-instruction file that places a phrase
// recorded at 120 BPM twice (bars 1-8 and 9-16) is rendered through the
// start-up's render slot into a song at 100 BPM that slows to 80 at bar 9.
// The track's audio has the phrase's beats on the song's beats on both sides
// of the change, the device plays them there, and Undo takes the part away.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_options.h"
#include "audio/base/audio_time.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "audio/beatmap/wave_instructions.h"
#include "audiowork/editing/insert_wave.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "core/flash_messages.h"
#include "core/song_texts.h"
#include "core/message_catalogue.h"
#include "core/ui/progress_forms.h"
#include "editing/import/generated_audio_track.h"
#include "editing/undo_history.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "mainwindow/ui/main_form.h"
#include "platform/devices/audio.h"
#include "settings/program_start.h"
#include "song/wave_event.h"
#include "tests/audio/beatmap/beatmap_test_files.h"
#include "tests/mainwindow/ui/kxm_builder.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "transport/position_displays.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx::test {
namespace {

constexpr int kRate = 44100;

// First frames where the level rises past a third of the peak after at
// least 0.2 s below it: the beats of a click track.
std::vector<double> OnsetSeconds(const std::vector<int16_t>& s, int stride, int channel) {
  std::vector<double> out;
  int peak = 0;
  for (size_t f = 0; f * size_t(stride) + size_t(channel) < s.size(); ++f)
    peak = std::max(peak, std::abs(int(s[f * size_t(stride) + size_t(channel)])));
  if (peak < 300) return out;
  int64_t quietSince = -kRate;
  for (size_t f = 0; f * size_t(stride) + size_t(channel) < s.size(); ++f) {
    const int v = std::abs(int(s[f * size_t(stride) + size_t(channel)]));
    if (v > peak / 3) {
      if (int64_t(f) - quietSince > kRate / 5) out.push_back(double(f) / kRate);
      quietSince = int64_t(f);
    }
  }
  return out;
}

// The song's beat times in seconds: 100 BPM for bars 1-8, then 80 BPM.
double BeatSecond(int beat) { return beat < 32 ? beat * 0.6 : 19.2 + (beat - 32) * 0.75; }

// Each onset lies on a beat; returns the largest distance in seconds and the
// beats met.
double WorstDistance(const std::vector<double>& onsets, double offsetSeconds, std::vector<int>& beats) {
  double worst = 0;
  for (double t : onsets) {
    int best = 0;
    for (int b = 1; b < 80; ++b)
      if (std::fabs(BeatSecond(b) - offsetSeconds - t) < std::fabs(BeatSecond(best) - offsetSeconds - t)) best = b;
    worst = std::max(worst, std::fabs(BeatSecond(best) - offsetSeconds - t));
    beats.push_back(best);
  }
  return worst;
}

std::vector<int16_t> RegionSamples(int slot) {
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

class GeneratedAudioEndToEnd : public ProgramTest {
 protected:
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 20; ++i) Pump();
    unsetenv("VXW_AUDIO_WAV");
    ProgramTest::TearDown();
  }

  // The phrase: a 5 ms click on every beat at 120 BPM, 8 bars, with the
  // sidecar a riff library keeps beside it.
  std::string MakePhrase() {
    const std::string wav = dir_ + "phrase120.wav";
    std::vector<int16_t> s(size_t(16 * kRate), 0);
    for (int beat = 0; beat < 32; ++beat)
      for (int i = 0; i < 220; ++i) s[size_t(beat * kRate / 2 + i)] = int16_t(20000 * std::sin(2 * M_PI * 1000 * i / kRate));
    WriteWav16(wav, s, 1, kRate);
    TBeatMapStretch library;
    EXPECT_TRUE(library.ReadAndParseInWAVFile(wav, 0, 120, 120, 0, 480, 0, true));
    return wav;
  }

  std::string MakeInstructions(const std::string& phrase, bool stereo = true) {
    TWAVInstructions w;
    w.SetRiffHead(2);
    w.SetDestinationWAVFileTempo(0);  // the song's slowest tempo
    w.SetVivopartsType(1);
    w.SetDestinationIsStereo(stereo);
    for (int i = 0; i < 2; ++i) {
      TRiffInstruction r;
      r.FileName = phrase;
      r.SrcTempo = 120;
      r.StartTick = 0;
      r.EndTick = 8 * 4800;
      r.DestTick = i * 8 * 4800;
      w.SetRiff(i, r);
    }
    const std::string file = dir_ + "VivoHNDrums_WI.BIN";
    EXPECT_TRUE(WriteWaveInstructionsFile(file, w));
    return file;
  }

  std::string dir_ = MakeTempDir("genaudio_e2e") + "/";
};

TEST_F(GeneratedAudioEndToEnd, APhraseAt120PlaysOnTheSongsBeatsAcrossATempoChangeAndUndoRemovesIt) {
  const std::string played = dir_ + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(kRate, 16);
  TempoHead->Tempo = 100.0;
  Song.TempoVars->BPM = 100.0;
  const int32_t ppq = Song.TempoVars->PPQ;
  ASSERT_TRUE(InsertTempo(8 * 4 * ppq, false, 80.0));
  const std::string file = MakeInstructions(MakePhrase());
  const int track = 5;
  ASSERT_EQ(Song.TrackVars->EventCount[track], 0);

  ASSERT_TRUE(GeneratedAudioHooks.RenderGeneratedAudioPart) << "start-up fills the render slot";
  ASSERT_TRUE(GeneratedAudioHooks.RenderGeneratedAudioPart(file, track, TAudioPartWindow()));
  EXPECT_EQ(Song.TrackVars->TrackType[track], 3);
  EXPECT_EQ(Song.TrackVars->TrackType[track + 48], 3);

  // The track's audio: 64 beats, each on the song's beat within 10 ms.
  for (int slot : {track, track + 48}) {
    const std::vector<int16_t> audio = RegionSamples(slot);
    ASSERT_GT(audio.size(), size_t(30 * kRate)) << slot;
    const std::vector<double> onsets = OnsetSeconds(audio, 1, 0);
    std::vector<int> beats;
    const double worst = WorstDistance(onsets, 0, beats);
    EXPECT_LT(worst, 0.010) << "slot " << slot;
    ASSERT_EQ(onsets.size(), 64u) << "slot " << slot;
    for (int b = 0; b < 64; ++b) EXPECT_EQ(beats[size_t(b)], b) << "slot " << slot;
  }

  // Played from bar 7 on the null device: the beats come at the song's times
  // on both sides of the change at bar 9.
  Song.TimeVars->CurrentTick = 6 * 4 * ppq;
  form->PlayButtonClick();
  const double startSecond = BeatSecond(24);
  WaitFor([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + 8u * kRate * 4; },
          40000);
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();
  const std::vector<int16_t> heard = PlayedSamples(played);
  ASSERT_GT(heard.size(), size_t(7 * kRate * 2));
  for (int c = 0; c < 2; ++c) {
    const std::vector<double> onsets = OnsetSeconds(heard, 2, c);
    std::vector<int> beats;
    const double worst = WorstDistance(onsets, startSecond, beats);
    EXPECT_LT(worst, 0.010) << "channel " << c;
    ASSERT_GE(onsets.size(), 10u) << "channel " << c;
    EXPECT_EQ(beats.front(), 24) << "channel " << c;
    EXPECT_GT(beats.back(), 33) << "channel " << c << ": the beats after the change were heard";
  }

  // Undo takes the part back.
  QAction* undo = form->findChild<QAction*>("MenuUndo");
  ASSERT_NE(undo, nullptr);
  ASSERT_TRUE(undo->isEnabled());
  undo->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->EventCount[track], 0);
  EXPECT_EQ(Song.TrackVars->EventCount[track + 48], 0);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// A generation's audio part renders with the main window's title telling
// which of the parts it is (the second of three) and the Vivolead it comes
// from; its share of the whole lies between a third and two thirds.
TEST_F(GeneratedAudioEndToEnd, AGenerationsAudioPartShowsItsPlaceAmongThePartsInTheTitle) {
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(kRate, 16);
  const std::string file = MakeInstructions(MakePhrase());
  static std::vector<std::string> titles;
  titles.clear();
  TSongNoticeSubscription displays([](const TSongNotice& n) {
    if (n.Kind == kNoticeDisplaysChanged && (n.A & kShowTitle) != 0 && PositionDisplays.Title.rfind(PS(3361), 0) == 0)
      titles.push_back(PositionDisplays.Title);
  });
  TAudioPartWindow window;
  window.OwnUndoLevel = false;
  window.FileNumber = 2;
  window.FileCount = 3;
  window.VivoleadNumber = 361;
  window.VivoleadName = "Acoustic Strum";
  ASSERT_TRUE(GeneratedAudioHooks.RenderGeneratedAudioPart(file, 5, window));
  ASSERT_FALSE(titles.empty());
  for (const std::string& t : titles) {
    EXPECT_NE(t.find(", " + PS(3363) + " 2/3 "), std::string::npos) << t;
    EXPECT_NE(t.find("(361:Acoustic Strum)"), std::string::npos) << t;
    const int overall = std::atoi(t.c_str() + PS(3361).size());
    EXPECT_GE(overall, 50) << t;
    EXPECT_LE(overall, 67) << t;
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// An accompaniment song that carries audio parts, opened with File > Open.
// Its guitar part's riff was recorded on the writing machine under
// "C:\HN\Vivoparts\...": it is found in the user's Vivoparts folder and
// rendered onto an "HN Vivofrets" audio track right after the song's MIDI
// parts, its beats on the song's beats. The bass part's record names a file
// that leads out of the folders: that part is left out, and a message names
// the song file.
TEST_F(GeneratedAudioEndToEnd, AnAccompanimentSongsAudioPartsOpenWithIt) {
  ASSERT_TRUE(StartUp());
  const std::string drums = dir_ + "Drums/", parts = dir_ + "Vivoparts/";
  std::filesystem::create_directories(drums);
  std::filesystem::create_directories(parts + "Test Strum");
  const std::string phrase = MakePhrase();
  for (const auto& f : std::filesystem::directory_iterator(dir_))
    if (f.path().filename().string().rfind("phrase120", 0) == 0)
      std::filesystem::copy_file(f.path(), parts + "Test Strum/" + f.path().filename().string());
  WriteFileBytes(dir_ + "secret.wav", ReadFileBytes(phrase));
  SetGenOptText(TGeneratorOption::DrumsFolder, drums);
  SetGenOptText(TGeneratorOption::VivopartsFolder, parts);
  // Four bars of the phrase after the generator's two lead-in bars.
  auto record = [](const std::string& riffFile) {
    TWAVInstructions w;
    w.SetRiffHead(1);
    w.SetVivopartsType(1);
    w.SetDestinationIsStereo(true);
    TRiffInstruction r;
    r.FileName = riffFile;
    r.SrcTempo = 120;
    r.EndTick = 4 * 4800;
    r.DestTick = 2 * 4800;
    w.SetRiff(0, r);
    return ZeroRunPack(w.Bytes.data(), w.Bytes.size());
  };
  TKxmBuilder b("Strum Song");
  b.Chunk(kxm::kChunkWaveInstructions, 3, record("C:\\HN\\Vivoparts\\Test Strum\\phrase120.wav"));
  b.Chunk(kxm::kChunkWaveInstructions, 0, record("C:\\HN\\Vivoparts\\..\\..\\secret.wav"));
  const std::vector<uint8_t> bytes = b.Finish();
  const std::string song = dir_ + "strum.KXM";
  WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));
  FlashMessageLog.clear();

  AnswerFile(song);
  QAction* open = form->findChild<QAction*>("MenuOpen");
  ASSERT_NE(open, nullptr);
  open->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(std::filesystem::equivalent(CurrentSongFile, song));
  EXPECT_EQ(SongTitle, "Strum Song");
  ASSERT_EQ(TrackNames[8], "HN Audio");
  const int track = 9;
  EXPECT_EQ(TrackNames[track], "HN Vivofrets") << "right after the song's parts";
  EXPECT_EQ(GetAudioTrackOfAccompPart(4), track);
  EXPECT_EQ(Song.TrackVars->TrackType[track], 3);
  const std::vector<int16_t> audio = RegionSamples(track);
  ASSERT_GT(audio.size(), size_t(7 * kRate));
  const std::vector<double> onsets = OnsetSeconds(audio, 1, 0);
  ASSERT_EQ(onsets.size(), 16u) << "four bars of beats";
  for (int beat = 0; beat < 16; ++beat) EXPECT_NEAR(onsets[size_t(beat)], 0.5 * beat, 0.010) << beat;

  if (TArrangerWindow* tracks = TArrangerWindow::Instance) {
    tracks->NewTopTrack(5);
    for (int i = 0; i < 5; ++i) Pump();
    SaveScreenshot(tracks, "tracks_accompaniment_song_audio_part");
  }
  EXPECT_LT(GetAudioTrackOfAccompPart(1), 1) << "the bass's riff lies outside the folders";
  for (int t = 10; t <= 48; ++t) EXPECT_EQ(Song.TrackVars->EventCount[t], 0) << t;
  bool named = false;
  for (const std::string& line : FlashMessageLog)
    named = named || (line.find("strum.KXM") != std::string::npos && line.find("secret.wav") != std::string::npos);
  EXPECT_TRUE(named) << "a message names the song file and the riff";
  EXPECT_FALSE(Song.SongModified);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
  SetGenOptText(TGeneratorOption::DrumsFolder, "");
  SetGenOptText(TGeneratorOption::VivopartsFolder, "");
}

// A 24-bit song at 48 kHz: the part's files are 24-bit at the song's rate
// and the beats still land on the song's beats.
TEST_F(GeneratedAudioEndToEnd, A24BitSongAt48kHzGetsFilesInItsFormat) {
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(48000, 24);
  TempoHead->Tempo = 100.0;
  Song.TempoVars->BPM = 100.0;
  ASSERT_TRUE(InsertTempo(8 * 4 * Song.TempoVars->PPQ, false, 80.0));
  ASSERT_TRUE(GeneratedAudioHooks.RenderGeneratedAudioPart(MakeInstructions(MakePhrase()), 2, TAudioPartWindow()));
  const EvPntr e = Song.TrackEventHeads[2];
  ASSERT_NE(e, nullptr);
  const TWaveEvent* w = GetWaveEvent(e);
  std::ifstream f(w->TempFileName, std::ios::binary);
  std::string header(44, '\0');
  f.read(header.data(), 44);
  const auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(header[at + size_t(i)])) << (8 * i);
    return v;
  };
  EXPECT_EQ(le(24, 4), 48000u);
  EXPECT_EQ(le(34, 2), 24u);
  // The top two bytes of each 24-bit sample, as 16-bit samples at 48 kHz.
  std::vector<int16_t> s(size_t(w->WaveDataSize) / 3);
  f.seekg(w->FileDataOffset);
  std::string bytes(size_t(w->WaveDataSize), '\0');
  f.read(bytes.data(), std::streamsize(bytes.size()));
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(bytes[i * 3], 0) << "widened with a zero low byte";
    if (bytes[i * 3] != 0) break;
    s[i] = int16_t(uint16_t(uint8_t(bytes[i * 3 + 1])) | uint16_t(uint8_t(bytes[i * 3 + 2])) << 8);
  }
  std::vector<double> onsets = OnsetSeconds(s, 1, 0);
  for (double& t : onsets) t = t * kRate / 48000;
  std::vector<int> beats;
  EXPECT_LT(WorstDistance(onsets, 0, beats), 0.010);
  EXPECT_EQ(onsets.size(), 64u);
}

// The interactive render of the second of three sections: its progress
// window names the section, the track is named after the style, and one
// undo level "Generate Vivobeats" takes it back.
TEST_F(GeneratedAudioEndToEnd, AnInteractiveRenderShowsItsSectionAndMakesOneUndoLevel) {
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(kRate, 16);
  TempoHead->Tempo = 120.0;
  Song.TempoVars->BPM = 120.0;
  TWAVInstructions w;
  std::string err;
  ASSERT_TRUE(ReadWaveInstructionsFile(MakeInstructions(MakePhrase()), w, err)) << err;
  TBeatMapStretch b;
  b.UseElastiqueStretch = true;
  b.SlowestSongTempo = 120;
  ASSERT_EQ(b.WAVInstructionsToWAVFile(w, -1, true), 0u);
  GenAudio.GeneratedStretcher = &b;
  TGeneratedRenderInfo info;
  info.Section = 2;
  info.Sections = 3;
  info.StyleName = "Shuffle";
  info.FirstBarTick = 0;
  info.LastBarEndTick = 4 * 4 * Song.TempoVars->PPQ - 1;
  info.LastMeasure = 4;
  const bool ok = RenderGeneratedAudioTrack(true, "", 7, true, false, false, info);
  GenAudio.GeneratedStretcher = nullptr;
  ASSERT_TRUE(ok);
  EXPECT_EQ(TrackNames[7], "Vivobeats-Shuffle");
  EXPECT_EQ(Song.TrackVars->TrackType[7], 3);
  EXPECT_GT(Song.TrackVars->EventCount[7], 0);
  std::string caption;
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QLabel* l : top->findChildren<QLabel*>())
      if (l->text().startsWith("Rendering the Vivobeats")) caption = l->text().toStdString();
  if (auto* f = form->findChild<TProgressForm*>())
    caption = f->ProgressFileLabel->text().toStdString();
  EXPECT_EQ(caption, "Rendering the Vivobeats... (Song section 2of3)");
  // Pictures of the progress window as the render shows it and of the
  // render's question.
  if (auto* f = form->findChild<TProgressForm*>()) {
    f->OpenProgress(caption);
    f->ProgressBar1->setRange(0, 100);
    f->ProgressBar1->setValue(60);
    EXPECT_FALSE(SaveScreenshot(f, "generated_audio_progress").isEmpty());
    f->CloseProgress();
  }
  answers.push_back([](QDialog* d) {
    SaveScreenshot(d, "generated_audio_question");
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text().remove('&') == "Yes") b->click();
  });
  EXPECT_TRUE(GeneratedRenderHooks.AskYesNo(PS(3359), PS(27028) + "VIVOBEATS.WAV" + PS(27029)));
  EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(GetCurrentUndoLevel()), "Generate Vivobeats");
  QAction* undo = form->findChild<QAction*>("MenuUndo");
  ASSERT_NE(undo, nullptr);
  undo->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->EventCount[7], 0);
  EXPECT_EQ(Song.TrackVars->EventCount[7 + 48], 0);
}

// An interactive render over audio already on the track starts from that
// audio (a 441-frame blend) when the range begins on it; a range from tick
// 60, where the track holds nothing, starts with the new audio itself.
TEST_F(GeneratedAudioEndToEnd, TheHeadBlendsIntoAudioAlreadyOnTheTrack) {
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(kRate, 16);
  TempoHead->Tempo = 120.0;
  Song.TempoVars->BPM = 120.0;
  const int32_t bar = 4 * Song.TempoVars->PPQ;
  const std::string tone = dir_ + "tone.wav";
  WriteWav16(tone, std::vector<int16_t>(size_t(6 * kRate), 10000), 1, kRate);
  TWAVInstructions w;
  std::string err;
  ASSERT_TRUE(ReadWaveInstructionsFile(MakeInstructions(MakePhrase(), false), w, err)) << err;
  struct Case {
    int32_t from;
    double firstSample;
  } cases[] = {{bar, 10000}, {60, 0}};
  for (const auto& c : cases) {
    const int track = c.from == bar ? 9 : 10;
    Song.TrackVars->TrackType[track] = 2;
    ASSERT_TRUE(InsertWaveFileIntoTrack(bar, kInsertWaveOverwrite, track, tone, false, false, 0, false));
    TBeatMapStretch b;
    b.UseElastiqueStretch = true;
    b.SlowestSongTempo = 120;
    ASSERT_EQ(b.WAVInstructionsToWAVFile(w, -1, true), 0u);
    GenAudio.GeneratedStretcher = &b;
    TGeneratedRenderInfo info;
    info.FirstBarTick = c.from;
    info.LastBarEndTick = 3 * bar - 1;
    info.LastMeasure = 4;
    const bool ok = RenderGeneratedAudioTrack(true, "", track, true, false, false, info);
    GenAudio.GeneratedStretcher = nullptr;
    ASSERT_TRUE(ok) << c.from;
    const TWaveEvent* fresh = nullptr;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      if (e->EventType == kAudioEventType && e->TimeStamp == c.from) fresh = GetWaveEvent(e);
    ASSERT_NE(fresh, nullptr) << c.from;
    std::ifstream f(fresh->TempFileName, std::ios::binary);
    f.seekg(fresh->FileDataOffset);
    int16_t first = 0;
    f.read(reinterpret_cast<char*>(&first), 2);
    EXPECT_NEAR(first, c.firstSample, 200) << "range from tick " << c.from;
  }
}

TEST_F(GeneratedAudioEndToEnd, ABadInstructionFileLeavesTheTrackAsItWas) {
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(kRate, 16);
  TWAVInstructions w;
  w.SetRiffHead(5000);
  const std::string file = dir_ + "bad_WI.BIN";
  ASSERT_TRUE(WriteWaveInstructionsFile(file, w));
  const auto before = std::distance(std::filesystem::directory_iterator(AudioTempFolderPath()),
                                    std::filesystem::directory_iterator());
  EXPECT_FALSE(GeneratedAudioHooks.RenderGeneratedAudioPart(file, 4, TAudioPartWindow()));
  EXPECT_EQ(Song.TrackVars->EventCount[4], 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(AudioTempFolderPath()),
                          std::filesystem::directory_iterator()),
            before);
  std::ofstream(dir_ + "short_WI.BIN") << "short";
  EXPECT_FALSE(GeneratedAudioHooks.RenderGeneratedAudioPart(dir_ + "short_WI.BIN", 4, TAudioPartWindow()));
  EXPECT_EQ(Song.TrackVars->EventCount[4], 0);
}

}  // namespace
}  // namespace vx::test
