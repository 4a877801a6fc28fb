// Synthetic vocals as a user meets them: the program's own start-up, a melody
// with lyrics opened from the File menu, the notation window's "Vocal Synth
// (Auto)...": the vocal dialog's OK, the waiting window while vocalsynth
// sings, the destination dialog suggesting the first empty track and refusing
// the melody's own MIDI track, and the sung WAV placed on the track; its pitch
// (aubiopitch) follows the melody and each note starts on time (aubioonset).
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "audiowork/editing/ui/voc_synth_dest_dialog.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "song/shared_globals.h"
#include "song/meter_map.h"
#include "audio/base/audio_time.h"
#include "editing/undo_history.h"
#include "platform/devices/audio.h"
#include "core/window_handles.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "core/song_texts.h"
#include "accompaniment/accomp_tracks.h"
#include "notation/windows/ui/staff_window.h"
#include "notation/windows/ui/vocal_synth_dialog.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Eight quarter notes at 100 beats a minute (0.6 s each), 480 ticks a
// quarter, a syllable on each.
const int kVocalMelody[] = {60, 62, 64, 65, 67, 69, 71, 72};

// With restBars the melody starts after that many bars of 4/4 rest (up to 4).
std::string VocalMelodyFile(int restBars = 0) {
  const char* words[] = {"do", "re", "mi", "fa", "sol", "la", "ti", "do"};
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xC0, 52};
  for (int i = 0; i < 8; ++i) {
    const int lead = i == 0 ? restBars * 4 * 480 : 0;  // a two-byte delta
    if (lead > 0)
      body.insert(body.end(), {static_cast<uint8_t>(0x80 | (lead >> 7)), static_cast<uint8_t>(lead & 0x7F)});
    else
      body.push_back(0x00);
    body.insert(body.end(), {0xFF, 0x05, static_cast<uint8_t>(std::strlen(words[i]))});
    body.insert(body.end(), words[i], words[i] + std::strlen(words[i]));
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(kVocalMelody[i]), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(kVocalMelody[i]), 0});
  }
  return test::FormatZeroMidiFile(body);
}

std::vector<std::pair<double, double>> SungPitchFrames(const std::string& wav) {
  std::vector<std::pair<double, double>> frames;
  FILE* p = popen(("aubiopitch -p yinfft -s -50 -i '" + wav + "'").c_str(), "r");
  if (!p) return frames;
  double t, f;
  while (std::fscanf(p, "%lf %lf", &t, &f) == 2) frames.push_back({t, f});
  pclose(p);
  return frames;
}

std::vector<double> SungOnsets(const std::string& wav) {
  std::vector<double> onsets;
  FILE* p = popen(("aubioonset -i '" + wav + "'").c_str(), "r");
  if (!p) return onsets;
  double t;
  while (std::fscanf(p, "%lf", &t) == 1) onsets.push_back(t);
  pclose(p);
  return onsets;
}

std::string ReadAllText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QWidget* TopLevelNamed(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

class VocalSynthEndToEnd : public test::ProgramTest {};

TEST_F(VocalSynthEndToEnd, AutoVocalSynthSingsTheMelodyIntoTheChosenTrack) {
  const std::string dir = test::MakeTempDir("vocal_synth_e2e");
  const std::string midi = dir + "melody.mid";
  test::WriteFileBytes(midi, VocalMelodyFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e && !slot; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) slot = t;
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  TrackNames[slot] = "Melody";
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  const int suggested = NextEmptyTrack(LastAccompTrack() + 1);
  ASSERT_GT(suggested, 0);
  const std::string result = VocalSynthResultFile();
  test::WriteFileBytes(result, "an old result that must never be imported");

  // The vocal dialog: English, the first singer, OK.
  bool vocalDialog = false, waitingShown = false;
  int offered = -1;
  bool refusedStayedOpen = false;
  size_t flashesBefore = 0;
  auto anyDialog = [&](QDialog* d) {
    if (auto* v = qobject_cast<TVocalSynthDialog*>(d)) {
      vocalDialog = true;
      EXPECT_EQ(v->ComboBox1->currentIndex(), 0);
      EXPECT_EQ(v->ComboBox2->currentIndex(), 0);
      test::SaveScreenshot(v, "vocal_synth_dialog");
      v->OKButton->click();
    } else if (auto* dest = qobject_cast<TVocSynthDestTrackDlg*>(d)) {
      waitingShown = waitingShown || TopLevelNamed("WaitForServerDlg");
      offered = dest->TrackNameCombo->currentIndex() + 1;
      EXPECT_EQ(dest->TrackNameCombo->count(), 48);
      test::SaveScreenshot(dest, "vocal_synth_destination_dialog");
      // The melody's own MIDI track holds events: refused, the dialog stays.
      flashesBefore = FlashMessageLog.size();
      dest->TrackNameCombo->setCurrentIndex(slot - 1);
      dest->OKButton->click();
      refusedStayedOpen = dest->isVisible();
      dest->TrackNameCombo->setCurrentIndex(offered - 1);
      dest->OKButton->click();
    } else {
      Press(d, QMessageBox::Ok);
    }
  };
  for (int i = 0; i < 6; ++i) answers.push_back(anyDialog);
  QAction* autoItem = view->findChild<QAction*>("VocalSynth1");
  ASSERT_NE(autoItem, nullptr);
  autoItem->trigger();
  EXPECT_TRUE(vocalDialog);
  // The waiting window shows while the program sings; the user keeps working.
  QWidget* waiting = nullptr;
  WaitFor([&] { return (waiting = TopLevelNamed("WaitForServerDlg")) != nullptr || offered > 0; });
  if (waiting) {
    waitingShown = true;
    test::SaveScreenshot(waiting, "vocal_synth_waiting_window");
  }
  ASSERT_TRUE(WaitFor([&] { return Song.TrackVars->EventCount[suggested] > 0; }, 60000));
  EXPECT_TRUE(waitingShown);
  EXPECT_EQ(offered, suggested);
  EXPECT_TRUE(refusedStayedOpen);
  EXPECT_GT(FlashMessageLog.size(), flashesBefore);
  EXPECT_EQ(TopLevelNamed("WaitForServerDlg"), nullptr);
  EXPECT_EQ(Song.TrackVars->TrackType[suggested], 2);
  EXPECT_EQ(TrackNames[suggested], "Melody");
  EXPECT_EQ(Song.TrackVars->TrackType[slot], 1);

  // The sung WAV follows the melody: within 50 cents in 80 % of the voiced
  // frames of each note's middle, each note starting within 30 ms.
  ASSERT_TRUE(std::filesystem::exists(result));
  int voiced = 0, close = 0;
  for (const auto& [t, hz] : SungPitchFrames(result)) {
    if (hz <= 0) continue;
    const int i = int(t / 0.6);
    if (i < 0 || i >= 8 || t < i * 0.6 + 0.08 || t > i * 0.6 + 0.5) continue;
    ++voiced;
    const double cents = 1200.0 * std::log2(hz / (440.0 * std::pow(2.0, (kVocalMelody[i] - 69) / 12.0)));
    close += std::fabs(cents) <= 50.0;
  }
  ASSERT_GT(voiced, 40);
  EXPECT_GE(close, 0.8 * voiced) << close << " of " << voiced;
  const std::vector<double> onsets = SungOnsets(result);
  for (int i = 0; i < 8; ++i) {
    double nearest = 1e9;
    for (double o : onsets) nearest = std::min(nearest, std::fabs(o - i * 0.6));
    EXPECT_LE(nearest, 0.030) << "note " << i;
  }

  // Edit > Undo takes the sung track away.
  answers.clear();
  form->MenuUndo->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(Song.TrackVars->EventCount[suggested], 0u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A real song without lyrics (planetblupi's music002.mid) opened through
// File > Open: its first melody track sung on the dialog's syllable, the
// dialogs and the waiting window as the user meets them.
TEST_F(VocalSynthEndToEnd, OnARealSongWithTheNoLyricsSyllable) {
  const std::string song = "/usr/share/planetblupi/music/music002.mid";
  if (!std::filesystem::exists(song)) GTEST_SKIP() << song << " missing";
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  form->MenuOpen->trigger();
  for (int i = 0; i < 10; ++i) Pump();
  int melody = 0;
  for (int t = 1; t <= kSongTrackCount && !melody; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e && !melody; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && (e->EventType & 0x0F) != 9) melody = t;
  ASSERT_GT(melody, 0);
  ChangeCurrentTrack(melody);
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  const int suggested = NextEmptyTrack(LastAccompTrack() + 1);
  ASSERT_GT(suggested, 0);
  int offered = -1;
  for (int i = 0; i < 6; ++i)
    answers.push_back([&](QDialog* d) {
      if (auto* v = qobject_cast<TVocalSynthDialog*>(d)) {
        v->CheckBox1->setChecked(true);
        v->Edit4->setText("la");
        test::SaveScreenshot(v, "vocal_synth_dialog_real_song");
        v->OKButton->click();
      } else if (auto* dest = qobject_cast<TVocSynthDestTrackDlg*>(d)) {
        offered = dest->TrackNameCombo->currentIndex() + 1;
        test::SaveScreenshot(dest, "vocal_synth_destination_real_song");
        dest->OKButton->click();
      } else {
        Press(d, QMessageBox::Ok);
      }
    });
  view->findChild<QAction*>("VocalSynth1")->trigger();
  QWidget* waiting = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (waiting = TopLevelNamed("WaitForServerDlg")) != nullptr; }));
  test::SaveScreenshot(waiting, "vocal_synth_waiting_real_song");
  ASSERT_TRUE(WaitFor([&] { return Song.TrackVars->EventCount[suggested] > 0; }, 120000));
  EXPECT_EQ(offered, suggested);
  EXPECT_EQ(Song.TrackVars->TrackType[suggested], 2);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::VocalNoLyricsUseSyllable));
  EXPECT_NE(ReadAllText(VocalSynthHelperFolder() + "Sound.XML").find("<text>la</text>"), std::string::npos);
}

// A melody that starts at bar 3: the sung track is placed where the score
// begins, so the first sung note is heard with the first melody note when the
// song plays on the null device.
TEST_F(VocalSynthEndToEnd, AMelodyStartingAtBarThreeIsSungInPlace) {
  const std::string dir = test::MakeTempDir("vocal_synth_bar3");
  const std::string midi = dir + "late.mid", played = dir + "played.wav";
  test::WriteFileBytes(midi, VocalMelodyFile(2));
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  struct TEnvBack {
    ~TEnvBack() { unsetenv("VXW_AUDIO_WAV"); }
  } envBack;
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackVars->EventCount[t] > 0) slot = t;
  ASSERT_GT(slot, 0);
  int32_t firstNote = -1;
  for (EvPntr e = Song.TrackEventHeads[slot]; e && firstNote < 0; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) firstNote = e->TimeStamp;
  ASSERT_EQ(firstNote, MeasureToTick(3));
  ChangeCurrentTrack(slot);
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  const int suggested = NextEmptyTrack(LastAccompTrack() + 1);
  for (int i = 0; i < 6; ++i)
    answers.push_back([](QDialog* d) {
      if (auto* v = qobject_cast<TVocalSynthDialog*>(d)) v->OKButton->click();
      else if (auto* dest = qobject_cast<TVocSynthDestTrackDlg*>(d)) dest->OKButton->click();
      else Press(d, QMessageBox::Ok);
    });
  view->findChild<QAction*>("VocalSynth1")->trigger();
  ASSERT_TRUE(WaitFor([&] { return Song.TrackVars->EventCount[suggested] > 0; }, 60000));
  for (int i = 0; i < 5; ++i) Pump();

  // Played from the start: nothing sounds before the melody, and the first
  // sung onset lies within 30 ms of its first note.
  const double firstNoteSeconds = TicksToMsFloat(firstNote) / 1000.0;
  ASSERT_NEAR(firstNoteSeconds, 4.8, 0.001);
  Song.TimeVars->CurrentTick = 0;
  form->PlayButtonClick();
  WaitFor([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + 7u * 44100 * 4; },
          40000);
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();
  const std::vector<double> onsets = SungOnsets(played);
  ASSERT_FALSE(onsets.empty());
  EXPECT_NEAR(onsets.front(), firstNoteSeconds, 0.030);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The score export on Cancel in the vocal dialog works on a copy of the
// melody: the song, the Undo and Redo items and the modified flag stay.
TEST_F(VocalSynthEndToEnd, CancelledExportLeavesUndoAndRedoAsTheyWere) {
  const std::string midi = test::MakeTempDir("vocal_synth_undo") + "melody.mid";
  test::WriteFileBytes(midi, VocalMelodyFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackVars->EventCount[t] > 0) slot = t;
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  // Two edits of the melody, the second undone: one to undo, one to redo.
  // The notes overlap, so the export's clean-up has work to do.
  for (int edit = 0; edit < 2; ++edit) {
    UndoVars.GenericUndoText = edit == 0 ? "Longer notes" : "Softer notes";
    ASSERT_TRUE(AddUndoLevel(kUndoGeneric, false, slot));
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) edit == 0 ? void(e->Dur = uint16_t(e->Dur * 2)) : void(e->ByteC = 50);
  }
  form->MenuUndo->trigger();
  for (int i = 0; i < 3; ++i) Pump();
  Song.SongModified = false;
  auto notes = [&] {
    std::vector<std::tuple<int32_t, int, int, int>> out;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
      out.emplace_back(e->TimeStamp, e->EventType, e->ByteB, e->EventType == kTextEventType ? 0 : e->Dur);
    return out;
  };
  const auto before = notes();
  const QString undo = form->MenuUndo->text(), redo = form->MenuRedo->text();
  ASSERT_TRUE(form->MenuRedo->isEnabled());
  ASSERT_TRUE(form->MenuUndo->isEnabled());
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  bool cancelled = false;
  answers.push_back([&](QDialog* d) {
    auto* v = qobject_cast<TVocalSynthDialog*>(d);
    ASSERT_NE(v, nullptr);
    cancelled = true;
    v->reject();
  });
  for (int i = 0; i < 2; ++i) AnswerBox(QMessageBox::Ok);
  view->findChild<QAction*>("VocalSynth1")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(std::filesystem::exists(VocalSynthHelperFolder() + "Sound.XML"));
  EXPECT_EQ(form->MenuUndo->text(), undo);
  EXPECT_EQ(form->MenuRedo->text(), redo);
  EXPECT_TRUE(form->MenuUndo->isEnabled());
  EXPECT_TRUE(form->MenuRedo->isEnabled());
  EXPECT_EQ(notes(), before);
  EXPECT_FALSE(Song.SongModified);
  // Redo gives back the edit the user undid, nothing else.
  form->MenuRedo->trigger();
  for (int i = 0; i < 3; ++i) Pump();
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) EXPECT_EQ(e->ByteC, 50);
  EXPECT_FALSE(form->MenuRedo->isEnabled());
}

TEST_F(VocalSynthEndToEnd, CancelInTheWaitingWindowEndsTheProgramAndNothingIsImported) {
  // A long melody: 400 quarter notes, so the program is still singing when
  // the waiting window's Cancel is pressed.
  std::vector<uint8_t> body = {0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0};
  for (int i = 0; i < 400; ++i) {
    body.insert(body.end(), {0x00, 0xFF, 0x05, 2, 'l', 'a'});
    body.insert(body.end(), {0x00, 0x90, static_cast<uint8_t>(kVocalMelody[i % 8]), 100});
    body.insert(body.end(), {0x83, 0x60, 0x80, static_cast<uint8_t>(kVocalMelody[i % 8]), 0});
  }
  const std::string midi = test::MakeTempDir("vocal_synth_cancel") + "long.mid";
  test::WriteFileBytes(midi, test::FormatZeroMidiFile(body));
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackEventHeads[t]) slot = t;
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 3; ++i)
    answers.push_back([](QDialog* d) {
      if (auto* v = qobject_cast<TVocalSynthDialog*>(d)) v->OKButton->click();
      else Press(d, QMessageBox::Ok);
    });
  view->findChild<QAction*>("VocalSynth1")->trigger();
  QWidget* waiting = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (waiting = TopLevelNamed("WaitForServerDlg")) != nullptr; }));
  auto singing = [] {
    for (const TTopLevelWindow& w : EnumTopLevelWindows())
      if (w.Title == "VocalSynth") return true;
    return false;
  };
  ASSERT_TRUE(WaitFor(singing));
  waiting->findChild<QPushButton*>("CancelButton")->click();
  EXPECT_TRUE(WaitFor([&] { return !singing(); }));
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_EQ(TopLevelNamed("WaitForServerDlg"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(VocalSynthResultFile()));
  EXPECT_FALSE(std::filesystem::exists(VocalSynthReplyFile()));
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (t != slot) EXPECT_EQ(Song.TrackVars->EventCount[t], 0u) << t;
}

TEST_F(VocalSynthEndToEnd, RepliesNamingAFileOutsideTheFolderOrAnErrorImportNothing) {
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("vocal_synth_reply");
  const std::string outside = dir + "elsewhere.wav";
  test::WriteFileBytes(outside, "RIFF not really");
  std::filesystem::create_directories(VocalSynthHelperFolder());
  const std::string inside = VocalSynthHelperFolder() + "sound.wav";
  test::WriteFileBytes(inside, "RIFF not really");
  struct Case {
    const char* name;
    std::string reply;
    const char* flash;
  } cases[] = {
      {"outside the folder", "Error=0\nErrorString=Success\nOutputName=" + outside + "\n", "nothing is imported"},
      {"climbing out of the folder", "Error=0\nErrorString=Success\nOutputName=" + VocalSynthHelperFolder() + "../elsewhere.wav\n",
       "nothing is imported"},
      {"an error with a name", "Error=2\nErrorString=score unreadable\nOutputName=" + inside + "\n",
       "Error running vocalsynth: score unreadable"},
  };
  int tracksWithEvents = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) tracksWithEvents += Song.TrackVars->EventCount[t] != 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlashMessageLog.clear();
    test::WriteFileBytes(VocalSynthReplyFile(), c.reply);
    // What vocalsynth sends when it has finished.
    PostMessage(MainWindowHandle, WM_USER + 263, 0, 0);
    auto flashed = [&] {
      return std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                         [&](const std::string& l) { return l.find(c.flash) != std::string::npos; });
    };
    EXPECT_TRUE(WaitFor(flashed, 5000));
    for (int i = 0; i < 5; ++i) Pump();
  }
  int after = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) after += Song.TrackVars->EventCount[t] != 0;
  EXPECT_EQ(after, tracksWithEvents);
  // No destination dialog was asked.
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// espeak-ng's data without the Japanese voice (ESPEAK_DATA_PATH names a copy
// of the installed data less that language): a Japanese singer chosen in the
// dialog ends with the program's error, the waiting window closed and nothing
// imported.
TEST_F(VocalSynthEndToEnd, AMissingVoiceEndsWithTheAlertAndNothingImported) {
  const std::string installed = "/usr/lib/x86_64-linux-gnu/espeak-ng-data";
  if (!std::filesystem::exists(installed + "/lang/jpx/ja")) GTEST_SKIP() << "espeak-ng's Japanese voice missing";
  const std::string dir = test::MakeTempDir("vocal_synth_no_voice");
  const std::string data = dir + "espeak-ng-data";
  std::filesystem::copy(installed, data, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(data + "/lang/jpx");
  std::filesystem::remove(data + "/ja_dict");
  ::setenv("ESPEAK_DATA_PATH", dir.c_str(), 1);
  struct TEnvBack {
    ~TEnvBack() { ::unsetenv("ESPEAK_DATA_PATH"); }
  } envBack;

  const std::string midi = dir + "melody.mid";
  test::WriteFileBytes(midi, VocalMelodyFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  int slot = 0;
  for (int t = 1; t <= kSongTrackCount && !slot; ++t)
    if (Song.TrackVars->EventCount[t] > 0) slot = t;
  ASSERT_GT(slot, 0);
  ChangeCurrentTrack(slot);
  form->MenuStaffView->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  auto* view = form->findChild<TStaffWindow*>();
  ASSERT_NE(view, nullptr);
  std::vector<uint32_t> counts;
  for (int t = 1; t <= kSongTrackCount; ++t) counts.push_back(Song.TrackVars->EventCount[t]);
  // The vocal dialog and the note on the song's resolution only: a
  // destination dialog or any further box would be unexpected.
  bool vocalDialog = false, destinationAsked = false;
  for (int i = 0; i < 2; ++i)
    answers.push_back([&](QDialog* d) {
      auto* v = qobject_cast<TVocalSynthDialog*>(d);
      if (!v) {
        destinationAsked = destinationAsked || qobject_cast<TVocSynthDestTrackDlg*>(d);
        Press(d, QMessageBox::Ok);
        return;
      }
      vocalDialog = true;
      v->ComboBox1->setCurrentIndex(1);  // Japanese: its first singer follows
      emit v->ComboBox1->activated(1);
      v->OKButton->click();
    });
  FlashMessageLog.clear();
  view->findChild<QAction*>("VocalSynth1")->trigger();
  auto alerted = [] {
    return std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(), [](const std::string& l) {
      return l.find("Error running vocalsynth") != std::string::npos && l.find("voice ja") != std::string::npos &&
             l.find("not installed") != std::string::npos;
    });
  };
  ASSERT_TRUE(WaitFor(alerted, 60000)) << (FlashMessageLog.empty() ? "" : FlashMessageLog.back());
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_TRUE(vocalDialog);
  EXPECT_FALSE(destinationAsked);
  EXPECT_EQ(TopLevelNamed("WaitForServerDlg"), nullptr);
  for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_EQ(Song.TrackVars->EventCount[t], counts[size_t(t - 1)]) << t;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
