// The outside audio effect tools through the program's start-up, offscreen:
// the shipped catalogue lands in the program folder and fills Track > Audio
// Effects; Reverse over a highlighted stretch of a song's mono track (the
// alsa-utils "Front Center" recording) replaces that stretch by the tool's
// result, sample for sample what sox's reverse gives, under one undo level
// captioned with the tool's name; Edit > Undo gives the region back. The
// request names the tail room before the next region ("AppendMaxMS").
#include <QFileDialog>
#include <QMenu>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "core/folders.h"
#include "platform/paths.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "audiowork/editing/audio_undo.h"
#include "editing/audio_tools/tool_catalogue.h"
#include "editing/undo_history.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "mainwindow/child_windows.h"
#include "editing/audio_tools/ui/selfparts_dialog.h"
#include "settings/generation_favourites.h"
#include "plugins/plugin_choice.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/generation_settings.h"
#include "mainwindow/ui/main_form.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"

namespace vx::test {
namespace {

const std::string kFrontCenter = "/usr/share/sounds/alsa/Front_Center.wav";

struct TFxRegion {
  int32_t Tick;
  std::string Data;
  bool operator==(const TFxRegion&) const = default;
};

std::vector<TFxRegion> FxRegions(int slot) {
  std::vector<TFxRegion> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    const std::string bytes = ReadFileBytes(w->TempFileName);
    out.push_back({e->TimeStamp, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
  }
  return out;
}

std::string FxWaveData(const std::string& path) {
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(path, info)) return {};
  return ReadFileBytes(path).substr(size_t(info.DataOffset), size_t(info.DataSize));
}

double MsOf(int32_t tick) {
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  return SegmentTicksToMsFloat(tick);
}


// A piano line at 120 BPM (PPQ 480) from the very start: the notes' keys and
// start ticks.
struct TMelodyNote {
  uint8_t Key;
  uint32_t Tick;
};
const TMelodyNote kMelody[] = {{60, 0}, {64, 960}, {67, 1440}, {72, 1920}, {69, 2640}, {65, 3120}};

std::string MelodyMidi() {
  std::string t;
  auto delta = [&](uint32_t d) {
    std::string v(1, char(d & 0x7F));
    while (d >>= 7) v.insert(v.begin(), char(0x80 | (d & 0x7F)));
    t += v;
  };
  t += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);  // 500,000 us per quarter
  t += std::string("\x00\xC0\x00", 3);                    // piano
  uint32_t now = 0;
  for (const TMelodyNote& n : kMelody) {
    delta(n.Tick - now);
    t += std::string{char(0x90), char(n.Key), char(100)};
    delta(400);
    t += std::string{char(0x80), char(n.Key), char(0)};
    now = n.Tick + 400;
  }
  delta(960);
  t += std::string("\xFF\x2F\x00", 3);
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk";
  const uint32_t n = uint32_t(t.size());
  for (int sh = 24; sh >= 0; sh -= 8) f.push_back(char(n >> sh));
  return f + t;
}

class AudioEffectsEndToEnd : public ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string dir = MakeTempDir("audiofx_e2e");
};

TEST_F(AudioEffectsEndToEnd, ReverseReplacesTheHighlightedStretchAndUndoGivesItBack) {
  if (!HaveSox() || !std::filesystem::exists(kFrontCenter)) GTEST_SKIP() << "sox or alsa-utils missing";
  ASSERT_TRUE(StartUp());
  // The catalogue came from the shipped file, its program through "GAIN^".
  ASSERT_TRUE(std::filesystem::exists(ProgramFolder + "P^VXFX.INI"));
  ASSERT_EQ(ToolCatalogueVars.ToolCatalogue.size(), 6u);
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[4].Name, "Reverse");
  EXPECT_EQ(ToolCatalogueVars.ToolCatalogue[4].ExePath, ProgramFolder + "GAIN^");
  QMenu* effects = form->findChild<QMenu*>("AudioEffectsMenu");
  ASSERT_NE(effects, nullptr);
  QAction* reverse = nullptr;
  for (QAction* a : effects->actions())
    if (a->text() == "Reverse") reverse = a;
  ASSERT_NE(reverse, nullptr);

  // A song at the recording's 48 kHz: the recording at 0 on mono track 1 and
  // a short tone starting 800 ms after the recording ends.
  SetSongAudioFormat(48000, 16);
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, kFrontCenter, false, false, 0, false));
  const std::string source = FxWaveData(kFrontCenter);
  const double endMs = MsOf(0) + double(source.size()) / 2.0 / 48.0;
  int32_t next = MsToTicks(int32_t(endMs) + 800, false);
  while (int64_t(std::trunc(std::trunc(MsOf(next)) - endMs)) < 800) ++next;
  ASSERT_EQ(int64_t(std::trunc(std::trunc(MsOf(next)) - endMs)), 800);
  const std::string tone = dir + "tone.wav";
  RunCapture("sox -n -r 48000 -b 16 -c 1 '" + tone + "' synth 0.3 sine 440 vol 0.3");
  ASSERT_TRUE(InsertWaveFileIntoTrack(next, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  const std::string seq = dir + "fx.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  Trigger(form->MenuNew);
  AnswerFile(seq);
  Trigger(form->MenuOpen);
  const auto before = FxRegions(1);
  ASSERT_EQ(before.size(), 2u);

  // Two seconds highlighted from 200 ms: the recording's piece runs to the
  // end of its file, the tone starts after Thru.
  const int32_t from = MsToTicks(200, false), thru = MsToTicks(2200, false) - 1;
  ASSERT_LT(thru, next);
  FromValue = from;
  ThruValue = thru;
  Song.TrackVars->CurrentTrack = 1;
  const uint8_t levels = UndoVars.UndoHistory->Head;
  Trigger(reverse);
  ASSERT_TRUE(WaitFor([&] { return FxRegions(1).size() == 3; }));

  std::ifstream in(ProgramFolder + "INPUT.TXT");
  std::stringstream request;
  request << in.rdbuf();
  EXPECT_NE(request.str().find("Tool=5\r\n"), std::string::npos) << request.str();
  EXPECT_NE(request.str().find("EndFrame=1=0\r\n"), std::string::npos) << request.str();
  EXPECT_NE(request.str().find("AppendMaxMS=1=800\r\n"), std::string::npos) << request.str();

  const size_t cut = size_t(FileBytesAtTick(from));
  const std::string reversed = dir + "reversed.wav";
  RunCapture("sox '" + kFrontCenter + "' '" + reversed + "' trim " + std::to_string(cut / 2) + "s reverse");
  const auto after = FxRegions(1);
  EXPECT_EQ(after[0], (TFxRegion{0, source.substr(0, cut)}));
  EXPECT_EQ(after[1].Tick, from);
  EXPECT_TRUE(after[1].Data == FxWaveData(reversed)) << "the tool's result differs from sox's reverse";
  EXPECT_EQ(after[2], before[1]);

  // One undo level, captioned with the tool's name.
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels + 1);
  EXPECT_NE(UndoVars.UndoHistory->GetCommandString(UndoVars.UndoHistory->Head).find("Reverse"), std::string::npos);
  Trigger(form->MenuUndo);
  EXPECT_EQ(FxRegions(1), before);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A tool that refuses the song's format leaves tracks and undo history alone
// with message 3116; a stretch without audio gets message 1655.
TEST_F(AudioEffectsEndToEnd, RefusalsLeaveTheSongAlone) {
  if (!HaveSox() || !std::filesystem::exists(kFrontCenter)) GTEST_SKIP() << "sox or alsa-utils missing";
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(48000, 16);
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, kFrontCenter, false, false, 0, false));
  Song.TrackVars->CurrentTrack = 1;
  const auto before = FxRegions(1);
  const uint8_t levels = UndoVars.UndoHistory->Head;
  QMenu* effects = form->findChild<QMenu*>("AudioEffectsMenu");
  ASSERT_NE(effects, nullptr);
  auto tool = [&](const char* name) -> QAction* {
    for (QAction* a : effects->actions())
      if (a->text() == name) return a;
    return nullptr;
  };

  FromValue = MsToTicks(5000, false);
  ThruValue = MsToTicks(6000, false);
  AnswerBox(QMessageBox::Ok);
  Trigger(tool("Reverse"));
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find("No audio data in highlighted area"), std::string::npos) << boxes.back();

  SetSongAudioFormat(96000, 24);
  FromValue = 0;
  ThruValue = MsToTicks(1000, false);
  AnswerBox(QMessageBox::Ok);
  Trigger(tool("Echo"));
  EXPECT_NE(boxes.back().find("doesn't support 24-bit or 96K"), std::string::npos) << boxes.back();
  EXPECT_EQ(FxRegions(1), before);
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Open of a recording of a WAV set: its definition file beside it
// gives the song its title, tempo and key; a line whose entry number does
// not convert shows the line-error box naming the line.
TEST_F(AudioEffectsEndToEnd, OpeningARecordingOfAWavSetTakesItsDefinition) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  const std::string wav = dir + "AB012.WAV";
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + wav + "' synth 0.5 sine 440 vol 0.3");
  std::ofstream(dir + "Define.txt", std::ios::binary)
      << "SET=ab\r\nSONGTITLE=11=Not this one\r\nSONGTITLE=12=Morning Set\r\nTEMPO=12=96\r\nKEY=12=Eb\r\n"
         "TEMPO=13=140\r\nSINGLETRACKNAME=Guitar\r\n";
  AnswerFile(wav);
  Trigger(form->MenuOpen);
  ASSERT_TRUE(WaitFor([] { return AnyAudioTrackHasData(); }));
  EXPECT_EQ(SongTitle, "Morning Set");
  ASSERT_NE(TempoHead, nullptr);
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 96.0);
  EXPECT_EQ(SongKeySig, -3);
  EXPECT_EQ(TrackNames[1], "Guitar");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  std::ofstream(dir + "Define.txt", std::ios::binary) << "SET=AB\r\nTEMPO=12=100\r\nTEMPO=x=96\r\n";
  Song.SongModified = false;  // nothing to keep
  AnswerFile(wav);
  AnswerBox(QMessageBox::Ok);
  boxes.clear();
  Trigger(form->MenuOpen);
  ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
  EXPECT_NE(boxes.back().find("line 3"), std::string::npos) << boxes.back();
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 100.0);
}

// File > Import of a set's recording: into a song without events it takes
// the definition as File > Open does; into a song with notes it changes
// nothing but the audio.
TEST_F(AudioEffectsEndToEnd, ImportingARecordingOfAWavSetIntoAnEmptySongTakesItsDefinition) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  const std::string wav = dir + "AB007.WAV";
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + wav + "' synth 0.5 sine 440 vol 0.3");
  std::ofstream(dir + "Define.txt", std::ios::binary) << "SET=AB\r\nSONGTITLE=7=Evening Set\r\nTEMPO=7=84\r\n";
  for (const bool withNotes : {false, true}) {
    SCOPED_TRACE(withNotes);
    Song.SongModified = false;  // nothing to keep from the case before
    Trigger(form->MenuNew);
    SongTitle = "Mine";
    if (withNotes) InsertEvent(2, 0x90, 60, 100, 0, 120, false);
    const double tempoBefore = TempoHead->Tempo;
    AnswerFile(wav);
    Trigger(form->MenuImport);
    ASSERT_TRUE(WaitFor([] { return AnyAudioTrackHasData(); }));
    if (withNotes) {
      EXPECT_EQ(SongTitle, "Mine");
      EXPECT_DOUBLE_EQ(TempoHead->Tempo, tempoBefore);
    } else {
      EXPECT_EQ(SongTitle, "Evening Set");
      EXPECT_DOUBLE_EQ(TempoHead->Tempo, 84.0);
    }
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Audio Files > Pitch to MIDI Convert on a melody that fluidsynth
// rendered from a known piano line: a new track "Conversion From Track 1"
// holds its notes (the first one too, which starts with the audio), each at
// the source's pitch and within 15 ms of its onset; ports 17..32 carry the
// plug-in host's synth names afterwards.
TEST_F(AudioEffectsEndToEnd, PitchToMidiConvertsARenderedMelody) {
  const std::string sf2 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!HaveSox() || !std::filesystem::exists(sf2) || std::system("command -v fluidsynth >/dev/null") != 0)
    GTEST_SKIP() << "sox, fluidsynth or its sound font missing";
  ASSERT_TRUE(StartUp());
  const std::string mid = dir + "melody.mid", stereo = dir + "melody2.wav", mono = dir + "melody.wav";
  WriteFileBytes(mid, MelodyMidi());
  RunCapture("fluidsynth -ni -F '" + stereo + "' -r 44100 " + sf2 + " '" + mid + "' >/dev/null 2>&1");
  RunCapture("sox '" + stereo + "' -b 16 -c 1 '" + mono + "'");
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, mono, false, false, 0, false));
  Song.TrackVars->CurrentTrack = 1;
  FromValue = 0;
  ThruValue = MsToTicks(6000, false);

  // The soft-synth port names are taken from the plug-in host again once the
  // ports are reopened after the helper's run.
  for (int p = 17; p <= 32; ++p) Ini.OutputPortNames[size_t(p)] = "stale";
  QAction* convert = form->findChild<QAction*>("MenuPitchToMIDIConvert");
  Trigger(convert);
  ASSERT_TRUE(WaitFor([] { return Song.TrackVars->EventCount[2] > 0; }));
  for (int p = 17; p <= 32; ++p) EXPECT_EQ(Ini.OutputPortNames[size_t(p)], GroupListEntry(p + 50).substr(0, 32)) << p;
  EXPECT_EQ(TrackNames[2], "Conversion From Track 1");
  EXPECT_EQ(Song.TrackVars->TrackType[2], 1);
  std::vector<std::pair<int, int32_t>> notes;
  for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) notes.push_back({e->ByteB, e->TimeStamp});
  ASSERT_EQ(notes.size(), std::size(kMelody));
  for (size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].first, kMelody[i].Key);
    const double expectMs = kMelody[i].Tick * 500.0 / 480.0;
    EXPECT_NEAR(MsOf(notes[i].second), expectMs, 15.0);
  }
  // The result files are gone.
  for (const auto& f : std::filesystem::directory_iterator(AudioTempFolderPath()))
    EXPECT_NE(f.path().extension().string(), ".PQM") << f.path();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Save as Selfpart on a 3/4 audio track at 48 kHz: the first save
// makes the Selfparts folder, the next one shows the dialog, which makes
// "Selfparts/Test" in the user's data folder; the take "Test_0.WAV" is at
// 44.1 kHz, 16 bits and holds the highlighted bars; the accompaniment program writes
// "Test_0.KXS"; Info.txt and Options.txt hold the four lines (and the
// ending); the Selfpart heads the favourites. Adding to the folder gives
// "Test_1.WAV".
TEST_F(AudioEffectsEndToEnd, SaveAsSelfpartMakesNumberedTakes) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  const std::string vivoparts = dir + "Vivoparts/";
  std::filesystem::create_directories(vivoparts);
  MainOptions.SetShortString(MainOpt::VivopartsFolder, 255, vivoparts);
  SetSongAudioFormat(48000, 16);
  MeterHead->Numerator = 3;
  MeterHead->Denominator = 4;
  LoadMeterVars();
  SongGenerationSettings.SetChorusBeginBar(5);
  const std::string tone = dir + "take.wav";
  RunCapture("sox -n -r 48000 -b 16 -c 1 '" + tone + "' synth 14 sine 220 vol 0.3");
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  Song.TrackVars->CurrentTrack = 1;
  QAction* save = form->SaveasSelfpartselectionorwholetrack1;
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->isVisible());

  // The first save only makes the Selfparts folder.
  FromValue = MeasureToTick(2);
  ThruValue = MeasureToTick(8) - 1;
  Trigger(save);
  ASSERT_TRUE(std::filesystem::is_directory(UserSelfpartsFolder()));
  EXPECT_TRUE(boxes.empty());

  bool shown = false;
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<TSelfpartsDlg*>(d);
    if (!dlg) {
      d->reject();
      return;
    }
    shown = true;
    dlg->RadioButton1->setChecked(true);
    dlg->Edit1->setText("Test");
    dlg->CheckBox2->setChecked(true);
    dlg->OKButton->click();
  });
  answers.push_back([](QDialog* d) { d->accept(); });  // the loop information of the take
  Trigger(save);
  ASSERT_TRUE(shown);
  const std::string folder = UserSelfpartsFolder() + "Test/";
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder + "Options.txt"); }, 60000));
  ASSERT_TRUE(std::filesystem::exists(folder + "Test_0.WAV"));
  EXPECT_TRUE(std::filesystem::exists(folder + "Test_0.KXS"));
  EXPECT_FALSE(std::filesystem::exists(folder + "TEMP321.WAV"));
  WaveFileInfoRec info{};
  ASSERT_TRUE(ReadWaveFileInfo(folder + "Test_0.WAV", info));
  EXPECT_EQ(info.SampleRate, 44100u);
  EXPECT_EQ(info.Bits, 16);
  // Bars 2..7 with the chorus at bar 5: the take begins two bars before it,
  // at bar 3, so bar 2 is cut: five bars of 1.5 s.
  EXPECT_NEAR(double(info.DataSize) / (2.0 * info.Channels) / 44100.0, 7.5, 0.001);
  {
    // The 48 kHz take went through the converter's stretch and resample tool.
    std::ifstream in(ProgramFolderPath() + "INPUT.TXT");
    std::stringstream request;
    request << in.rdbuf();
    EXPECT_NE(request.str().find("Tool=4"), std::string::npos) << request.str();
    EXPECT_NE(request.str().find("SongSamplingRate=44100"), std::string::npos) << request.str();
    EXPECT_NE(request.str().find("Input=1=" + folder + "TEMP320.WAV"), std::string::npos) << request.str();
  }
  for (const char* f : {"Info.txt", "Options.txt"}) {
    std::ifstream in(folder + f);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Tempo=120\r\nDrums=false\r\nThisIsWaltz=true\r\nFeel=Even\r\nEnding=true\r\n") << f;
  }
  EXPECT_EQ(FavouriteText(TFavouriteList::Selfparts, 1), "Selfparts/Test/Options.txt");
  // From and Thru stay on the bars.
  EXPECT_EQ(FromValue, MeasureToTick(2));
  EXPECT_EQ(ThruValue, MeasureToTick(8));

  // A second take added to the folder through the folder chooser.
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<TSelfpartsDlg*>(d);
    if (!dlg) {
      d->reject();
      return;
    }
    // The folder chooser comes before the loop dialog queued below.
    answers.push_front([&](QDialog* chooser) {
      auto* fd = qobject_cast<QFileDialog*>(chooser);
      if (!fd) {
        chooser->reject();
        return;
      }
      fd->setDirectory(QString::fromStdString(UserSelfpartsFolder()));
      fd->selectFile(QStringLiteral("Test"));
      static_cast<QDialog*>(fd)->accept();
    });
    dlg->Button1Click();
    EXPECT_TRUE(dlg->RadioButton2->isChecked());
    EXPECT_EQ(dlg->Label1->text().toStdString(), folder);
    dlg->OKButton->click();
    if (dlg->isVisible()) dlg->reject();
  });
  // The loop information cancelled: the take is saved untagged.
  answers.push_back([](QDialog* d) { d->reject(); });
  std::filesystem::remove(folder + "Options.txt");
  // Bars 5..7, from the chorus on: two bars of silence go in front.
  FromValue = MeasureToTick(5);
  ThruValue = MeasureToTick(8) - 1;
  Trigger(save);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(folder + "Options.txt"); }, 60000));
  ASSERT_TRUE(std::filesystem::exists(folder + "Test_1.WAV"));
  EXPECT_TRUE(std::filesystem::exists(folder + "Test_1.KXS"));
  ASSERT_TRUE(ReadWaveFileInfo(folder + "Test_1.WAV", info));
  EXPECT_NEAR(double(info.DataSize) / (2.0 * info.Channels) / 44100.0, 7.5, 0.001);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  const pid_t pid = GeneratorProcess();
  CloseGeneratorWindow();
  if (pid > 0) WaitFor([pid] { return ::kill(pid, 0) != 0; }, 10000);
}

// A MIDI track and a song with a tempo change are refused.
TEST_F(AudioEffectsEndToEnd, SaveAsSelfpartRefusals) {
  ASSERT_TRUE(StartUp());
  FlashMessageLog.clear();
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->CurrentTrack = 1;
  Trigger(form->SaveasSelfpartselectionorwholetrack1);
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find("not an audio track"), std::string::npos) << FlashMessageLog.front();
  Song.TrackVars->TrackType[1] = 2;
  InsertTempo(MeasureToTick(3), false, 90);
  Trigger(form->SaveasSelfpartselectionorwholetrack1);
  EXPECT_NE(FlashMessageLog.front().find("tempo changes"), std::string::npos) << FlashMessageLog.front();
  EXPECT_TRUE(boxes.empty());
}

// A real song (openmsx's "chemistry_lab.mid") opened through File > Open with
// the "Front Center" recording on a free mono track: the Tracks window's
// pop-up item "Audio Effects..." opens the effects list at the mouse, and
// Reverse chosen there reverses the highlighted stretch of the current track
// exactly as the main window's Track > Audio Effects > Reverse does. The
// list over the song and the Selfpart dialog as the user meets them.
TEST_F(AudioEffectsEndToEnd, TracksPopupOpensTheEffectsListOnARealSong) {
  const std::string song = "/usr/share/games/openttd/baseset/openmsx/chemistry_lab.mid";
  if (!std::filesystem::exists(song) || !std::filesystem::exists(kFrontCenter))
    GTEST_SKIP() << "openttd-openmsx or alsa-utils missing";
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  Trigger(form->MenuOpen);
  ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  int free = 0, songTracks = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (Song.TrackEventHeads[t]) ++songTracks;
    else if (!free) free = t;
  }
  ASSERT_GE(songTracks, 4);
  ASSERT_GT(free, 0);
  SetSongAudioFormat(48000, 16);
  Song.TrackVars->TrackType[free] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, free, kFrontCenter, false, false, 0, false));
  ChangeCurrentTrack(free);
  ASSERT_EQ(Song.TrackVars->CurrentTrack, free);
  const auto before = FxRegions(free);
  ASSERT_EQ(before.size(), 1u);
  const int32_t from = MsToTicks(200, false), thru = MsToTicks(1200, false) - 1;
  FromValue = from;
  ThruValue = thru;

  // The pop-up of the recording's track; its item opens the list.
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  TInstImagePopupMenuFrame* frame = tracks->InstImageFrame;
  frame->InstImagePopupMenu->setProperty("tag", free);
  frame->InstImagePopupMenuPopup();
  QAction* item = nullptr;
  for (QAction* a : frame->InstImagePopupMenu->actions())
    if (a->objectName() == "MenuAudioEffects") item = a;
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->isVisible());
  // The pop-up's own list: the catalogue, then the gain program's two fades.
  QMenu* effects = form->findChild<QMenu*>("AudioEffectsPopup");
  ASSERT_NE(effects, nullptr);
  ASSERT_FALSE(effects->isVisible());
  {
    const QList<QAction*> list = effects->actions();
    ASSERT_EQ(list.size(), 6 + 3);
    EXPECT_TRUE(list[6]->isSeparator());
    EXPECT_EQ(list[7]->text().toStdString(), PS(4020));
    EXPECT_EQ(list[8]->text().toStdString(), PS(4021));
    QMenu* mainList = form->findChild<QMenu*>("AudioEffectsMenu");
    ASSERT_NE(mainList, nullptr);
    EXPECT_EQ(mainList->actions().size(), 6) << "the Audio Effects menu itself lists the catalogue only";
  }
  Trigger(item);
  ASSERT_TRUE(WaitFor([&] { return effects->isVisible(); }));
  SaveScreenshot(form.get(), "audio_effects_song");
  SaveScreenshot(effects, "audio_effects_menu");
  QAction* reverse = nullptr;
  for (QAction* a : effects->actions())
    if (a->text() == "Reverse") reverse = a;
  ASSERT_NE(reverse, nullptr);
  const uint8_t levels = UndoVars.UndoHistory->Head;
  reverse->trigger();
  effects->hide();
  ASSERT_TRUE(WaitFor([&] { return FxRegions(free).size() == 3; }))
      << FxRegions(free).size() << " " << (boxes.empty() ? "" : boxes.back()) << " "
      << (FlashMessageLog.empty() ? "" : FlashMessageLog.back()) << (unexpected.empty() ? "" : unexpected.front());
  const auto fromPopup = FxRegions(free);
  // The middle piece is the highlighted samples in reverse order.
  const std::string source = FxWaveData(kFrontCenter);
  const size_t cut = size_t(FileBytesAtTick(from));
  ASSERT_EQ(fromPopup[1].Tick, from);
  const std::string& mid = fromPopup[1].Data;
  ASSERT_EQ(mid.size() % 2, 0u);
  ASSERT_LE(cut + mid.size(), source.size());
  std::string reversed;
  for (size_t i = mid.size(); i >= 2; i -= 2) reversed += source.substr(cut + i - 2, 2);
  EXPECT_TRUE(mid == reversed) << "the highlighted stretch is not reversed";
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels + 1);

  // The main window's item gives the same result.
  Trigger(form->MenuUndo);
  ASSERT_EQ(FxRegions(free), before);
  QAction* mainReverse = nullptr;
  for (QAction* a : form->findChild<QMenu*>("AudioEffectsMenu")->actions())
    if (a->text() == "Reverse") mainReverse = a;
  ASSERT_NE(mainReverse, nullptr);
  Trigger(mainReverse);
  ASSERT_TRUE(WaitFor([&] { return FxRegions(free).size() == 3; }));
  EXPECT_EQ(FxRegions(free), fromPopup);
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels + 1);

  // The pop-up's "Fade In" runs the gain program's fade-in tool on the range.
  Trigger(form->MenuUndo);
  ASSERT_EQ(FxRegions(free), before);
  Trigger(effects->findChild<QAction*>("AudioEffectsFadeIn"));
  ASSERT_TRUE(WaitFor([&] { return FxRegions(free).size() == 3; }));
  {
    std::ifstream in(ProgramFolder + "INPUT.TXT");
    std::stringstream request;
    request << in.rdbuf();
    EXPECT_NE(request.str().find("Tool=2\r\n"), std::string::npos) << request.str();
  }
  // It first tells which radio button of the gain program gives the fade.
  {
    bool told = false;
    for (const std::string& line : FlashMessageLog) told |= line.find(PS(4022)) != std::string::npos;
    EXPECT_TRUE(told);
  }
  // So does the catalogue's own "Fade Out" in the main window's Audio Effects menu.
  Trigger(form->MenuUndo);
  ASSERT_EQ(FxRegions(free), before);
  {
    QAction* mainFadeOut = nullptr;
    for (QAction* a : form->findChild<QMenu*>("AudioEffectsMenu")->actions())
      if (a->text().toStdString() == PS(4021)) mainFadeOut = a;
    ASSERT_NE(mainFadeOut, nullptr);
    const auto told = [] {
      size_t n = 0;
      for (const std::string& line : FlashMessageLog) n += line.find(PS(4023)) != std::string::npos;
      return n;
    };
    const size_t before4023 = told();
    Trigger(mainFadeOut);
    ASSERT_TRUE(WaitFor([&] { return FxRegions(free).size() == 3; }));
    EXPECT_GT(told(), before4023);
  }
  Trigger(form->MenuUndo);
  Trigger(mainReverse);
  ASSERT_TRUE(WaitFor([&] { return FxRegions(free).size() == 3; }));

  // The Selfpart dialog over this song: the first save makes the Selfparts
  // folder, the second shows the dialog, cancelled here.
  const std::string vivoparts = dir + "Vivoparts/";
  std::filesystem::create_directories(vivoparts);
  MainOptions.SetShortString(MainOpt::VivopartsFolder, 255, vivoparts);
  FromValue = MeasureToTick(1);
  ThruValue = MeasureToTick(2) - 1;
  Trigger(form->SaveasSelfpartselectionorwholetrack1);
  ASSERT_TRUE(std::filesystem::is_directory(UserSelfpartsFolder())) << (FlashMessageLog.empty() ? "" : FlashMessageLog.back());
  bool shown = false;
  answers.push_back([&](QDialog* d) {
    if (auto* dlg = qobject_cast<TSelfpartsDlg*>(d)) {
      shown = true;
      dlg->RadioButton1->setChecked(true);
      dlg->Edit1->setText("Chemistry");
      SaveScreenshot(dlg, "selfpart_dialog");
    }
    d->reject();
  });
  Trigger(form->SaveasSelfpartselectionorwholetrack1);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(std::filesystem::exists(UserSelfpartsFolder() + "Chemistry"));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A WAV opened as the song fits the song form to it: 21 s at 120 BPM in 4/4
// end in bar 11, so the chorus ends two bars earlier, at bar 9; the default
// song form (chorus to bar 34) would reach far past the audio.
TEST_F(AudioEffectsEndToEnd, OpeningAWavEndsTheChorusTwoBarsBeforeTheAudio) {
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(SongGenerationSettings.ChorusEndBar(), 34);
  const std::string wav = dir + "Take.wav";
  std::ofstream(wav, std::ios::binary) << test::MakeWav(1, 44100, 16, std::string(21 * 44100 * 2, '\0'));
  AnswerFile(wav);
  Trigger(form->MenuOpen);
  ASSERT_TRUE(WaitFor([] { return AnyAudioTrackHasData(); }));
  EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), 9);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test
