// Mixdown through the program's start-up, offscreen: File > Audio Files >
// Merge ... to Stereo Wave File on a song with a mono and a stereo audio
// track and a MIDI track writes sox's own mix of the regions (within one step
// of the last bit) at the song's rate and width, as long as the audio; the
// table covers 24 bits, the mono option, a one-block range, an abort and a
// MIDI-only song; Test Wave File and Launch CD Burner hand their files on.
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <cstdlib>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>

#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/ui/acidize_dialog.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/mixdown/mixdown.h"
#include "audiowork/mixdown/track_export.h"
#include "core/dialog_globals.h"
#include "core/file_dialog_options.h"
#include "core/file_paths.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/flash_messages.h"
#include "core/ui/progress_forms.h"
#include "editing/generation/track_generation.h"
#include "platform/paths.h"
#include "plugins/plugin_host.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

// Samples of a WAV as signed 32-bit values (sox's own conversion).
std::vector<int32_t> Samples32(const std::string& wav) {
  const std::string raw = wav + ".s32";
  RunCapture("sox '" + wav + "' -t raw -e signed -b 32 '" + raw + "'");
  const std::string bytes = ReadFileBytes(raw);
  std::vector<int32_t> v(bytes.size() / 4);
  std::memcpy(v.data(), bytes.data(), v.size() * 4);
  std::filesystem::remove(raw);
  return v;
}

// The largest difference in steps of the file's width ("" when the lengths differ).
int64_t WorstStep(const std::vector<int32_t>& got, const std::vector<int32_t>& want, int bits, size_t* at) {
  if (got.size() != want.size()) return -1;
  const int64_t step = int64_t(1) << (32 - bits);
  int64_t worst = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int64_t d = std::llabs(int64_t(got[i]) - want[i]) / step;
    if (d > worst) {
      worst = d;
      *at = i;
    }
  }
  return worst;
}

class MixdownEndToEnd : public ProgramTest {
 protected:
  void TearDown() override {
    MainOptions.SetByte(MainOpt::MergeToMono, 0);
    ProgramTest::TearDown();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string Tone(const std::string& name, double seconds, int hz, int bits) {
    const std::string path = dir + name + std::to_string(bits) + ".wav";
    RunCapture("sox -n -r 44100 -b " + std::to_string(bits) + " -c 1 '" + path + "' synth " + std::to_string(seconds) +
               " sine " + std::to_string(hz) + " vol 0.4");
    return path;
  }
  int64_t Frames(int32_t tick) { return FileBytesAtTick(tick) / (SongFileBits / 8); }

  struct TPlaced {
    std::string left, right;  // right empty: a mono region on both sides
    double gl, gr;
    int32_t tick;
  };
  // The song: track 1 mono (pan 40, volume 100) from tick 240, track 2 stereo
  // (balance 80, volume 90) from 0, track 3 MIDI. The regions as placed.
  std::vector<TPlaced> MakeSong(int bits, bool withMidi) {
    SetSongAudioFormat(44100, uint8_t(bits));
    const std::string m = Tone("m", 1.0, 440, bits), l = Tone("l", 1.5, 330, bits), r = Tone("r", 1.5, 550, bits);
    Song.TrackVars->TrackType[1] = 2;
    Song.TrackVars->TrackType[2] = Song.TrackVars->TrackType[50] = 3;
    EXPECT_TRUE(InsertWaveFileIntoTrack(240, kInsertWaveOverwrite, 1, m, false, false, 0, false));
    EXPECT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 2, l, false, false, 0, false));
    EXPECT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 50, r, false, false, 0, false));
    for (int slot : {1, 2, 50}) Song.TrackVars->PlayState[slot] = 2;  // heard, as an imported track is
    Song.MixerTable.Volume[1] = 100;
    Song.MixerTable.Pan[1] = 40;
    Song.MixerTable.Volume[2] = 90;
    Song.MixerTable.Pan[2] = 80;
    if (withMidi) {
      Song.TrackVars->TrackType[3] = 1;
      EXPECT_NE(InsertEvent(3, 0x90, 60, 100, 0, 240, false), nullptr);
    }
    const auto g = [](int level) { return std::pow(level / 127.0, 2); };
    // Pan 40 takes the right side to Round(100 x 40 / 63); balance 80 the
    // left to Round(90 x 47 / 63).
    return {{m, "", g(100), g(63), 240}, {l, r, g(67), g(90), 0}};
  }
  // sox's mix of the placed regions at the song's width.
  std::string SoxMix(const std::vector<TPlaced>& parts, int bits) {
    std::string mix = "sox -D -m";
    int n = 0;
    for (const TPlaced& p : parts) {
      const std::string out = dir + "part" + std::to_string(++n) + ".wav";
      char gains[128];
      std::string cmd;
      if (p.right.empty()) {
        std::snprintf(gains, sizeof gains, "remix 1v%.12f 1v%.12f", p.gl, p.gr);
        cmd = "sox '" + p.left + "' -e floating-point -b 32 '" + out + "' " + gains;
      } else {
        std::snprintf(gains, sizeof gains, "remix 1v%.12f 2v%.12f", p.gl, p.gr);
        cmd = "sox -M '" + p.left + "' '" + p.right + "' -e floating-point -b 32 '" + out + "' " + gains;
      }
      RunCapture(cmd + " pad " + std::to_string(Frames(p.tick)) + "s");
      mix += " -v 1 '" + out + "'";
    }
    const std::string expected = dir + "expected" + std::to_string(bits) + ".wav";
    RunCapture(mix + " -e signed -b " + std::to_string(bits) + " '" + expected + "'");
    return expected;
  }
  // Frames from the start to the end of the last region.
  int64_t AudioEndFrames(const std::vector<TPlaced>& parts) {
    int64_t end = 0;
    for (const TPlaced& p : parts) end = std::max(end, Frames(p.tick) + Soxi("-s", p.left));
    return end;
  }
  // Merge to Stereo Wave File from the menu into out, the MIDI question (when
  // asked) and the closing question answered No.
  void MergeFromMenu(const std::string& out, bool midiQuestion) {
    if (midiQuestion) AnswerBox(QMessageBox::No);
    AnswerFile(out);
    AnswerBox(QMessageBox::No);
    Trigger("MenuMergeWave");
  }

  std::string dir = MakeTempDir("mixdown_e2e");
};

TEST_F(MixdownEndToEnd, MergeToStereoWaveFromTheMenuIsSoxsMixOfTheOpenedSong) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  const auto partsAsMade = MakeSong(16, true);
  // Saved and opened again, as a user's song is.
  const std::string seq = dir + "song.SEQ";
  AnswerFile(seq);
  Trigger("MenuSaveAs");
  Trigger("MenuNew");
  AnswerFile(seq);
  Trigger("MenuOpen");
  ASSERT_EQ(Song.TrackVars->TrackType[2], 3);
  // Track 1's trim in the plug-in host lowers it by 6 dB in the mix.
  ASSERT_NE(DXPluginHostForm, nullptr);
  DXPluginHostForm->SetTrackTrimDB(1, -6);
  auto parts = partsAsMade;
  parts[0].gl *= std::pow(10.0, -6 / 20.0);
  parts[0].gr *= std::pow(10.0, -6 / 20.0);

  const std::string out = dir + "merged.wav";
  boxes.clear();
  MergeFromMenu(out, true);
  ASSERT_TRUE(std::filesystem::exists(out));
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find(PS(3355)), std::string::npos) << boxes[0];
  EXPECT_NE(boxes.back().find(PS(3360)), std::string::npos) << boxes.back();
  EXPECT_EQ(Soxi("-c", out), 2);
  EXPECT_EQ(Soxi("-r", out), 44100);
  EXPECT_EQ(Soxi("-b", out), 16);
  EXPECT_EQ(Soxi("-s", out), AudioEndFrames(parts));
  const std::vector<int32_t> got = Samples32(out), want = Samples32(SoxMix(parts, 16));
  size_t at = 0;
  EXPECT_LE(WorstStep(got, want, 16, &at), 1) << "at frame " << at / 2;
  // Both tracks sound on both sides.
  int32_t peakL = 0, peakR = 0;
  for (size_t i = 0; i + 1 < got.size(); i += 2) {
    peakL = std::max(peakL, std::abs(got[i] / 65536));
    peakR = std::max(peakR, std::abs(got[i + 1] / 65536));
  }
  EXPECT_GT(peakL, 4000);
  EXPECT_GT(peakR, 4000);

  // The same song played on the null device: its file begins with the
  // mixdown's samples.
  const std::string played = dir + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  Trigger("MenuPlayFromStart");
  const int64_t frames = AudioEndFrames(parts);
  for (int i = 0; i < 3000 && (!std::filesystem::exists(played) || Soxi("-s", played) < frames); ++i) {
    Pump();
    QThread::msleep(10);
  }
  // The song may have ended by itself.
  if (QAction* stop = form->findChild<QAction*>("MenuStop"); stop && stop->isEnabled()) stop->trigger();
  for (int i = 0; i < 50; ++i) Pump();
  unsetenv("VXW_AUDIO_WAV");
  std::vector<int32_t> heard = Samples32(played);
  ASSERT_GE(heard.size(), got.size());
  heard.resize(got.size());
  EXPECT_LE(WorstStep(heard, got, 16, &at), 0) << "at frame " << at / 2;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  DXPluginHostForm->SetTrackTrimDB(1, 0);
}

class MixdownTable : public MixdownEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(MixdownTable, StereoMonoRangeAndAbortAtTheSongsWidth) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  {
    const int bits = GetParam();
    const auto parts = MakeSong(bits, false);
    const std::vector<int32_t> want = Samples32(SoxMix(parts, bits));

    // Stereo at the song's width.
    const std::string stereo = dir + "stereo" + std::to_string(bits) + ".wav";
    MergeFromMenu(stereo, false);
    EXPECT_EQ(Soxi("-b", stereo), bits);
    EXPECT_EQ(Soxi("-c", stereo), 2);
    size_t at = 0;
    EXPECT_LE(WorstStep(Samples32(stereo), want, bits, &at), 1) << "at " << at;

    // The mono option: the average of both sides, at the song's width as
    // the header says.
    MainOptions.SetByte(MainOpt::MergeToMono, 1);
    const std::string mono = dir + "mono" + std::to_string(bits) + ".wav";
    MergeFromMenu(mono, false);
    MainOptions.SetByte(MainOpt::MergeToMono, 0);
    EXPECT_EQ(Soxi("-c", mono), 1);
    EXPECT_EQ(Soxi("-b", mono), bits);
    const int64_t frames = AudioEndFrames(parts);
    EXPECT_EQ(Soxi("-s", mono), frames);
    EXPECT_EQ(int64_t(std::filesystem::file_size(mono)), 44 + 2 + frames * bits / 8 + (frames * bits / 8) % 2)
        << "header and data of mono samples";
    std::vector<int32_t> wantMono(want.size() / 2);
    for (size_t i = 0; i < wantMono.size(); ++i) wantMono[i] = int32_t((int64_t(want[2 * i]) + want[2 * i + 1]) / 2);
    EXPECT_LE(WorstStep(Samples32(mono), wantMono, bits, &at), 1) << "at " << at;

    // From = Thru renders one block, from From on.
    FromValue = ThruValue = 120;
    std::string outName;
    const std::string range = dir + "range" + std::to_string(bits) + ".wav";
    ASSERT_TRUE(MixdownSongToAudioFile(false, false, false, outName, true, "~", range));
    EXPECT_EQ(outName, range);
    EXPECT_EQ(Soxi("-s", range), 4096);
    const std::vector<int32_t> block = Samples32(range);
    const size_t from = size_t(Frames(120)) * 2;
    ASSERT_GE(want.size(), from + block.size());
    EXPECT_LE(WorstStep(block, std::vector<int32_t>(want.begin() + from, want.begin() + from + block.size()), bits, &at),
              1);

    // Abort in the progress window: a valid, shorter file of whole blocks.
    QTimer abort;
    QObject::connect(&abort, &QTimer::timeout, [&abort] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TProgressForm*>(w); p && p->isVisible()) {
          p->AbortButton->click();
          abort.stop();
        }
    });
    abort.start(0);
    const std::string aborted = dir + "aborted" + std::to_string(bits) + ".wav";
    MergeFromMenu(aborted, false);
    const int64_t n = Soxi("-s", aborted);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, frames);
    EXPECT_EQ(n % 4096, 0);
    EXPECT_EQ(int64_t(std::filesystem::file_size(aborted)), 46 + n * 2 * bits / 8);
    EXPECT_LE(WorstStep(Samples32(aborted), std::vector<int32_t>(want.begin(), want.begin() + n * 2), bits, &at), 1);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

INSTANTIATE_TEST_SUITE_P(Bits, MixdownTable, ::testing::Values(16, 24));

// A song of MIDI tracks that no soft synth plays reaches no audio: after the
// question about its silent tracks, the mixdown writes one block of silence
// and offers to test the file, as for any other render.
TEST_F(MixdownEndToEnd, MidiOnlySongAsksAboutSilentTracksAndWritesOneSilentBlock) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  Song.TrackVars->TrackType[3] = 1;
  ASSERT_NE(InsertEvent(3, 0x90, 60, 100, 0, 240, false), nullptr);
  const std::string out = dir + "midi.wav";
  boxes.clear();
  MergeFromMenu(out, true);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_NE(boxes[0].find(PS(3355)), std::string::npos) << boxes[0];
  EXPECT_NE(boxes.back().find(out + " " + PS(3360)), std::string::npos) << boxes.back();
  ASSERT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(Soxi("-c", out), 2);
  EXPECT_GT(Soxi("-s", out), 0);
  const std::vector<int32_t> got = Samples32(out);
  ASSERT_FALSE(got.empty());
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](int32_t v) { return v == 0; }));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Save As to compressed audio mixes the song down and encodes it:
// ffprobe finds the codec, two channels and the song's length (within one
// frame of the codec).
TEST_F(MixdownEndToEnd, SaveAsCompressedAudioEncodesTheMixdown) {
  if (!HaveSox() || std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox or ffprobe missing";
  ASSERT_TRUE(StartUp());
  const auto parts = MakeSong(16, false);
  const double seconds = AudioEndFrames(parts) / 44100.0;
  struct TCase {
    const char* name;
    const char* codec;
    double frameSeconds;
  } cases[] = {{"song.m4a", "aac", 1024 / 44100.0 * 3}, {"song.wma", "wmav2", 4096 / 44100.0 * 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir + c.name;
    AnswerFile(target);
    Trigger("MenuSaveAs");
    for (int i = 0; i < 20; ++i) Pump();
    ASSERT_TRUE(std::filesystem::exists(target));
    const std::string probe = "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,channels -show_entries "
                              "format=duration -of default=nw=1 '" + target + "'";
    const std::string info = RunCapture(probe);
    EXPECT_NE(info.find(std::string("codec_name=") + c.codec), std::string::npos) << info;
    EXPECT_NE(info.find("channels=2"), std::string::npos) << info;
    const size_t at = info.find("duration=");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_NEAR(std::stod(info.substr(at + 9)), seconds, c.frameSeconds) << info;
    EXPECT_FALSE(std::filesystem::exists(TempFolderPath() + "TEMP123A.WAV"));
  }
}

// File > Audio Files > Export of the stereo track to M4A: both sides joined,
// encoded, and the temporary channel files gone.
TEST_F(MixdownEndToEnd, ExportOfAStereoTrackToM4AFromTheMenu) {
  if (!HaveSox() || std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox or ffprobe missing";
  ASSERT_TRUE(StartUp());
  const auto parts = MakeSong(16, false);
  Song.TrackVars->CurrentTrack = 2;
  FromValue = 0;
  ThruValue = 240 * 10;
  const std::string target = dir + "track.m4a";
  AnswerFile(target);
  Trigger("MenuExporttoWaveFile");
  for (int i = 0; i < 20; ++i) Pump();
  ASSERT_TRUE(std::filesystem::exists(target));
  const std::string info = RunCapture("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,channels "
                                      "-show_entries format=duration -of default=nw=1 '" + target + "'");
  EXPECT_NE(info.find("codec_name=aac"), std::string::npos) << info;
  EXPECT_NE(info.find("channels=2"), std::string::npos) << info;
  const size_t at = info.find("duration=");
  ASSERT_NE(at, std::string::npos) << info;
  EXPECT_NEAR(std::stod(info.substr(at + 9)), Soxi("-s", parts[1].left) / 44100.0, 3 * 1024 / 44100.0) << info;
  for (const char* temp : {"TEMPL.WAV", "TEMPR.WAV", "TEMPSTEREO.WAV"})
    EXPECT_FALSE(std::filesystem::exists(TempFolderPath() + temp)) << temp;

  // The type is remembered through the configuration file: the next export
  // proposes an .M4A name and its dialog opens on that type.
  WriteConfigFile();
  RememberExportExtension(".WAV");
  ASSERT_TRUE(ReadConfigFile());
  TrackNames[2] = "Keys";
  std::string proposed, type;
  answers.push_back([&](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    const QStringList files = fd->selectedFiles();
    proposed = files.isEmpty() ? std::string() : files.front().toStdString();
    type = fd->selectedNameFilter().toStdString();
    d->reject();
  });
  Trigger("MenuExporttoWaveFile");
  for (int i = 0; i < 20; ++i) Pump();
  TrackNames[2].clear();
  EXPECT_EQ(std::filesystem::path(proposed).filename().string(), "Keys_0.M4A");
  EXPECT_NE(type.find("*.M4A"), std::string::npos) << type;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Export with nothing highlighted: the whole song becomes the range (up to
// 100 ticks past its end, and it stays so), and the whole track is written.
TEST_F(MixdownEndToEnd, ExportWithNothingHighlightedWritesTheWholeTrack) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  const auto parts = MakeSong(16, false);
  Song.TrackVars->CurrentTrack = 1;
  FromValue = ThruValue = 240;
  const std::string target = dir + "whole.wav";
  AnswerFile(target);
  Trigger("MenuExporttoWaveFile");
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) + 100);
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_NEAR(Soxi("-s", target), Soxi("-s", parts[0].left), 4410);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Audio Files > Export proposes the track's name in the folder the
// save dialogs last used, and with the loop dialog's pop-up option on the
// written WAV opens that dialog; with it off no dialog follows.
TEST_F(MixdownEndToEnd, TrackExportStartsInTheRememberedFolderAndPopsUpTheLoopDialog) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  MakeSong(16, false);
  Song.TrackVars->CurrentTrack = 1;
  TrackNames[1] = "Lead";
  FromValue = 0;
  ThruValue = 240 * 10;
  const std::string remembered = dir + "remembered/";
  std::filesystem::create_directories(remembered);
  MainOptions.SetBool(MainOpt::SeparateDialogFolders, true);
  SetLastSaveFolderOption(remembered);
  const bool popUp = MainOptions.GetBool(MainOpt::AcidizePopUpAfterWavSave);
  struct TSeen {
    std::string proposed, loopDialogFile;
    int loopDialogs = 0;
  } seen;
  const auto exportOnce = [&](bool loopDialogExpected) {
    answers.push_back([&seen](QDialog* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(fd, nullptr);
      const QStringList files = fd->selectedFiles();
      seen.proposed = files.isEmpty() ? std::string() : files.front().toStdString();
      fd->selectFile(QString::fromStdString(seen.proposed));
      static_cast<QDialog*>(fd)->accept();
    });
    if (loopDialogExpected)
      answers.push_back([&seen](QDialog* d) {
        if (d->objectName() == "AcidizeWavDlg") ++seen.loopDialogs, seen.loopDialogFile = Acidize.AcidizeFileName;
        d->reject();
      });
    Trigger("MenuExporttoWaveFile");
    for (int i = 0; i < 20; ++i) Pump();
  };
  MainOptions.SetBool(MainOpt::AcidizePopUpAfterWavSave, true);
  exportOnce(true);
  EXPECT_EQ(seen.proposed, remembered + "Lead_0.WAV");
  EXPECT_TRUE(std::filesystem::exists(remembered + "Lead_0.WAV"));
  EXPECT_EQ(seen.loopDialogs, 1);
  EXPECT_EQ(seen.loopDialogFile, remembered + "Lead_0.WAV");

  MainOptions.SetBool(MainOpt::AcidizePopUpAfterWavSave, false);
  exportOnce(false);
  EXPECT_EQ(seen.proposed, remembered + "Lead_1.WAV");
  EXPECT_TRUE(std::filesystem::exists(remembered + "Lead_1.WAV"));
  EXPECT_EQ(seen.loopDialogs, 1);
  MainOptions.SetBool(MainOpt::AcidizePopUpAfterWavSave, popUp);
  TrackNames[1].clear();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Export Acid Loop: a MIDI track is refused with a tip; on an audio track a
// range off the beats is offered rounding, the save dialog starts in the
// Vivoparts library's loops folder, the loop-information dialog opens on the
// written file and the loop heads the recent loops. The dialog's folder
// options come back afterwards.
TEST_F(MixdownEndToEnd, ExportAcidLoopRoundsToBeatsAndWritesIntoTheLoopsFolder) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  MakeSong(16, true);
  Song.TrackVars->CurrentTrack = 3;
  Trigger("MenuExportAcidLoop");
  EXPECT_TRUE(std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                          [](const std::string& line) { return line.find(PS(6047)) != std::string::npos; }));

  const std::string vivoparts = dir + "vivoparts/";
  std::filesystem::create_directories(vivoparts + "loops/Funk");
  MainOptions.SetShortString(MainOpt::VivopartsFolder, 255, vivoparts);
  MainOptions.SetBool(MainOpt::SeparateDialogFolders, false);
  const std::string savedFolder = LastSaveFolderOption();
  Song.TrackVars->CurrentTrack = 1;
  TrackNames[1] = "Groove";
  const int32_t beat = Song.TempoVars->PPQ;
  FromValue = 10;
  ThruValue = 8 * beat;
  // The last export went to MP3; a loop is still offered as WAV alone.
  MainOptions.SetShortString(MainOpt::RenderExtension, 10, ".MP3");
  std::string proposed, loopDialogFile;
  QStringList types;
  answers.push_back([](QDialog* d) { d->findChild<QPushButton*>("Choice2")->click(); });
  answers.push_back([&](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    proposed = fd->selectedFiles().value(0).toStdString();
    types = fd->nameFilters();
    fd->selectFile(QString::fromStdString(vivoparts + "loops/Funk/Groove_0.WAV"));
    static_cast<QDialog*>(fd)->accept();
  });
  answers.push_back([&](QDialog* d) {
    if (d->objectName() == "AcidizeWavDlg") loopDialogFile = Acidize.AcidizeFileName;
    d->reject();
  });
  Trigger("MenuExportAcidLoop");
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(FromValue, 0) << "10 ticks is less than half a beat";
  EXPECT_EQ(ThruValue, 8 * beat);
  EXPECT_EQ(proposed, vivoparts + "loops/Groove_0.WAV");
  ASSERT_EQ(types.size(), 1) << types.join("|").toStdString();
  EXPECT_TRUE(types[0].contains("*.WAV", Qt::CaseInsensitive)) << types[0].toStdString();
  EXPECT_TRUE(std::filesystem::exists(vivoparts + "loops/Funk/Groove_0.WAV"));
  EXPECT_EQ(loopDialogFile, vivoparts + "loops/Funk/Groove_0.WAV");
  ASSERT_FALSE(FavoriteNames(kFavLoops).empty());
  EXPECT_EQ(FavoriteNames(kFavLoops)[0], "funk/groove_0.wav");
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::SeparateDialogFolders));
  EXPECT_EQ(LastSaveFolderOption(), savedFolder);
  TrackNames[1].clear();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The Tracks window's track menu saves its audio track through the same
// export: with no range the whole song (and 100 ticks more) of that track.
TEST_F(MixdownEndToEnd, TrackMenuSavesItsAudioTrackAsWave) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  const auto parts = MakeSong(16, false);
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  Song.TrackVars->CurrentTrack = 2;
  FromValue = ThruValue = 480;
  const std::string target = dir + "menu_track.wav";
  AnswerFile(target);
  tracks->InstImageFrame->PopupTrackingNumber = 1;
  tracks->InstImageFrame->MenuSaveAudioToWav->trigger();
  for (int i = 0; i < 20; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) + 100);
  ASSERT_TRUE(std::filesystem::exists(target));
  // Track 1's mono tone, from its region's start (the export skips the
  // silence before the first region).
  TWav got, tone;
  std::string why;
  ASSERT_TRUE(ParseWav(test::ReadFileBytes(target), got, why)) << why;
  ASSERT_TRUE(ParseWav(test::ReadFileBytes(parts[0].left), tone, why)) << why;
  ASSERT_EQ(got.Bits, 16);
  ASSERT_EQ(tone.Channels, 1);
  const auto sample = [](const TWav& w, size_t frame) {
    const size_t at = frame * static_cast<size_t>(w.Channels) * 2;
    return static_cast<int16_t>(uint8_t(w.Data[at]) | uint8_t(w.Data[at + 1]) << 8);
  };
  const size_t toneFrames = tone.Data.size() / 2;
  ASSERT_EQ(got.Data.size() / (2 * static_cast<size_t>(got.Channels)), toneFrames);
  for (size_t k = 0; k < toneFrames; ++k) ASSERT_EQ(sample(got, k), sample(tone, k)) << k;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Test Wave File hands the chosen file to the desktop's opener as one
// argument; Launch CD Burner merges to the WAV, names it in "BURN.TXT" and
// says that no burner exists, naming the WAV.
// A disk that fills during the render (a file-size limit smaller than the
// mix; the program ignores SIGXFSZ, so the write fails as on a full disk):
// the error box opens above the progress window as the active window, enabled
// though the main window is disabled meanwhile; no file is left, and the
// program goes on to a full mixdown once there is room.
TEST_F(MixdownEndToEnd, ADiskFullDuringTheRenderIsToldAboveTheProgressWindow) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  MakeSong(16, false);
  const std::string full = dir + "full/";
  std::filesystem::create_directories(full);
  struct TSeen {
    bool Progress = false, Active = false, Enabled = false, OnTop = false;
    std::string Text;
  } seen;
  AnswerFile(full + "merged.wav");
  answers.push_back([&seen](QDialog* d) {
    QPointer<QDialog> box(d);
    // The window system activates the box shortly after it is shown.
    auto* poll = new QTimer(d);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, d, [&seen, box, poll, waited] {
      if (!box) return;
      if (QApplication::activeWindow() != box && waited->elapsed() < 5000) return;
      poll->stop();
      seen.Progress = ShownProgressWindow() != nullptr && ShownProgressWindow() != box;
      seen.Active = QApplication::activeWindow() == box;
      seen.Enabled = box->isEnabled();
      seen.OnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      seen.Text = BoxText(box).toStdString();
      if (box->isEnabled()) Press(box, QMessageBox::Ok);
      else box->done(QDialog::Rejected);  // a user could not have answered it
    });
    poll->start(10);
  });
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Trigger("MenuMergeWave");
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // The box names the file and the full disk, and the room the mix needs.
  const std::string target = full + "merged.wav";
  EXPECT_EQ(seen.Text.find(PS(1516) + ": " + target), 0u) << seen.Text;
  EXPECT_NE(seen.Text.find(PS(13)), std::string::npos) << seen.Text;
  const size_t required = seen.Text.find(" " + PS(1613));
  ASSERT_NE(required, std::string::npos) << seen.Text;
  const size_t figure = seen.Text.find_last_of(' ', required - 1) + 1;
  const int64_t needed = std::stoll(seen.Text.substr(figure, required - figure));
  EXPECT_TRUE(seen.Progress) << "the progress window was not showing";
  EXPECT_TRUE(seen.Active) << "the box was not the active window";
  EXPECT_TRUE(seen.Enabled) << "the box could not be clicked";
  EXPECT_TRUE(seen.OnTop);
  EXPECT_TRUE(std::filesystem::is_empty(full)) << "a partial file was left";
  EXPECT_EQ(ShownProgressWindow(), nullptr);
  EXPECT_TRUE(form->isEnabled());

  // With room again the same merge writes the whole mix.
  const std::string out = full + "merged.wav";
  MergeFromMenu(out, false);
  EXPECT_EQ(Soxi("-c", out), 2);
  EXPECT_GT(Soxi("-s", out), 44100);
  EXPECT_EQ(needed, static_cast<int64_t>(std::filesystem::file_size(out))) << "the room the box asked for";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A mixdown into a folder of its own (a USB stick's, say) leaves no hold on
// it: the process's working folder stays the one it was started in and no
// file there is open, so the stick can be unmounted; the program's file
// dialogs still begin there.
TEST_F(MixdownEndToEnd, AMixdownHoldsNoFolder) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::filesystem::path started = std::filesystem::current_path();
  ASSERT_TRUE(StartUp());
  MakeSong(16, false);
  const std::string stick = dir + "stick/";
  std::filesystem::create_directories(stick);
  MergeFromMenu(stick + "merged.wav", false);
  ASSERT_TRUE(std::filesystem::exists(stick + "merged.wav"));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/self/cwd"), started);
  const std::string held = std::filesystem::canonical(stick).string();
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string open = std::filesystem::read_symlink(fd.path(), ec).string();
    EXPECT_NE(open.rfind(held, 0), 0u) << open << " is still open";
  }
  EXPECT_EQ(CurrentFolderPath(), held);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(MixdownEndToEnd, TestWaveFileAndCdBurnerHandTheirFilesOn) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string log = dir + "xdg.log";
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (std::string(VX_STUB_BIN_DIR) + ":" + oldPath).c_str(), 1);
  setenv("XDG_OPEN_LOG", log.c_str(), 1);
  ASSERT_TRUE(StartUp());
  const std::string wav = dir + "a song; rm -rf x.wav";
  WriteFileBytes(wav, MakeWav(2, 44100, 16, std::string(400, '\0')));
  AnswerFile(wav);
  Trigger("MenuTestWaveFileorCompressedFile");
  for (int i = 0; i < 400 && ReadFileBytes(log).find('\n', 2) == std::string::npos; ++i) {
    Pump();
    QThread::msleep(10);
  }
  EXPECT_EQ(ReadFileBytes(log), "1\n" + wav + "\n");

  MakeSong(16, false);
  const std::string burn = dir + "burn.wav";
  boxes.clear();
  AnswerBox(QMessageBox::Yes);  // merge first
  AnswerFile(burn);
  Trigger("MenuLaunchCDBurner");
  for (int i = 0; i < 50 && boxes.size() < 3; ++i) Pump();
  EXPECT_EQ(Soxi("-c", burn), 2);
  EXPECT_EQ(ReadFileBytes(ProgramFolderPath() + "BURN.TXT"), burn + "\r\n");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[0].find(PS(1854)), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[2].find(PS(1852)), std::string::npos) << boxes[2];
  EXPECT_NE(boxes[2].find(burn), std::string::npos) << boxes[2];
  setenv("PATH", oldPath.c_str(), 1);
  unsetenv("XDG_OPEN_LOG");
}

}  // namespace
}  // namespace vx::test
