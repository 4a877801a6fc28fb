// File > Save as Selfpart through the program's start-up, offscreen, on a
// song at 100 BPM in 3/4 opened with File > Open and a recording on an audio
// track: the take lands in the user's own Selfparts folder, never in the
// accompaniment program's folder, and generation finds it there; the take
// holds the highlighted bars and no more; Cancel in the loop dialog keeps
// nothing of the save.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/ui/acidize_dialog.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/song_texts.h"
#include "editing/audio_tools/ui/selfparts_dialog.h"
#include "editing/generation/track_generation.h"
#include "mainwindow/child_windows.h"
#include "platform/paths.h"
#include "settings/generation_favourites.h"
#include "settings/main_options.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

void PutDelta(std::vector<uint8_t>& e, uint32_t d) {
  uint8_t buf[4];
  int n = 0;
  buf[n++] = d & 0x7F;
  while (d >>= 7) buf[n++] = static_cast<uint8_t>((d & 0x7F) | 0x80);
  while (n) e.push_back(buf[--n]);
}

// Twelve bars of 3/4 at 100 BPM (600,000 us a quarter), a note on each
// downbeat.
std::string SongAt100In3Four() {
  std::vector<uint8_t> e = {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08};
  for (int bar = 0; bar < 12; ++bar) {
    PutDelta(e, bar == 0 ? 0 : 960);
    e.insert(e.end(), {0x90, 60, 100});
    PutDelta(e, 480);
    e.insert(e.end(), {0x80, 60, 0});
  }
  return FormatZeroMidiFile(e);
}

// Every file below the folder, by its path inside it.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    out.insert(fs::relative(it->path(), folder, ec).string());
  return out;
}

double WaveSeconds(const std::string& path) {
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(path, info) || info.SampleRate == 0 || info.Channels == 0 || info.Bits == 0) return -1;
  return double(info.DataSize) / (info.SampleRate * info.Channels * (info.Bits / 8));
}

class SelfpartSaveEndToEnd : public ProgramTest {
 protected:
  void TearDown() override {
    const pid_t pid = GeneratorProcess();
    CloseGeneratorWindow();
    if (pid > 0) WaitFor([pid] { return ::kill(pid, 0) != 0; }, 10000);
    ProgramTest::TearDown();
  }

  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // Starts the program, opens the song with File > Open and puts a 40 s
  // tone recorded at the song's rate on track 1, the current track.
  void OpenSongWithRecording(int rate) {
    ASSERT_TRUE(StartUp());
    const std::string song = dir + "waltz.mid";
    WriteFileBytes(song, SongAt100In3Four());
    AnswerFile(song);
    Trigger(form->MenuOpen);
    ASSERT_TRUE(unexpected.empty()) << unexpected.front();
    ASSERT_NE(TempoHead, nullptr);
    ASSERT_DOUBLE_EQ(TempoHead->Tempo, 100.0);
    ASSERT_EQ(MeterHead->Numerator, 3);
    SetSongAudioFormat(rate, 16);
    const std::string tone = dir + "tone.wav";
    RunCapture("sox -n -r " + std::to_string(rate) + " -b 16 -c 1 '" + tone + "' synth 40 sine 220 vol 0.3");
    int track = 1;
    while (track < kSongTrackCount && Song.TrackEventHeads[track]) ++track;
    Song.TrackVars->TrackType[track] = 2;
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, track, tone, false, false, 0, false));
    ChangeCurrentTrack(track);
    ASSERT_EQ(Song.TrackVars->CurrentTrack, track);
    audioTrack = track;
  }

  // File > Save as Selfpart with a new Selfpart of that name; loop answers
  // the loop dialog that follows the take.
  void SaveAs(const std::string& name, const std::function<void(QDialog*)>& loop) {
    // A first save in a fresh data folder only makes the Selfparts folder.
    if (!fs::is_directory(UserSelfpartsFolder())) {
      Trigger(form->SaveasSelfpartselectionorwholetrack1);
      ASSERT_TRUE(fs::is_directory(UserSelfpartsFolder()));
    }
    answers.push_back([name](QDialog* d) {
      auto* dlg = qobject_cast<TSelfpartsDlg*>(d);
      ASSERT_NE(dlg, nullptr) << d->metaObject()->className();
      dlg->RadioButton1->setChecked(true);
      dlg->Edit1->setText(QString::fromStdString(name));
      dlg->OKButton->click();
    });
    answers.push_back([&, loop](QDialog* d) {
      loopDialogShown = qobject_cast<TAcidizeWavDlg*>(d) != nullptr;
      loop(d);
    });
    Trigger(form->SaveasSelfpartselectionorwholetrack1);
  }

  std::string dir = MakeTempDir("selfpart_e2e");
  int audioTrack = 0;
  bool loopDialogShown = false;
};

// The Vivoparts folder is the accompaniment program's own (the folder laid
// out beside the program); the saved Selfpart goes to the user's data folder
// all the same, the program's folder is left as it was, and both the hnw2
// chooser and the Selfpart favourite the save adds find the new Selfpart.
TEST_F(SelfpartSaveEndToEnd, TheTakeGoesToTheUsersFolderAndGenerationFindsIt) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  OpenSongWithRecording(44100);
  const std::string hn = ExecutableFolderPath() + "HN/";
  ASSERT_TRUE(fs::is_directory(hn + "Vivoparts"));
  const std::set<std::string> shipped = FilesBelow(hn);
  EXPECT_EQ(UserSelfpartsFolder().rfind(ProgramFolderPath(), 0), 0u) << UserSelfpartsFolder();

  FromValue = MeasureToTick(3);
  ThruValue = MeasureToTick(7) - 1;
  SaveAs("Mine", [](QDialog* d) { d->accept(); });
  ASSERT_TRUE(loopDialogShown);
  const std::string folder = UserSelfpartsFolder() + "Mine/";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder + "Options.txt"); }, 60000))
      << (FlashMessageLog.empty() ? "" : FlashMessageLog.back());
  EXPECT_TRUE(fs::exists(folder + "Mine_0.WAV"));
  EXPECT_TRUE(fs::exists(folder + "Mine_0.KXS"));
  EXPECT_EQ(FilesBelow(hn), shipped) << "the program's folder changed";
  EXPECT_EQ(FavouriteText(TFavouriteList::Selfparts, 1), "Selfparts/Mine/Options.txt");

  // A style chosen in the song panel, as generation needs one.
  auto* styleBox = form->findChild<QLineEdit*>("LMDEdit2");
  ASSERT_NE(styleBox, nullptr);
  fs::create_directories(GeneratorExchangeFolder());
  WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "WALTZ.STY\n");
  QTest::mouseClick(styleBox, Qt::LeftButton);
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(SongStyle, "WALTZ.STY");

  // The Generate menu's first Selfpart favourite, the one the save added,
  // plays it on a free track.
  const int byFavourite = audioTrack + 1, byChooser = audioTrack + 2;
  ChangeCurrentTrack(byFavourite);
  form->AdjustMenu(byFavourite);
  QAction* first = form->GeneratePopup->findChild<QAction*>("SPF1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->data().toInt(), 1);
  Trigger(first);
  EXPECT_GT(Song.TrackVars->EventCount[byFavourite], 0) << (FlashMessageLog.empty() ? "" : FlashMessageLog.back());
  EXPECT_EQ(TrackGenSettings(byFavourite).Kind, kGenSelfpart);

  // "Select and Generate Selfpart..." of a Mixer strip's track menu lists the user's
  // Selfpart beside the shipped ones; picked in hnw2's chooser, it plays.
  WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Mine\n");
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance ? TArrangerWindow::Instance->InstImageFrame : nullptr;
  ASSERT_NE(frame, nullptr);
  frame->MixerHost = true;  // the track menu as a Mixer strip opens it, with every generation item
  frame->InstImagePopupMenu->setProperty("tag", byChooser);
  frame->InstImagePopupMenuPopup();
  Trigger(frame->InstImagePopupMenu->findChild<QAction*>("MenuSelfparts"));
  EXPECT_GT(Song.TrackVars->EventCount[byChooser], 0) << (FlashMessageLog.empty() ? "" : FlashMessageLog.back());
  EXPECT_EQ(TrackGenSettings(byChooser).Name, "Mine\\Options.txt");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// At 48 kHz, bars 4 to 6 highlighted (the song's chorus begins before):
// the take, converted to 44.1 kHz, begins two bars before the chorus-begin
// bar, so two bars of silence go in front of those three bars of 1.8 s, and
// the recording follows them at full strength.
TEST_F(SelfpartSaveEndToEnd, TheTakeHoldsTheHighlightedBars) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  OpenSongWithRecording(48000);
  ASSERT_LT(SongGenerationSettings.ChorusBeginBar(), 4);
  FromValue = MeasureToTick(4) + 40;
  ThruValue = MeasureToTick(7) - 30;
  SaveAs("Bars", [](QDialog* d) { d->accept(); });
  const std::string take = UserSelfpartsFolder() + "Bars/Bars_0.WAV";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(UserSelfpartsFolder() + "Bars/Options.txt"); }, 60000))
      << (FlashMessageLog.empty() ? "" : FlashMessageLog.back());
  EXPECT_EQ(FromValue, MeasureToTick(4));
  EXPECT_EQ(ThruValue, MeasureToTick(7));
  WaveFileInfoRec info{};
  ASSERT_TRUE(ReadWaveFileInfo(take, info));
  EXPECT_EQ(info.SampleRate, 44100u);
  EXPECT_NEAR(WaveSeconds(take), 5 * 1.8, 0.001);
  const std::string bytes = ReadFileBytes(take);
  const auto peakOf = [&](double fromSeconds, double seconds) {
    const size_t frame = 2 * size_t(info.Channels);
    const size_t from = size_t(info.DataOffset) + size_t(fromSeconds * 44100) * frame;
    const std::string data = bytes.substr(from, size_t(seconds * 44100) * frame);
    int peak = 0;
    for (size_t i = 0; i + 1 < data.size(); i += 2)
      peak = std::max(peak, std::abs(int(int16_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8)))));
    return peak;
  };
  // The two bars in front are silent; the first tenth of a second after
  // them is the 220 Hz tone at full strength.
  EXPECT_EQ(peakOf(0.0, 3.5), 0);
  EXPECT_GT(peakOf(3.6, 0.1), 8000);
}

// Cancel in the loop dialog only leaves the loop untagged: the take, its
// settings files and the accompaniment program's song file are made and the
// new Selfpart heads the favourites; From and Thru end on the bars saved;
// the song's track and a Selfpart saved before stay as they were.
TEST_F(SelfpartSaveEndToEnd, CancelInTheLoopDialogKeepsTheTakeUntagged) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  OpenSongWithRecording(44100);
  FromValue = MeasureToTick(2);
  ThruValue = MeasureToTick(4) - 1;
  SaveAs("Earlier", [](QDialog* d) { d->accept(); });
  ASSERT_TRUE(WaitFor([&] { return fs::exists(UserSelfpartsFolder() + "Earlier/Options.txt"); }, 60000));
  const std::set<std::string> earlier = FilesBelow(UserSelfpartsFolder() + "Earlier");
  ASSERT_EQ(FavouriteText(TFavouriteList::Selfparts, 1), "Selfparts/Earlier/Options.txt");

  FromValue = MeasureToTick(5) + 100;
  ThruValue = MeasureToTick(8) + 50;
  Song.SongModified = false;
  const int32_t events = Song.TrackVars->EventCount[audioTrack];
  const EvPntr head = Song.TrackEventHeads[audioTrack];
  FlashMessageLog.clear();
  SaveAs("Untagged", [](QDialog* d) {
    auto* loop = qobject_cast<TAcidizeWavDlg*>(d);
    ASSERT_NE(loop, nullptr);
    loop->CancelButton->click();
  });
  ASSERT_TRUE(loopDialogShown);
  const std::string folder = UserSelfpartsFolder() + "Untagged/";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder + "Options.txt"); }, 60000))
      << (FlashMessageLog.empty() ? "" : FlashMessageLog.back());
  EXPECT_TRUE(fs::exists(folder + "Untagged_0.WAV"));
  EXPECT_TRUE(fs::exists(folder + "Info.txt"));
  EXPECT_TRUE(fs::exists(folder + "Untagged_0.KXS"));
  EXPECT_FALSE(fs::exists(folder + "TEMP321.WAV"));
  EXPECT_EQ(FilesBelow(UserSelfpartsFolder() + "Earlier"), earlier);
  EXPECT_EQ(FavouriteText(TFavouriteList::Selfparts, 1), "Selfparts/Untagged/Options.txt");
  EXPECT_EQ(FavouriteText(TFavouriteList::Selfparts, 2), "Selfparts/Earlier/Options.txt");
  EXPECT_EQ(FromValue, MeasureToTick(5));
  EXPECT_EQ(ThruValue, MeasureToTick(8));
  EXPECT_EQ(Song.TrackVars->EventCount[audioTrack], events);
  EXPECT_EQ(Song.TrackEventHeads[audioTrack], head);
  bool told = false;
  for (const std::string& line : FlashMessageLog) told |= line.find("successfully created") != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test
