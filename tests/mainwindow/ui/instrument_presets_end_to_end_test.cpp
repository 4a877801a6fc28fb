// Sampler presets through the program's start-up, offscreen, on the null
// audio device: the track's "Select Orrery MIDI Synth patch..." item opens
// the list chooser over the presets the build rendered; a filter of two
// words and a click pick the nylon guitar, which loads the sampler with its
// sample into port 17 and routes the track there. Played, the track's A4
// sounds at 440 Hz; saved as .SEQ and opened again after File > New, the
// preset is back; item 0 of the chooser unloads it.
#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/kxm_layout.h"
#include "accompaniment/trk_file.h"
#include "accompaniment/zero_run.h"
#include "core/flash_messages.h"
#include "song/text_pool.h"
#include "settings/song_file_settings.h"
#include "accompaniment/list_chooser.h"
#include "accompaniment/ui/list_chooser_dialog.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/shared_records.h"
#include "core/song_texts.h"
#include "platform/devices/audio.h"
#include "mixer/addon_launcher.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_list.h"
#include "settings/program_start.h"
#include "song/track_presets.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "tests/mainwindow/ui/kxm_builder.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

const bool g_presetsLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

constexpr int kRate = 44100;
constexpr const char* kNylon = "ORRERY 24 Nylon Guitar.tgs";

// The fundamental of a stretch of sound by autocorrelation: the shortest lag
// (50-1000 Hz) whose correlation comes within 10 % of the best one.
double PitchOf(const std::vector<double>& s) {
  const int minLag = kRate / 1000, maxLag = kRate / 50;
  const size_t n = s.size() - size_t(maxLag);
  std::vector<double> r(size_t(maxLag) + 1, 0.0);
  double best = 0;
  for (int lag = minLag; lag <= maxLag; ++lag) {
    double sum = 0, e1 = 0, e2 = 0;
    for (size_t i = 0; i < n; ++i) {
      sum += s[i] * s[i + size_t(lag)];
      e1 += s[i] * s[i];
      e2 += s[i + size_t(lag)] * s[i + size_t(lag)];
    }
    r[size_t(lag)] = e1 > 0 && e2 > 0 ? sum / std::sqrt(e1 * e2) : 0;
    best = std::max(best, r[size_t(lag)]);
  }
  for (int lag = minLag + 1; lag < maxLag; ++lag) {
    const double v = r[size_t(lag)];
    if (v >= 0.9 * best && v >= r[size_t(lag - 1)] && v >= r[size_t(lag + 1)]) {
      // Parabolic interpolation around the peak.
      const double a = r[size_t(lag - 1)], c = r[size_t(lag + 1)], d = a - 2 * v + c;
      const double shift = d != 0 ? 0.5 * (a - c) / d : 0;
      return kRate / (lag + shift);
    }
  }
  return 0;
}

// The lines of the plug-in scan's log that name a plug-in.
std::string ScanLogAbout(const std::string& name) {
  const std::string log = ReadFileBytes(PluginFilePath("PluginScanLog.log"));
  std::string lines;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    if (log.compare(at, end - at, name) != 0 && log.substr(at, end - at).find(name) != std::string::npos)
      lines += log.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return lines;
}

class InstrumentPresetsEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_presetsLv2Path);
    ProgramTest::SetUp();
    // The lists of one shared scan: these cases do not test the scan.
    SharedPluginScan::Place();
    dir_ = MakeTempDir("presets_e2e");
  }
  void TearDown() override {
    if (form) form->StopButtonClick();
    for (int i = 0; i < 10; ++i) Pump();
    unsetenv("VXW_AUDIO_WAV");
    GenBridge.HNFolder.clear();
    ProgramTest::TearDown();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // The Tracks window's instrument menu of the track, popped up as a click
  // on its picture does; the Orrery item's caption.
  std::string PopUp(int track) {
    TArrangerWindow* tracks = TArrangerWindow::Instance;
    if (!tracks || !tracks->InstImageFrame) return "";
    frame_ = tracks->InstImageFrame;
    frame_->InstImagePopupMenu->setProperty("tag", track);
    frame_->InstImagePopupMenuPopup();
    return frame_->MenuSelectOrreryPatch->text().toStdString();
  }
  // The next dialog is the list chooser: the filter typed into its field,
  // the row clicked, OK clicked.
  void AnswerChooser(const std::string& filter, int row, const std::string& screenshot = "") {
    answers.push_back([this, filter, row, screenshot](QDialog* d) {
      auto* x = qobject_cast<Txsl2Dialog*>(d);
      if (!x) {
        d->reject();
        return;
      }
      chooserCaption = x->windowTitle().toStdString();
      chooserShowFolder = x->Button1->isVisibleTo(x);
      x->Edit1->setFocus();
      QTest::keyClicks(x->Edit1, QString::fromStdString(filter));
      chooserRows.clear();
      for (int i = 0; i < x->ListBox1->count(); ++i) chooserRows.push_back(x->ListBox1->item(i)->text().toStdString());
      if (row < x->ListBox1->count()) {
        QListWidgetItem* item = x->ListBox1->item(row);
        QTest::mouseClick(x->ListBox1->viewport(), Qt::LeftButton, {}, x->ListBox1->visualItemRect(item).center());
      }
      chooserMemo = x->MemoID201->toPlainText().toStdString();
      if (!screenshot.empty()) SaveScreenshot(x, QString::fromStdString(screenshot));
      QTest::mouseClick(x->OK, Qt::LeftButton);
    });
  }
  std::string dir_;
  TInstImagePopupMenuFrame* frame_ = nullptr;
  std::string chooserCaption, chooserMemo;
  std::vector<std::string> chooserRows;
  bool chooserShowFolder = false;
};

TEST_F(InstrumentPresetsEndToEnd, APresetFromTheTrackMenuPlaysAtTheNotesPitchAndComesBackWithTheSong) {
  const std::string hn = VX_BUILD_DIR "/HN/";
  if (!std::filesystem::exists(hn + "DX Settings/" + kNylon)) GTEST_SKIP() << "the build rendered no presets";
  std::string sampler;
  if (!FindOrrerySynthDll(sampler)) GTEST_SKIP() << "samplv1-lv2 is not installed";
  const std::string played = dir_ + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  GenBridge.HNFolder = hn;  // the generator folder the build lays out (the test program is not beside it)
  ASSERT_NE(DXPluginHostForm, nullptr);
  SetSongOptByte(kOptRealTimeEffects, 1);
  ASSERT_FALSE(DXPluginHostForm->IsSoftSynthPortLoaded(17));

  // A MIDI track with one long A4 from beat 2.
  const int32_t ppq = Song.TempoVars->PPQ;
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->Port[1] = 1;
  Song.TrackVars->Channel[1] = 1;
  Song.TrackVars->PlayState[1] = 2;
  TrackNames[1] = "Guitar";
  ASSERT_NE(InsertEvent(1, 0x90, 69, 100, ppq, uint16_t(4 * ppq), false), nullptr);
  // A controller on port 1 well after the note keeps the song playing.
  Song.TrackVars->TrackType[2] = 1;
  Song.TrackVars->Port[2] = 1;
  Song.TrackVars->Channel[2] = 2;
  ASSERT_NE(InsertEvent(2, 0xB1, 7, 100, 12 * ppq, 0, false), nullptr);

  // The menu item shows the track has no preset; the chooser narrowed by two
  // words keeps "no preset" (the current item) and the nylon guitar.
  EXPECT_EQ(PopUp(1), PS(5746) + "[]");
  AnswerChooser("guitar, NYLON", 1, "instrument_preset_chooser_filtered");
  frame_->MenuSelectOrreryPatch->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(chooserCaption, PS(32773) + "Guitar");
  EXPECT_TRUE(chooserShowFolder);
  EXPECT_EQ(chooserRows, (std::vector<std::string>{PS(5693), kNylon}));
  EXPECT_NE(chooserMemo.find("nylon-string guitar"), std::string::npos) << chooserMemo;
  ASSERT_TRUE(DXPluginHostForm->IsSoftSynthPortLoaded(17))
      << "the preset is loaded into the first free port; the plug-in scan said: " << ScanLogAbout("samplv1");
  EXPECT_EQ(DXPluginHostForm->Group(67)->PlugCLSIDStr[0], kOrrerySamplerUri);
  EXPECT_EQ(Song.TrackVars->Port[1], 17);
  EXPECT_EQ(TrackPresetName(1), kNylon);
  EXPECT_EQ(Song.TrackVars->Patch[1], 24) << "the patch the preset's name gives";
  EXPECT_EQ(PopUp(1), PS(5746) + "[" + kNylon + "]");

  // Played: the note sounds through the sampler at its own pitch.
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor(
      [&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + 3u * kRate * 4; },
      40000));
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();
  const std::vector<int16_t> heard = PlayedSamples(played);
  ASSERT_GT(heard.size(), size_t(3 * kRate * 2));
  std::vector<double> left(heard.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) left[i] = heard[i * 2] / 32768.0;
  size_t onset = 0;
  while (onset < left.size() && std::fabs(left[onset]) < 0.01) ++onset;
  ASSERT_LT(onset, left.size()) << "the track stayed silent";
  EXPECT_GE(double(onset) / kRate, 0.5 - 0.06) << "the note is at beat 2 (120 BPM)";
  ASSERT_GT(left.size(), onset + kRate);
  const std::vector<double> stretch(left.begin() + long(onset + kRate / 10), left.begin() + long(onset + kRate / 10 + kRate / 2));
  double rms = 0;
  for (double v : stretch) rms += v * v;
  rms = std::sqrt(rms / double(stretch.size()));
  EXPECT_GT(rms, 0.005) << "not silent";
  EXPECT_NEAR(PitchOf(stretch), 440.0, 440.0 * 0.015) << "A4 played from a middle-C sample";

  // Saved as .SEQ, cleared by File > New, opened again: the preset is back.
  const std::string seq = dir_ + "Guitar.SEQ";
  answers.push_back([seq](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    if (!fd) {
      d->reject();
      return;
    }
    for (const QString& f : fd->nameFilters())
      if (f.contains("*.SEQ")) fd->selectNameFilter(f);
    fd->selectFile(QString::fromStdString(seq));
    static_cast<QDialog*>(fd)->accept();
  });
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(seq)) << (boxes.empty() ? std::string("no box") : boxes.back());
  Trigger("MenuNew");
  EXPECT_FALSE(DXPluginHostForm->IsSoftSynthPortLoaded(17));
  EXPECT_EQ(TrackPresetName(1), "");
  AnswerFile(seq);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, seq);
  EXPECT_EQ(TrackPresetName(1), kNylon);
  EXPECT_EQ(Song.TrackVars->Port[1], 17);
  ASSERT_TRUE(DXPluginHostForm->IsSoftSynthPortLoaded(17));
  EXPECT_EQ(DXPluginHostForm->Group(67)->PlugCLSIDStr[0], kOrrerySamplerUri);
  EXPECT_EQ(PopUp(1), PS(5746) + "[" + kNylon + "]");

  // Item 0 unloads it: the port holds no synth and the track no preset.
  AnswerChooser("", 0);
  frame_->MenuSelectOrreryPatch->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(DXPluginHostForm->IsSoftSynthPortLoaded(17));
  EXPECT_EQ(TrackPresetName(1), "");
  EXPECT_EQ(PopUp(1), PS(5746) + "[]");
  EXPECT_TRUE(Song.SongModified);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// An accompaniment song file that names instrument presets for its parts
// (six letters each): File > Open loads the guitar's preset into the sampler
// on port 17 and routes the guitar track there, so the guitar part's A4 plays
// through it at 440 Hz; a name with no preset behind it is reported for its
// track and the track keeps its General MIDI sound.
// An add-on watching the program's MIDI (the output capture) sees the
// program change the preset sends to its synth, recorded for port 32; the
// preset takes the first port whose group is empty.
TEST_F(InstrumentPresetsEndToEnd, TheCaptureOfAnAddOnSeesThePresetsProgramChange) {
  const std::string hn = VX_BUILD_DIR "/HN/";
  if (!std::filesystem::exists(hn + "DX Settings/" + kNylon)) GTEST_SKIP() << "the build rendered no presets";
  std::string sampler;
  if (!FindOrrerySynthDll(sampler)) GTEST_SKIP() << "samplv1-lv2 is not installed";
  ASSERT_TRUE(StartUp());
  GenBridge.HNFolder = hn;
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_EQ(FirstFreeSoftSynthPort(), 17);
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->Port[1] = 1;
  Song.TrackVars->Channel[1] = 3;
  TrackNames[1] = "Guitar";
  ASSERT_NE(InsertEvent(1, 0x92, 69, 100, 0, 120, false), nullptr);
  EnableAddOnMidiBuffer();
  ASSERT_TRUE(Addons.AddOnMidiBufferEnabled);
  const auto* ring = reinterpret_cast<const TCaptureRing*>(Addons.AddOnMidiBuffer);

  ASSERT_FALSE(PopUp(1).empty());
  AnswerChooser("guitar, NYLON", 1);
  frame_->MenuSelectOrreryPatch->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(Song.TrackVars->Port[1], 17);
  EXPECT_FALSE(IsSoftSynthPortFree(17));
  EXPECT_EQ(FirstFreeSoftSynthPort(), 18);
  std::vector<std::pair<int, uint32_t>> captured;
  for (int i = 1; i < ring->WriteIndex.load(); ++i)
    captured.push_back({ring->Entries[i].Port, static_cast<uint32_t>(ring->Entries[i].Message)});
  EnableOrDisableDLLBuffer(false, nullptr);
  Addons.AddOnMidiBufferEnabled = false;
  const std::pair<int, uint32_t> program{32, 0x18C2u};  // patch 24 on channel 3
  EXPECT_NE(std::find(captured.begin(), captured.end(), program), captured.end()) << captured.size() << " entries";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(InstrumentPresetsEndToEnd, ASongFilesPresetsLoadIntoTheSynthWhenItOpens) {
  const std::string hn = VX_BUILD_DIR "/HN/";
  if (!std::filesystem::exists(hn + "DX Settings/" + kNylon)) GTEST_SKIP() << "the build rendered no presets";
  std::string sampler;
  if (!FindOrrerySynthDll(sampler)) GTEST_SKIP() << "samplv1-lv2 is not installed";
  // A generator folder whose presets include the nylon guitar as "NYLON".
  const std::string folder = dir_ + "HN/";
  std::filesystem::create_directories(folder + "DX Settings");
  std::filesystem::copy_file(hn + "DX Settings/" + kNylon, folder + "DX Settings/NYLON.tgs");

  // The song: 4 bars of C in one chorus at 120 BPM; the guitar part holds an
  // A4 on beat 2 (120 ticks a quarter), the bass part a controller in bar 4;
  // the presets chunk names "NOSUCH" for the bass and "NYLON" for the guitar.
  std::vector<uint8_t> bytes;
  {
    TKxmBuilder b("Nylon Night");
    TTrkRecord a4;
    a4.Time = 120;
    a4.Status = 0x96;
    a4.Data1 = 69;
    a4.Data2 = 100;
    a4.Duration = 480;
    b.Chunk(kxm::kChunkGeneratedPart, 3, b.Records({a4}));
    // A controller on the bass well after the note keeps the song playing.
    TTrkRecord later;
    later.Time = 12 * 120;
    later.Status = 0xB1;
    later.Data1 = 7;
    later.Data2 = 100;
    b.Chunk(kxm::kChunkGeneratedPart, 0, b.Records({later}));
    std::vector<uint8_t> presets(44, 0);
    for (const auto& [part, name] : {std::pair<int, std::string>{0, "NOSUCH"}, {3, "NYLON"}})
      std::copy(name.begin(), name.end(), presets.begin() + part * 6);
    b.Chunk(kxm::kChunkPresets, 0, presets);
    bytes = b.Finish();
  }
  const std::string title = "Nylon Night";
  const std::string song = dir_ + "nylon.KXM";
  WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));

  const std::string played = dir_ + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  GenBridge.HNFolder = folder;
  ASSERT_NE(DXPluginHostForm, nullptr);
  SetSongOptByte(kOptRealTimeEffects, 1);
  ASSERT_FALSE(DXPluginHostForm->IsSoftSynthPortLoaded(17));
  AnswerFile(song);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, song);
  EXPECT_EQ(SongTitle, title);
  const int track = 4;
  ASSERT_EQ(TrackNames[track], "HN Guitar");
  ASSERT_TRUE(DXPluginHostForm->IsSoftSynthPortLoaded(17)) << "the plug-in scan said: " << ScanLogAbout("samplv1");
  EXPECT_EQ(DXPluginHostForm->Group(67)->PlugCLSIDStr[0], kOrrerySamplerUri);
  EXPECT_EQ(Song.TrackVars->Port[track], 17);
  EXPECT_EQ(TrackPresetName(track), "NYLON.tgs");
  EXPECT_EQ(PopUp(track), PS(5746) + "[NYLON.tgs]");
  EXPECT_EQ(TrackPresetName(1), "") << "the bass's preset does not exist";
  EXPECT_NE(Song.TrackVars->Port[1], 17);
  EXPECT_NE(std::find_if(FlashMessageLog.begin(), FlashMessageLog.end(),
                         [](const std::string& l) { return l.find("NOSUCH" + PS(32810) + "HN Bass") != std::string::npos; }),
            FlashMessageLog.end());

  // Played: the guitar part sounds through the sampler at its own pitch.
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor(
      [&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + 3u * kRate * 4; },
      40000));
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();
  const std::vector<int16_t> heard = PlayedSamples(played);
  std::vector<double> left(heard.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) left[i] = heard[i * 2] / 32768.0;
  size_t onset = 0;
  while (onset < left.size() && std::fabs(left[onset]) < 0.01) ++onset;
  ASSERT_LT(onset + kRate, left.size()) << "the guitar stayed silent";
  EXPECT_GE(double(onset) / kRate, 0.5 - 0.06) << "the note is at beat 2 (120 BPM)";
  const std::vector<double> stretch(left.begin() + long(onset + kRate / 10), left.begin() + long(onset + kRate / 10 + kRate / 2));
  EXPECT_NEAR(PitchOf(stretch), 440.0, 440.0 * 0.015) << "A4 played from the preset's middle-C sample";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// An accompaniment song's lyrics, opened with File > Open: the melody track
// becomes the song's lyrics track, and lyrics that end in blanks and line
// breaks take the syllable marks the lyrics window reads.
TEST_F(InstrumentPresetsEndToEnd, ASongFilesLyricsTakeSyllableMarksWhenItOpens) {
  TKxmBuilder b("Birthday");
  b.Lyric(0, "Hap");
  b.Lyric(120, "py ");
  b.Lyric(240, "birth");
  b.Lyric(360, "day\r");
  const std::vector<uint8_t> bytes = b.Finish();
  const std::string song = dir_ + "birthday.KXM";
  WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, song);
  EXPECT_EQ(SongFileVars.SongFileSettings.MostTextEventsTrack, 6);
  std::vector<std::string> texts;
  for (EvPntr e = Song.TrackEventHeads[6]; e; e = e == Song.TrackEventTails[6] ? nullptr : e->next)
    if (e->EventType == 127) {
      const char* t = GetLyricPoolText(e->Dur);
      texts.push_back(t ? t : "");
    }
  EXPECT_EQ(texts, (std::vector<std::string>{"Hap-", "py", "birth-", "day/"}));
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// On a real song (a General MIDI file of a Debian package, opened through
// File > Open), the chooser opened from its first track's menu and narrowed
// by a filter keeps the matching presets and the current item. On a real X
// server the screen is saved with the song's windows under the chooser.
TEST_F(InstrumentPresetsEndToEnd, TheFilteredChooserOverARealSong) {
  constexpr const char* kSong = "/usr/share/games/openttd/baseset/openmsx/busy_schedule.mid";
  const std::string hn = VX_BUILD_DIR "/HN/";
  if (!std::filesystem::exists(kSong)) GTEST_SKIP() << "openttd-openmsx is not installed";
  if (!std::filesystem::exists(hn + "DX Settings/" + kNylon)) GTEST_SKIP() << "the build rendered no presets";
  ASSERT_TRUE(StartUp());
  GenBridge.HNFolder = hn;
  AnswerFile(kSong);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, kSong);
  int track = 0;
  for (int t = 1; t <= 48 && !track; ++t)
    if (Song.TrackVars->EventCount[t] > 0 && Song.TrackVars->TrackType[t] == 1) track = t;
  ASSERT_GT(track, 0);
  ASSERT_NE(PopUp(track), "");
  ASSERT_TRUE(frame_->MenuSelectOrreryPatch->isVisible());
  const bool realScreen = QGuiApplication::platformName() == "xcb";
  answers.push_back([&](QDialog* d) {
    auto* x = qobject_cast<Txsl2Dialog*>(d);
    if (!x) {
      d->reject();
      return;
    }
    chooserCaption = x->windowTitle().toStdString();
    x->Edit1->setFocus();
    QTest::keyClicks(x->Edit1, "sustained,orrery");
    for (int i = 0; i < x->ListBox1->count(); ++i) chooserRows.push_back(x->ListBox1->item(i)->text().toStdString());
    x->ListBox1->setCurrentRow(1);
    chooserMemo = x->MemoID201->toPlainText().toStdString();
    if (realScreen) {
      WaitFor([x] { return x->isVisible(); }, 2000);
      for (int i = 0; i < 20; ++i) Pump();
      SaveScreenshotImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "instrument_preset_chooser_song");
    } else {
      SaveScreenshot(x, "instrument_preset_chooser_song");
    }
    QTest::mouseClick(x->Cancel, Qt::LeftButton);
  });
  frame_->MenuSelectOrreryPatch->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(chooserCaption, PS(32773) + TrackNames[track]);
  EXPECT_EQ(chooserRows, (std::vector<std::string>{PS(5693), "ORRERY 48 Strings.tgs", "ORRERY 73 Flute.tgs"}));
  EXPECT_NE(chooserMemo.find("string section"), std::string::npos) << chooserMemo;
  // Cancelled: nothing loaded, no preset.
  EXPECT_FALSE(DXPluginHostForm && DXPluginHostForm->IsSoftSynthPortLoaded(17));
  EXPECT_EQ(TrackPresetName(track), "");
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test
