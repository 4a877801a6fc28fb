// Every open song window shows what the song holds after every command,
// through the program's start-up, offscreen: a General MIDI file of a Debian
// package (openttd-openmsx) with a mono and a stereo audio track added (WAVs
// made here), saved and opened again as a user's song. The track sheet, the
// Mixer, the Bars and Tracks windows, the tempo and meter maps, the markers,
// an event list, an audio edit, a notation and a lead sheet window, the
// chord sheet (as it last painted) and the main window's panels are open; each command of a
// table runs as a user reaches it, then Edit > Undo and Edit > Redo, and
// after each what every window says of the song (its DescribeShownState)
// is compared with a description made from the song: a window showing an
// older state fails, naming the command and the window. Undo must give back
// the song as it was before the command (events, audio on disk, mixer table,
// song settings, maps, chords) and Redo the song the command made; a row
// whose command keeps no undo level says why.
#include <QAbstractButton>
#include <QCheckBox>
#include <QTest>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <functional>

#include "audiowork/editing/insert_wave.h"
#include "audioengine/wave_devices.h"
#include "platform/devices/audio.h"
#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_bridge.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include <csignal>
#include "core/folders.h"
#include "core/note_names.h"
#include "platform/devices/midi.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "song/song_chords.h"
#include "song/song_notice.h"
#include "settings/main_options.h"
#include "song/conductor_loop.h"
#include "views/performance/ui/live_window.h"
#include "core/ui/controls_by_tag.h"
#include "editing/ui/bar_dialogs.h"
#include "editing/ui/meter_windows.h"
#include "setup/ui/audio_device_dialogs.h"
#include "setup/ui/audio_settings_frame.h"
#include "setup/ui/preferences_dialog.h"
#include <QListWidget>
#include <QPushButton>
#include "editing/ui/tempo_window.h"
#include "editing/range_helpers.h"
#include "editing/undo_history.h"
#include "audiowork/editing/ui/multi_wave_player.h"
#include "audiowork/editing/ui/wave_mixer_dialog.h"
#include "editing/drums/ui/vivobeats_form.h"
#include "harmony/ui/audio_harmony_dialog.h"
#include "harmony/ui/harmony_dialog.h"
#include "platform/mmtime.h"
#include "mainwindow/ui/child_window_registry.h"
#include "song/wave_event.h"
#include "tests/audio/beatmap/beatmap_test_files.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/mainwindow/ui/song_state.h"
#include "tests/mainwindow/ui/window_views.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

const std::string kAgreeSong = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
constexpr int kAgreeRate = 44100;

std::string WriteAgreeTone(const std::string& path, double seconds, double hz) {
  std::vector<int16_t> s(size_t(seconds * kAgreeRate));
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(9000 * std::sin(2 * M_PI * hz * double(i) / kAgreeRate));
  WriteWav16(path, s, 1, kAgreeRate);
  return path;
}

struct TCommand {
  const char* Name;
  std::function<void()> Run;
  // Why the command makes no undo level (nullptr: it makes one, and Undo and
  // Redo follow, each giving back the song as it was before and after it).
  const char* NoUndo = nullptr;
  bool MayChangeNothing = false;  // the dialog's proposal may find nothing to change in this song
  // Why Undo and Redo leave the mixer table as they find it (nullptr: it is compared too).
  const char* MixerNotUndone = nullptr;
  // The undo levels the command makes by its design, each taken back by one
  // Undo and made again by one Redo.
  int Levels = 1;
  // Song-settings bytes [first, last) where the command's dialog keeps the
  // user's entries for its next opening: Undo leaves them as last entered.
  std::pair<uint32_t, uint32_t> KeptEntries{0, 0};
};

// Reasons shared by rows whose command makes no undo level.
constexpr const char* kMixerNoUndo = "mixer, mute and solo settings change at once and are not kept as undo levels";
constexpr const char* kNameNoUndo = "a track name typed in a window is not kept as an undo level";
constexpr const char* kSaveNoUndo = "saving changes no part of the song";
constexpr const char* kPlayingSetsMixer =
    "the take plays the song, whose controllers set the mixer as they play; Undo takes back the take";
constexpr const char* kMoveNoUndo = "tracks move, and the undo history moves with them, with no level of its own";
constexpr const char* kCopyNoUndo = "the command copies into a track and keeps no undo level";
constexpr const char* kChordTypedNoUndo = "a chord typed in the chord sheet is not kept as an undo level";
constexpr const char* kKarRemapNoUndo = "the remap to the karaoke track order cannot be undone";
constexpr const char* kDrumRemapNoUndo = "the drum and patch remap warns that it cannot be undone";
constexpr const char* kCopyToBlankNoUndo = "the audio is copied to blank tracks and the source kept, with no undo level";

// What a command may change beyond the events, tracks and mixer table: the
// maps, the solo switches, the key, the range.
std::string SongExtras() {
  std::string s = ExpectedTempoMap() + ExpectedMeterMap() + ExpectedMarkers() + std::to_string(SongKeySig) + " " +
                  std::to_string(FromValue) + " " + std::to_string(ThruValue) + " ";
  for (int t = 1; t <= kSongTrackCount; ++t) s += Song.TrackVars->Solo[t] ? '1' : '0';
  s += " chords";
  for (int slot = 0; slot < kChordSlotCount; ++slot)
    if (SongChords[slot]) s += " " + std::to_string(slot) + "=" + std::to_string(SongChords[slot]);
  return s + " current " + std::to_string(Song.TrackVars->CurrentTrack);
}

// SongExtras without the current track: where the user is (a row may click a
// track before its command) is no part of what Undo brings back.
std::string SongContent(const std::string& extras) { return extras.substr(0, extras.rfind(" current ")); }

class WindowsAgreeEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!std::filesystem::exists(kAgreeSong)) GTEST_SKIP() << kAgreeSong << " missing";
    BeforeStartUp();
    ASSERT_TRUE(StartUp());
    // A dialog the command's row does not answer is taken as it comes up
    // (OK, Yes): each command runs with its dialog's own proposal.
    SetModalHook([this](QDialog* d) {
      QPointer<QDialog> guard(d);
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        const std::string text = BoxText(guard).toStdString();
        boxes.push_back(text.empty() ? std::string(guard->metaObject()->className()) + " '" + guard->windowTitle().toStdString() + "'" : text);
        if (!answers.empty()) {
          TAnswer a = std::move(answers.front());
          answers.pop_front();
          a(guard);
          return;
        }
        if (qobject_cast<QFileDialog*>(guard.data())) {
          unexpected.push_back(boxes.back());
          guard->reject();
          return;
        }
        if (qobject_cast<QMessageBox*>(guard.data()) || qobject_cast<TMsgBoxDlg*>(guard.data())) Press(guard, QMessageBox::Yes);
        else guard->accept();
      });
    });
  }
  virtual void BeforeStartUp() {}
  static void Press(QDialog* d, QMessageBox::StandardButton which) {
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
      for (auto b : {which, QMessageBox::Ok, QMessageBox::Yes})
        if (QAbstractButton* button = box->button(b)) {
          button->click();
          return;
        }
    }
    ProgramTest::Press(d, which);
  }
  // Bars 2..3 of the song on the given tracks selected, the range set through the From dialog.
  void Range(std::initializer_list<int> tracks, int fromBar = 2, int thruBar = 3) {
    const int32_t bar = 4 * Song.TempoVars->PPQ;
    RangeTicks(tracks, (fromBar - 1) * bar, thruBar * bar - 1);
  }
  void RangeTicks(std::initializer_list<int> tracks, int32_t from, int32_t thru) {
    SelectOnly(tracks);
    FromValue = from;
    ThruValue = thru;
    // Block > From = Value, its dialog taken as it comes up with the range.
    answers.push_back([](QDialog* d) { d->accept(); });
    Trigger("MenuFromValue");
    // The range is the row's setting, not its change: the command must change the song beyond it.
    rowState = CaptureSongState();
    rowExtras = SongExtras();
  }
  static void Field(QDialog* d, int tag, const char* text) {
    if (auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))) e->setText(QString::fromUtf8(text));
  }
  static void Ok(QDialog* d) {
    if (auto* ok = qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))) ok->click();
    else d->accept();
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    const QPointF local(at);
    QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  static void Click(QWidget* w) {
    Mouse(w, QEvent::MouseButtonPress, w->rect().center());
    Mouse(w, QEvent::MouseButtonRelease, w->rect().center());
    for (int i = 0; i < 3; ++i) Pump();
  }
  static void Drag(QWidget* w, QPoint from, QPoint to) {
    Mouse(w, QEvent::MouseButtonPress, from);
    Mouse(w, QEvent::MouseMove, to);
    Mouse(w, QEvent::MouseButtonRelease, to);
    for (int i = 0; i < 3; ++i) Pump();
  }
  TNewMixerForm* Mixer() { return dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer)); }
  // The main window's own item (not an edit window's item of the same name).
  void Trigger(const char* name) {
    QAction* a = nullptr;
    for (QAction* each : form->findChildren<QAction*>(QString::fromLatin1(name))) {
      bool inClientArea = false;
      for (QObject* o = each->parent(); o && !inClientArea; o = o->parent()) inClientArea = o == form->ClientArea;
      if (!a && !inClientArea) a = each;
    }
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void SelectOnly(std::initializer_list<int> tracks) {
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
    for (int t : tracks) Song.TrackVars->Selected[t] = true;
    Song.TrackVars->CurrentTrack = *tracks.begin();
    // The windows that show the selection follow, as after a click in one of them.
    SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  }

  // The MIDI file with a mono and a stereo audio track on the first free
  // tracks, saved and opened again.
  void OpenSong() {
    AnswerFile(kAgreeSong);
    Trigger("MenuOpen");
    ASSERT_GT(Song.TrackVars->UsedTrackCount, 2);
    midi = 0;
    for (int t = 1; t <= kSongTrackCount && !midi; ++t)
      if (Song.TrackVars->EventCount[t] > 0) midi = t;
    mono = stereo = 0;
    for (int t = 1; t <= kSongTrackCount && !stereo; ++t)
      if (Song.TrackVars->EventCount[t] == 0 && Song.TrackVars->EventCount[t + kSongTrackCount] == 0)
        (mono ? stereo : mono) = t;
    ASSERT_GT(stereo, 0);
    SetSongAudioFormat(kAgreeRate, 16);
    Song.TrackVars->TrackType[mono] = 2;
    Song.TrackVars->TrackType[stereo] = Song.TrackVars->TrackType[stereo + kSongTrackCount] = 3;
    for (int t : {mono, stereo, stereo + kSongTrackCount}) Song.TrackVars->PlayState[t] = 2;
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, mono, WriteAgreeTone(dir + "a.wav", 1.5, 330), false, false, 0, false));
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, stereo, WriteAgreeTone(dir + "l.wav", 3.0, 220), false, false, 0, false));
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, stereo + kSongTrackCount, WriteAgreeTone(dir + "r.wav", 3.0, 550), false,
                                        false, 0, false));
    TrackNames[mono] = "Vocal take";
    TrackNames[stereo] = "Piano room";
    AnswerFile(seq);
    Trigger("MenuSaveAs");
    Trigger("MenuNew");
    AnswerFile(seq);
    Trigger("MenuOpen");
    ASSERT_EQ(Song.TrackVars->TrackType[stereo], 3);
    ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  }

  // Shows a window as a user sees it (not minimised).
  static void ShowNormal(QWidget* w) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->showNormal();
    else w->showNormal();
  }

  // Opens every window the check reads and registers its description.
  void OpenWindows() {
    auto* sheet = dynamic_cast<TTrackWindow*>(form->StandingWindow(TStandingWindow::TrackSheet));
    auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
    auto* bars = dynamic_cast<TBarWindow*>(form->StandingWindow(TStandingWindow::Bars));
    auto* tracks = dynamic_cast<TArrangerWindow*>(form->StandingWindow(TStandingWindow::Tracks));
    auto* tempo = dynamic_cast<TTempoWindow*>(form->StandingWindow(TStandingWindow::TempoMap));
    auto* meter = dynamic_cast<TMeterWindow*>(form->StandingWindow(TStandingWindow::MeterMap));
    ASSERT_TRUE(sheet && mixer && bars && tracks && tempo && meter);
    for (QWidget* w : std::initializer_list<QWidget*>{sheet, mixer, bars, tracks, tempo, meter}) ShowNormal(w);
    // The Mixer shows the song's first sixteen strips, the audio tracks among them.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(mixer->parentWidget())) sub->resize(1400, 500);
    else mixer->resize(1400, 500);
    for (int i = 0; i < 5; ++i) Pump();
    form->ShowMarkersWindow();
    auto* markers = qobject_cast<TMarkerForm*>(form->MarkerWindow);
    ASSERT_NE(markers, nullptr);
    SelectOnly({midi});
    Trigger("MenuEventList");
    auto* events = form->findChild<TEventList*>();
    ASSERT_NE(events, nullptr);
    // An audio edit window on the mono audio track.
    SelectOnly({mono});
    Trigger("MenuAudioEditWindow");
    TAudioEditWindow* audio = nullptr;
    for (auto* w : form->findChildren<TAudioEditWindow*>())
      if (w->TrackNumber == mono) audio = w;
    ASSERT_NE(audio, nullptr);
    // A notation window on the second MIDI track.
    SelectOnly({midi + 1});
    Trigger("MenuNotation");
    ASSERT_TRUE(WaitFor([&] { return form->findChild<TStaffWindow*>() != nullptr; }, 10000));
    TStaffWindow* staff = form->findChild<TStaffWindow*>();
    // It tells the notes it last painted: in view below the chord sheet.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(staff->parentWidget())) {
      sub->showNormal();
      sub->setGeometry(0, 330, 900, 420);
      sub->raise();
    }
    // The lead sheet of the first MIDI track.
    SelectOnly({midi});
    Trigger("MenuLeadSheetWindow");
    ASSERT_TRUE(WaitFor([&] { return form->findChild<TLeadSheetWindow*>() != nullptr; }, 10000));
    TLeadSheetWindow* lead = form->findChild<TLeadSheetWindow*>();
    // The chord sheet last, in front of the others: it tells what it painted.
    form->StandingWindow(TStandingWindow::Chords);
    TChordsView* chords = TChordsView::Instance;
    ASSERT_NE(chords, nullptr);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(chords->parentWidget())) {
      sub->showNormal();
      sub->setGeometry(0, 0, 700, 320);
      sub->raise();
    }
    for (int i = 0; i < 10; ++i) Pump();
    chordSheet = chords;
    sheetWindow = sheet;
    tracksWindow = tracks;
    audioWindow = audio;
    eventWindow = events;
    views = {
        {"track sheet", [=] { return sheet->DescribeShownState(); }, [=] { return ExpectedTrackSheet(sheet); }},
        {"Mixer", [=] { return mixer->DescribeShownState(); }, [=] { return ExpectedMixer(mixer); }},
        {"Bars window", [=] { return bars->DescribeShownState(); }, [=] { return ExpectedBars(bars); }},
        {"Tracks window", [=] { return tracks->DescribeShownState(); }, [=] { return ExpectedTracksWindow(tracks); }},
        {"tempo map", [=] { return tempo->DescribeShownState(); }, [] { return ExpectedTempoMap(); }},
        {"meter map", [=] { return meter->DescribeShownState(); }, [] { return ExpectedMeterMap(); }},
        {"markers window", [=] { return markers->DescribeShownState(); }, [] { return ExpectedMarkers(); }},
        {"event list", [=] { return events->DescribeShownState(); }, [=] { return ExpectedEventList(events); }},
        {"audio edit window", [=] { return audio->DescribeShownState(); }, [=] { return ExpectedAudioEdit(audio); }},
        {"notation window", [=] { return staff->DescribeShownState(); }, [=] { return ExpectedNotation(staff); }},
        {"lead sheet", [=] { return lead->DescribeShownState(); }, [=] { return ExpectedLeadSheet(lead); }},
        {"chord sheet", [=] { return chords->DescribeShownState(); }, [=] { return ExpectedChordSheet(chords); }},
        {"main window", [this] { return form->DescribeShownState(); }, [this] { return ExpectedMainWindow(form.get()); }},
    };
  }

  // Every window against the song; a failure names the command and the window.
  void CheckWindows(const std::string& after) {
    for (int i = 0; i < 10; ++i) Pump();
    for (const TView& v : views) {
      const std::string shown = v.Shown(), want = v.Expected();
      if (shown != want) {
        stale.push_back(after + " -> " + v.Name);
        ADD_FAILURE() << "after " << after << " the " << v.Name << " shows an older state: " << FirstDifference(want, shown);
      }
    }
  }

  // Each command, then Undo and Redo, every window checked after each, the
  // song after Undo against the song before the command and after Redo
  // against the song the command made.
  void RunTable(const std::vector<TCommand>& commands, const std::function<void()>& prepare = {}) {
    OpenSong();
    if (prepare) prepare();
    OpenWindows();
    for (const TView& v : views) EXPECT_FALSE(v.Shown().empty()) << "the " << v.Name << " says nothing";
    CheckWindows("opening the song");
    for (const TCommand& c : commands) {
      SCOPED_TRACE(c.Name);
      // Each row starts with an empty history: Undo takes back this row's command or nothing.
      UndoVars.UndoHistory->ClearAllUndoLevels();
      rowState = CaptureSongState();
      rowExtras = SongExtras();
      c.Run();
      EXPECT_TRUE(answers.empty()) << c.Name << ": a dialog was not shown";
      answers.clear();
      const bool changed = CaptureSongState() != rowState || SongExtras() != rowExtras;
      EXPECT_TRUE(changed || c.MayChangeNothing) << c.Name << " changed nothing in the song";
      CheckWindows(c.Name);
      if (!changed) continue;
      const bool madeLevel = GetCurrentUndoLevel() > 0;
      if (c.NoUndo) {
        EXPECT_FALSE(madeLevel) << c.Name << " made an undo level, though its row says: " << c.NoUndo;
        continue;
      }
      EXPECT_TRUE(madeLevel) << c.Name << " made no undo level";
      if (!madeLevel) continue;
      const TSongState made = CaptureSongState();
      const std::string madeExtras = SongExtras();
      // The song now, its mixer table left out of the comparison when the row says why.
      const auto now = [&c](const TSongState& want) {
        TSongState s = CaptureSongState();
        if (c.MixerNotUndone) s.Mixer = want.Mixer;
        for (uint32_t i = c.KeptEntries.first; i < c.KeptEntries.second && i < s.Settings.size(); ++i) s.Settings[i] = want.Settings[i];
        return s;
      };
      EXPECT_GE(GetCurrentUndoLevel(), c.Levels) << c.Name << " made fewer undo levels than its row says";
      for (int i = 0; i < c.Levels; ++i) Trigger("MenuUndo");
      CheckWindows(std::string("Undo of ") + c.Name);
      const std::string undone = Differences(rowState, now(rowState));
      EXPECT_EQ(undone, "") << "Undo of " << c.Name << " left the song unlike before the command:\n" << undone;
      EXPECT_EQ(SongContent(SongExtras()), SongContent(rowExtras)) << "Undo of " << c.Name << ": maps, key, range, solo or chords unlike before the command";
      for (int i = 0; i < c.Levels; ++i) Trigger("MenuRedo");
      CheckWindows(std::string("Redo of ") + c.Name);
      const std::string redone = Differences(made, now(made));
      EXPECT_EQ(redone, "") << "Redo of " << c.Name << " left the song unlike after the command:\n" << redone;
      EXPECT_EQ(SongContent(SongExtras()), SongContent(madeExtras)) << "Redo of " << c.Name << ": maps, key, range, solo or chords unlike after the command";
    }
    for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
  }

  struct TView {
    std::string Name;
    std::function<std::string()> Shown, Expected;
  };
  std::vector<TView> views;
  TTrackWindow* sheetWindow = nullptr;
  TArrangerWindow* tracksWindow = nullptr;
  TAudioEditWindow* audioWindow = nullptr;
  TEventList* eventWindow = nullptr;
  TChordsView* chordSheet = nullptr;
  std::vector<std::string> stale;
  // The song as the row's command found it (after the row set its range).
  TSongState rowState;
  std::string rowExtras;
  std::string dir = MakeTempDir("windows_agree_e2e");
  std::string seq = dir + "song.SEQ";
  int midi = 0, mono = 0, stereo = 0;
};

TEST_F(WindowsAgreeEndToEnd, EditMenu) {
  RunTable({
      {"Edit > Cut of bars 2-3 (MIDI and audio)", [&] { Range({midi, mono}); Trigger("MenuCut"); }},
      {"Edit > Copy and Paste at bar 6",
       [&] {
         Range({midi + 1});
         Trigger("MenuCopy");
         Song.TimeVars->CurrentTick = 5 * 4 * Song.TempoVars->PPQ;
         ASSERT_TRUE(WaitFor([&] { return form->MenuPaste->isEnabled(); }));
         Trigger("MenuPaste");
         Song.TimeVars->CurrentTick = 0;
       }},
      {"Edit > 1-Track Paste", [&] { Range({midi + 2}); Trigger("MenuOneTrackPaste"); }},
      {"Edit > Slide by 120 ticks",
       [&] {
         Range({midi + 2});
         answers.push_back([](QDialog* d) {
           if (auto* e = d->findChild<QLineEdit*>("MemoID101")) e->setText("120");
           d->accept();
         });
         Trigger("MenuSlide");
       }},
      {"Edit > Quantize", [&] { Range({midi + 4}); Trigger("MenuQuantize"); }},
      {"Edit > Pitch Transpose",
       [&] {
         Range({midi + 4});
         answers.push_back([](QDialog* d) { Field(d, 101, "5"); Ok(d); });
         Trigger("MenuPitchTranspose");
       }},
      {"Edit > Fill", [&] { Range({midi + 5}); Trigger("MenuFill"); }},
      {"Edit > Length", [&] { Range({midi + 5}); Trigger("MenuLength"); }},
      {"Edit > Rechannel of channels 1-16 to 12",
       [&] {
         Range({midi + 8});
         answers.push_back([](QDialog* d) {
           for (auto [tag, text] : {std::pair{101, "1"}, std::pair{102, "16"}, std::pair{103, "12"}, std::pair{104, "12"}}) Field(d, tag, text);
           Ok(d);
         });
         Trigger("MenuRechannel");
       }},
      {"Edit > Eliminate Note Overlap of any notes, by 15 ticks",
       [&] {
         Range({midi + 1}, 1, 8);
         answers.push_back([](QDialog* d) {
           for (const char* name : {"SameNoteNumber", "SameMIDIChannel", "FilterData"})
             if (auto* c = d->findChild<QCheckBox*>(name)) c->setChecked(false);
           Field(d, 103, "15");
           Ok(d);
         });
         Trigger("MenuEliminateNoteOverlap");
       }},
      {"Edit > Change Velocities", [&] { Range({midi + 7}); Trigger("MenuChangeVelocities"); }},
      {"Edit > Randomize", [&] { Range({midi + 7}); Trigger("MenuRandomize"); }},
      {"Edit > Replace of notes of any velocity by notes of velocity 50",
       [&] {
         Range({midi + 8});
         // Notes to search for, any notes, notes to replace them with, their velocity.
         for (int i = 0; i < 3; ++i) answers.push_back([](QDialog* d) { Ok(d); });
         answers.push_back([](QDialog* d) {
           Field(d, 203, "50");
           Field(d, 204, "50");
           Ok(d);
         });
         Trigger("MenuReplace");
       }},
      {"Edit > Data Filter", [&] { Range({midi + 8}); Trigger("MenuDataFilter"); }, nullptr, true},
      {"Edit > Extract Channels to Tracks (channels 9 and 12 after the Rechannel)", [&] { Range({midi + 8}, 1, 8); Trigger("MenuExtract"); }},
      {"Edit > Key Signature C to G, MIDI transposed",
       [&] {
         Range({midi});
         answers.push_back([](QDialog* d) {
           if (auto* key = d->findChild<QComboBox*>("ComboBoxID105")) key->setCurrentIndex(8);
           if (auto* midiOnly = d->findChild<QAbstractButton*>("RadioButton2")) midiOnly->setChecked(true);
           d->accept();
         });
         Trigger("KeySignature1");
       }},
      {"Edit > Chords > Copy", [&] { Range({midi}); Trigger("MenuCopyChords"); }, nullptr, true},
      {"Edit > Chords > Delete", [&] { Range({midi}); Trigger("MenuDeleteChords"); }, nullptr, true},
      {"File > Remap to .KAR format, the fourth MIDI track as the lyrics track",
       [&] {
         Range({midi});
         answers.push_back([this](QDialog* d) {
           for (int i = 1; i <= 6; ++i)
             if (auto* e = d->findChild<QLineEdit*>(QStringLiteral("Track%1Edit").arg(i))) e->setText(i == 2 ? QString::number(midi + 3) : QString());
           if (auto* now = d->findChild<QPushButton*>("ReMapNOW")) now->click();
           if (auto* close = d->findChild<QPushButton*>("Close")) close->click();
           if (d->isVisible()) d->reject();
         });
         Trigger("MenuRemaptoKAR");
       },
       kKarRemapNoUndo},
  });
}

TEST_F(WindowsAgreeEndToEnd, TempoMeterAndBars) {
  RunTable({
      {"Edit > Tempo > Set Current Tempo at the start",
       [&] {
         Song.TimeVars->CurrentTick = 0;
         answers.push_back([](QDialog* d) { Field(d, 107, "93"); Ok(d); });
         Trigger("SetCurrentTempo1");
       }},
      {"Edit > Meter > Set Time Signature 3/4 at the start",
       [&] {
         Song.TimeVars->CurrentTick = 0;
         answers.push_back([](QDialog* d) {
           Field(d, 103, "3");
           if (auto* den = qobject_cast<QComboBox*>(FindComponentByTag(d, 105))) den->setCurrentIndex(den->findText("4"));
           Ok(d);
         });
         Trigger("SetTimeSignaturemeter1");
       },
       "Edit > Meter changes the meter in force and keeps no undo level"},
      {"Track > Insert Blank Bars (2 at bar 2)",
       [&] {
         answers.push_back([](QDialog* d) {
           auto* dlg = qobject_cast<TInsertOrDeleteBarsDlg*>(d);
           if (!dlg) return d->reject();
           dlg->findChild<QLineEdit*>("Edit1")->setText("2");
           dlg->findChild<QLineEdit*>("Edit2")->setText("2");
           dlg->accept();
         });
         Trigger("InsertorDeleteBarsfromsong1");
       }},
      {"Track > Delete Bars (3 at bar 4)",
       [&] {
         answers.push_back([](QDialog* d) {
           auto* dlg = qobject_cast<TInsertOrDeleteBarsDlg*>(d);
           if (!dlg) return d->reject();
           dlg->findChild<QLineEdit*>("Edit3")->setText("4");
           dlg->findChild<QLineEdit*>("Edit4")->setText("3");
           dlg->accept();
         });
         Trigger("DeleteBarsfromsong1");
       }},
  });
}

TEST_F(WindowsAgreeEndToEnd, TrackMenu) {
  RunTable({
      {"Track > Duplicate to track 20",
       [&] {
         Range({midi});
         answers.push_back([](QDialog* d) {
           if (auto* e = d->findChild<QLineEdit*>()) e->setText("20");
           d->accept();
         });
         Trigger("MenuDuplicate");
       },
       kCopyNoUndo},
      {"Track > Erase (MIDI)", [&] { Range({midi + 1}); Trigger("MenuErase"); }},
      {"Track > Erase Data Only (audio)", [&] { Range({mono}); Trigger("MenuEraseDataOnly"); }},
      {"Track > Insert Blank Track", [&] { Range({midi + 2}); Trigger("MenuInsertBlankTrack"); }, kMoveNoUndo},
      {"Track > Remove Tracks", [&] { Range({midi + 2}); Trigger("MenuRemoveTrack"); }, kMoveNoUndo},
      {"Track > Swap Tracks", [&] { Range({midi + 3, midi + 4}); Trigger("MenuSwapTracks"); }, kMoveNoUndo},
      {"Track > Merge", [&] { Range({midi + 5, midi + 6}); Trigger("MenuMerge"); }, kCopyNoUndo},
      {"Track > Audio Effects > Gain", [&] { Range({stereo}); Trigger("AudioTool1"); }},
      {"Track > Audio Effects > Reverse", [&] { Range({stereo}); Trigger("AudioTool5"); }},
      {"Track > Audio Effects > Fade In", [&] { Range({stereo}, 1, 1); Trigger("AudioTool2"); }},
      {"Track > Audio Effects > Fade Out", [&] { Range({stereo}, 1, 1); Trigger("AudioTool3"); }},
      {"Track > Audio Effects > Normalize", [&] { Range({stereo}, 1, 2); Trigger("AudioTool4"); }},
      {"Track > Audio Effects > Echo", [&] { Range({stereo}, 1, 2); Trigger("AudioTool6"); }},
      {"Track > Consolidate Audio Region of two regions",
       [&] {
         // A second take over the first from bar 2: the track holds two regions.
         const int32_t bar = 4 * Song.TempoVars->PPQ;
         for (int side : {stereo, stereo + kSongTrackCount})
           ASSERT_TRUE(InsertWaveFileIntoTrack(bar, kInsertWaveOverwrite, side, WriteAgreeTone(dir + "take2.wav", 0.5, 440), false, false, 0,
                                               false));
         Range({stereo}, 1, 2);
         Trigger("MenuConsolidateAudioRegion");
       }},
      {"Track > Split Piano Track into LH/RH", [&] { Range({midi + 9}); Trigger("MenuHandSplit"); }},
      {"Track > MIDI Guitar Cleanup of a quiet note on the high E string",
       [&] {
         const int32_t bar = 4 * Song.TempoVars->PPQ;
         ASSERT_NE(InsertEvent(midi + 10, 0x90, 64, 5, bar + Song.TempoVars->PPQ / 2, uint16_t(Song.TempoVars->PPQ), false), nullptr);
         Range({midi + 10});
         answers.push_back([](QDialog* d) {
           for (auto [name, text] : {std::pair{"SpinEdit1", "20"}, std::pair{"SpinEdit2", "10"}, std::pair{"SpinEdit3", "1"}})
             if (auto* e = d->findChild<QLineEdit*>(name)) e->setText(text);
           if (auto* deglitch = d->findChild<QPushButton*>("Button2")) deglitch->click();
           else d->reject();
         });
         Trigger("MIDIGuitarCleanupBtn");
       }},
      {"Track > Split MIDI drums", [&] { Range({midi + 9}); Trigger("MenuSplitDrums"); }},
      {"Track > Re-map Drums/Patches through a map that turns the notes round",
       [&] {
         // A drum/patch map file: note n played as 127 - n, no patch map.
         std::string bytes(549, '\0');
         bytes[0] = char(67);
         for (int i = 0; i < 128; ++i) bytes[size_t(163 + i)] = char(127 - i);
         WriteFileBytes(dir + "kit.DK", bytes);
         AnswerFile(dir + "kit.DK");
         Trigger("MenuDrumPatchMap");
         ASSERT_TRUE(Ini.DrumMapFileLoaded);
         Range({midi + 10});
         Trigger("MenuRemapDrumsPatches");
       },
       kDrumRemapNoUndo},
      {"Edit > Fill Track With MIDI Drum Pattern", [&] { Range({midi + 11}); Trigger("MenuFillTrackWithDP"); }},
      {"File > Save As a .KAR file",
       [&] {
         AnswerFile(dir + "song.kar");
         Trigger("MenuSaveAs");
         EXPECT_TRUE(std::filesystem::exists(dir + "song.kar"));
       },
       kSaveNoUndo, true},
      {"File > Save As a MIDI file",
       [&] {
         AnswerFile(dir + "song.mid");
         Trigger("MenuSaveAs");
         EXPECT_TRUE(std::filesystem::exists(dir + "song.mid"));
       },
       kSaveNoUndo, true},
      {"Track > Rechannel All Tracks", [&] { Range({midi}); Trigger("MenuRechannelAllTracks"); }},
      {"Track > Velocity Dynamics at 150%",
       [&] {
         Range({midi + 5}, 1, 8);
         answers.push_back([](QDialog* d) {
           Field(d, 101, "150");
           if (auto* c = d->findChild<QCheckBox*>("UseDataFilter")) c->setChecked(false);
           Ok(d);
         });
         Trigger("MenuVelocityDynamics");
       }},
      {"Track > Lengthen Notes of Same Pitches of two notes a beat apart",
       [&] {
         const int32_t beat = Song.TempoVars->PPQ;
         for (int32_t at : {5 * beat, 6 * beat}) ASSERT_NE(InsertEvent(midi + 8, 0x90, 21, 90, at, uint16_t(beat - 2), false), nullptr);
         Range({midi + 8});
         Trigger("LengthenNotesofSamePitches1");
       }},
  });
}

TEST_F(WindowsAgreeEndToEnd, MixerStrips) {
  RunTable({
      {"Mixer: mute of a MIDI strip", [&] { Click(Mixer()->StripOfTrack(midi)->MuteLKBMSpdBut); }, kMixerNoUndo},
      {"Mixer: mute of an audio strip", [&] { Click(Mixer()->StripOfTrack(mono)->MuteLKBMSpdBut); }, kMixerNoUndo},
      {"Mixer: solo of a MIDI strip", [&] { Click(Mixer()->StripOfTrack(midi + 1)->SoloSpeedButton); }, kMixerNoUndo},
      {"Mixer: solo off", [&] { Click(Mixer()->StripOfTrack(midi + 1)->SoloSpeedButton); }, kMixerNoUndo},
      {"Mixer: volume of a MIDI strip",
       [&] {
         TLkbmBmpSlider* vol = Mixer()->StripOfTrack(midi)->VolLkbmBmpSlider;
         Drag(vol, QPoint(10, 10), QPoint(10, vol->height() * 3 / 4));
       },
       kMixerNoUndo},
      {"Mixer: pan of an audio strip",
       [&] {
         TLkbmBmpSlider* pan = Mixer()->StripOfTrack(stereo)->PanLkbmBmpSlider;
         Drag(pan, QPoint(pan->width() / 2, 7), QPoint(pan->width() + 10, 7));
       },
       kMixerNoUndo},
      {"Preferences > Audio > Drivers: OK with other output devices",
       [&] {
         answers.push_back([](QDialog* d) {
           auto* p = qobject_cast<TTabbedPreferencesDlg*>(d);
           if (!p) return d->reject();
           p->AudioFrame1->DriversButton->click();
           if (p->isVisible()) p->reject();
         });
         answers.push_back([](QDialog* d) {
           auto* f = qobject_cast<TAudioDriverForm*>(d);
           if (!f) return d->reject();
           f->DriversList->clearSelection();
           for (int i : {4, 2}) f->DriversList->item(i)->setSelected(true);
           f->OKButton->click();
         });
         Trigger("MenuTabbedPreferences");
       },
       "a device setting, not the song's", true},
      {"Mixer: patch of a MIDI strip",
       [&] {
         answers.push_back([](QDialog* d) {
           if (auto* e = d->findChild<QLineEdit*>()) e->setText("40");
           Ok(d);
         });
         Click(Mixer()->StripOfTrack(midi + 2)->PatchLabel);
       },
       kMixerNoUndo},
  });
}

// Changes made in one window reach the others.
TEST_F(WindowsAgreeEndToEnd, ChangesMadeInTheWindows) {
  RunTable({
      {"Mixer: a click on a strip's number makes its track current",
       [&] {
         TMixerStripFrame* strip = Mixer()->StripOfTrack(midi + 3);
         const QPoint at = strip->TrackNumberLabel->geometry().center();
         Mouse(strip, QEvent::MouseButtonPress, at);
         Mouse(strip, QEvent::MouseButtonRelease, at);
         for (int i = 0; i < 3; ++i) Pump();
       },
       "the current track is where the user is, not an edit"},
      {"Track sheet: a name typed for a MIDI track",
       [&] {
         sheetWindow->EditorOpened(3);
         sheetWindow->CommitCell(midi + 1, 3, "Strings left");
       },
       kNameNoUndo},
      {"Track sheet: a name typed for the audio track",
       [&] {
         sheetWindow->EditorOpened(3);
         sheetWindow->CommitCell(mono, 3, "Lead vocal");
       },
       kNameNoUndo},
      {"Mixer: port 2 from the menu of a MIDI strip's port label",
       [&] {
         TMixerStripFrame* strip = Mixer()->StripOfTrack(midi + 4);
         const QPoint at = strip->OutPortLabel->geometry().center();
         Mouse(strip, QEvent::MouseButtonPress, at);
         Mouse(strip, QEvent::MouseButtonRelease, at);
         for (int i = 0; i < 3; ++i) Pump();
         QWidget* menu = QApplication::activePopupWidget();
         ASSERT_NE(menu, nullptr);
         QAction* port = menu->findChild<QAction*>("PortItem2");
         ASSERT_NE(port, nullptr);
         menu->close();
         port->trigger();
         for (int i = 0; i < 3; ++i) Pump();
       },
       kMixerNoUndo},
      {"Event list: a controller's value typed",
       [&] {
         int row = -1;
         for (int i = 0; i < eventWindow->MaxValid && row < 0; ++i)
           if (eventWindow->Rows[size_t(i)].Event && (eventWindow->Rows[size_t(i)].Event->EventType & 0xF0) == 0xB0) row = i;
         ASSERT_GE(row, 0);
         eventWindow->EditorOpened(6);
         eventWindow->CommitCell(row, 6, "50");
         for (int i = 0; i < 3; ++i) Pump();
       }},
      {"Event list: Delete of the selected event",
       [&] {
         eventWindow->DG1->setCurrentCell(2, 1);
         Pump();
         eventWindow->PB2->click();
         for (int i = 0; i < 3; ++i) Pump();
       }},
      {"Tracks window: a name typed for the audio track",
       [&] {
         tracksWindow->EnterTrackNameEditing(tracksWindow->mapToGlobal(QPoint(40, 40)), mono);
         ASSERT_TRUE(tracksWindow->TrackNameEdit->isVisible());
         tracksWindow->TrackNameEdit->setText("Second vocal");
         tracksWindow->ExitTrackNameEditing();
         for (int i = 0; i < 3; ++i) Pump();
       },
       kNameNoUndo},
      {"Tracks window: mute of a MIDI track", [&] { Click(tracksWindow->StripOfTrack(midi + 2)->MuteLKBMSpdBut); }, kMixerNoUndo},
      {"Tracks window: solo of a MIDI track", [&] { Click(tracksWindow->StripOfTrack(midi + 2)->SoloSpeedButton); }, kMixerNoUndo},
      {"Tracks window: solo off", [&] { Click(tracksWindow->StripOfTrack(midi + 2)->SoloSpeedButton); }, kMixerNoUndo},
      {"Audio edit window: Mute", [&] { Click(audioWindow->MuteLKBMSpdBut); }, kMixerNoUndo},
      {"Audio edit window: Mute off", [&] { Click(audioWindow->MuteLKBMSpdBut); }, kMixerNoUndo},
      {"Audio edit window: Solo", [&] { Click(audioWindow->SoloSpeedButton); }, kMixerNoUndo},
      {"Audio edit window: Solo off", [&] { Click(audioWindow->SoloSpeedButton); }, kMixerNoUndo},
  });
}

// The audio track tools of the Track menu, their dialogs answered with
// tracks and amounts that change the song.
TEST_F(WindowsAgreeEndToEnd, AudioTrackTools) {
  // The first blank tracks after the stereo track (both sides free).
  const auto blank = [&](int after) {
    for (int t = after + 1; t <= kSongTrackCount; ++t)
      if (Song.TrackVars->EventCount[t] == 0 && Song.TrackVars->EventCount[t + kSongTrackCount] == 0) return t;
    return 0;
  };
  int left = 0, right = 0;
  const auto tracks = [](const char* a, int x, const char* b, int y, const char* c, int z) {
    return [=](QDialog* d) {
      for (auto [name, t] : {std::pair{a, x}, std::pair{b, y}, std::pair{c, z}})
        if (auto* e = d->findChild<QLineEdit*>(QString::fromLatin1(name))) e->setText(QString::number(t));
      d->accept();
    };
  };
  RunTable({
      {"Track > Split a Stereo Track Into 2 Mono Tracks",
       [&] {
         left = blank(stereo);
         right = blank(left);
         ASSERT_GT(right, 0);
         answers.push_back(tracks("Edit1", left, "Edit2", right, "Edit3", stereo));
         Trigger("MenuSplitStereoTrackToMono");
         ASSERT_EQ(Song.TrackVars->TrackType[left], 2);
       },
       kCopyToBlankNoUndo},
      {"Track > Merge 2 Mono Audio Tracks to Stereo",
       [&] {
         const int dest = blank(right);
         ASSERT_GT(dest, 0);
         answers.push_back(tracks("Edit1", left, "Edit2", right, "Edit3", dest));
         Trigger("MenuCombineTwoMonoAudioTrackstoStereo");
         ASSERT_EQ(Song.TrackVars->TrackType[dest], 3);
       },
       kCopyToBlankNoUndo},
      {"Track > Time Stretch and Pitch Shift: 3 semitones up",
       [&] {
         Range({mono}, 1, 2);
         answers.push_back([](QDialog* d) {
           if (auto* on = d->findChild<QCheckBox*>("PitchShiftEnabledCheckBox")) on->setChecked(true);
           if (auto* on = d->findChild<QCheckBox*>("TimeStretchEnabledCheckbox")) on->setChecked(false);
           if (auto* e = d->findChild<QLineEdit*>("SemitonesSpinEdit")) e->setText("3");
           if (auto* e = d->findChild<QLineEdit*>("CentsSpinEdit")) e->setText("0");
           d->accept();
         });
         Trigger("MenuTimeStretch");
       }},
  });
}

// One part generated by the accompaniment program from the Tracks window's
// track menu, with a style chosen in the song panel.
TEST_F(WindowsAgreeEndToEnd, GeneratedPart) {
  int blankTrack = 0;
  RunTable(
      {
          {"Tracks window track menu > Generate > Bass",
           [&] {
             TInstImagePopupMenuFrame* frame = tracksWindow->InstImageFrame;
             ASSERT_NE(frame, nullptr);
             frame->MixerHost = true;
             frame->InstImagePopupMenu->setProperty("tag", blankTrack);
             frame->InstImagePopupMenuPopup();
             QAction* bass = frame->InstImagePopupMenu->findChild<QAction*>("Bass1");
             ASSERT_NE(bass, nullptr);
             frame->InstImagePopupMenu->hide();
             bass->trigger();
             for (int i = 0; i < 5; ++i) Pump();
             ASSERT_GT(Song.TrackVars->EventCount[blankTrack], 0);
           }},
      },
      [&] {
        for (int t = stereo + 1; t <= kSongTrackCount && !blankTrack; ++t)
          if (Song.TrackVars->EventCount[t] == 0 && Song.TrackVars->EventCount[t + kSongTrackCount] == 0) blankTrack = t;
        std::filesystem::create_directories(GeneratorExchangeFolder());
        WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "BRISKSTD.STY\n");
        auto* box = form->findChild<QLineEdit*>("LMDEdit2");
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton);
        for (int i = 0; i < 5; ++i) Pump();
      });
  const pid_t pid = GeneratorProcess();
  CloseGeneratorWindow();
  if (pid > 0) WaitFor([pid] { return ::kill(pid, 0) != 0; }, 10000);
  GeneratorWindow = 0;
}

// Track > Align Music to Click Track: a click track played at 100 BPM on a
// blank track of the 120 BPM song; the bars follow the clicks.
TEST_F(WindowsAgreeEndToEnd, AlignToClickTrack) {
  int clicks = 0;
  RunTable(
      {
          {"Track > Align Music to Click Track (clicks at 100 BPM)",
           [&] {
             answers.push_back([&clicks](QDialog* d) {
               if (auto* e = d->findChild<QLineEdit*>("MemoID102")) e->setText(QString::number(clicks));
               d->accept();
             });
             Trigger("MenuAlignToClickTrack");
           }},
      },
      [&] {
        for (int t = stereo + 1; t <= kSongTrackCount && !clicks; ++t)
          if (Song.TrackVars->EventCount[t] == 0 && Song.TrackVars->EventCount[t + kSongTrackCount] == 0) clicks = t;
        ASSERT_GT(clicks, 0);
        const int32_t beat = Song.TempoVars->PPQ * 120 / 100;
        for (int i = 0; i <= 8; ++i) InsertEvent(clicks, 0x90, i % 4 == 0 ? 64 : 60, 100, 4 * beat + i * beat, 10, false);
        RecountAllTrackEvents();
        UpdateSongEnd();
        Range({clicks}, 1, 8);
      });
}

// Chords typed in the chord sheet and changed by the Chords menu.
TEST_F(WindowsAgreeEndToEnd, Chords) {
  const auto type = [&](std::initializer_list<int> keys) {
    for (int key : keys) {
      QTest::keyClick(chordSheet, static_cast<Qt::Key>(key));
      Pump();
    }
  };
  RunTable({
      {"Chord sheet: C7 typed on bar 1",
       [&] {
         Song.TimeVars->CurrentTick = 0;
         chordSheet->setFocus();
         chordSheet->UpdateLocation();
         type({Qt::Key_C, Qt::Key_7, Qt::Key_Return});
       },
       kChordTypedNoUndo},
      {"Chord sheet: Am and Dm typed on beats 3 and 4",
       [&] { type({Qt::Key_A, Qt::Key_M, Qt::Key_Comma, Qt::Key_D, Qt::Key_M, Qt::Key_Return}); }, kChordTypedNoUndo},
      {"Edit > Chords > Copy bars 1-2 to bar 5, twice",
       [&] {
         answers.push_back([](QDialog* d) {
           Field(d, 101, "1");
           Field(d, 102, "2");
           Field(d, 103, "5");
           Field(d, 105, "2");
           Ok(d);
         });
         Trigger("MenuCopyChords");
       }},
      {"Edit > Chords > Delete of bars 5-6 (the second copy moves up)", [&] { Range({midi}, 5, 6); Trigger("MenuDeleteChords"); }},
  });
}

// A MIDI keyboard on the loopback input: conductor notes and a recorded take.
class WindowsAgreeLiveInput : public WindowsAgreeEndToEnd {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    MidiRescanDevices();
    WindowsAgreeEndToEnd::SetUp();
  }
  void BeforeStartUp() override {
    EnsureFoldersInitialised();
    WriteFileBytes(SettingsFolder + GetIniFileName(), "[Input Ports]\nLoopback In 1\n[Output Ports]\nCapture Out 1\n");
    in = FindMidiInDevice("Loopback In 1");
  }
  void TearDown() override {
    for (int i = 0; i < 10; ++i) Pump();
    delete TLiveWindow::Instance;
    ResetConductorLoop();
    WindowsAgreeEndToEnd::TearDown();
    std::error_code ec;
    std::filesystem::remove(SettingsFolder + GetIniFileName(), ec);
    MidiRescanDevices();
  }
  // A note from the keyboard; waits until the song shows done().
  void Note(int note, const std::function<bool()>& done) {
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, static_cast<uint8_t>(note), 100}));
    ASSERT_TRUE(WaitFor(done, 5000)) << "note " << note << " did nothing";
  }
  int in = -1;
};

// With the conductor window's MIDI control on, note 66 mutes and unmutes
// part 1, whose MIDI and audio tracks are the first MIDI track and the mono
// audio track.
TEST_F(WindowsAgreeLiveInput, ConductorNotes) {
  ASSERT_GE(in, 0);
  RunTable(
      {
          {"Conductor note 66: part 1 muted", [&] { Note(66, [&] { return Song.TrackVars->PlayState[midi] == 1; }); }, "a live mute by the conductor, as the mute buttons"},
          {"Conductor note 66: part 1 playing again", [&] { Note(66, [&] { return Song.TrackVars->PlayState[midi] == 2; }); }, "a live mute by the conductor, as the mute buttons"},
      },
      [&] {
        GiveTrackAccompPart(midi, 1);
        TrackNames[mono] = "HN " + AccompVivopartName(1);
        SetTrackAccompPart(mono, 1);
        Trigger("ConductorWindow");
        TLiveWindow* w = TLiveWindow::Instance;
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w->CheckBox3, Qt::LeftButton, {}, QPoint(8, w->CheckBox3->height() / 2));
        ASSERT_TRUE(MainOptions.GetBool(LiveOpt::MidiControl));
      });
}

// A take recorded from the loopback input onto a MIDI track: a note played
// while Record MIDI Only runs, then Stop keeps the take.
TEST_F(WindowsAgreeLiveInput, RecordedTake) {
  ASSERT_GE(in, 0);
  ConfigVars.CountInBarCount = 0;
  RunTable({
      {"Transport > Record MIDI Only: a take of one note from the keyboard",
       [&] {
         SelectOnly({midi + 2});
         bool heard = false;
         TSongNoticeSubscription notices([&heard](const TSongNotice& n) {
           if (n.Kind == kNoticeRecordedNote) heard = true;
         });
         Trigger("RecordMIDIOnly1");
         ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.Switches->Recording.load(); }, 10000));
         ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, 76, 100}));
         ASSERT_TRUE(WaitFor([&heard] { return heard; }, 5000)) << "the note was not recorded";
         ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x80, 76, 0}));
         Trigger("MenuStop");
         ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
         for (int i = 0; i < 10; ++i) Pump();
         EXPECT_NE(CaptureSongState().Slots, rowState.Slots) << "no take was kept";
       },
       nullptr, false, kPlayingSetsMixer},
  });
}

// An audio take from the null device's input, which plays a WAV made here.
class WindowsAgreeAudioInput : public WindowsAgreeEndToEnd {
 protected:
  void SetUp() override {
    inWav = WriteAgreeTone(TestHome() + "in.wav", 4.0, 440);
    setenv("VXW_AUDIO_IN_WAV", inWav.c_str(), 1);
    AudioRescanDevices();
    WindowsAgreeEndToEnd::SetUp();
  }
  void TearDown() override {
    WindowsAgreeEndToEnd::TearDown();
    unsetenv("VXW_AUDIO_IN_WAV");
    AudioRescanDevices();
  }
  std::string inWav;
};

TEST_F(WindowsAgreeAudioInput, RecordedAudioTake) {
  ConfigVars.CountInBarCount = 0;
  RunTable({
      {"Transport > Record: an audio take of a bar from the input on the mono track",
       [&] {
         SelectOnly({mono});
         Song.TimeVars->CurrentTick = 0;
         Trigger("MenuRecord");
         ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); }, 10000));
         const int32_t bar = 4 * Song.TempoVars->PPQ;
         ASSERT_TRUE(WaitFor([bar] { return Song.TimeVars->CurrentTick.load() > bar; }, 20000));
         Trigger("MenuStop");
         ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
         for (int i = 0; i < 10; ++i) Pump();
         EXPECT_NE(CaptureSongState().Slots, rowState.Slots) << "no take was kept";
       },
       nullptr, false, kPlayingSetsMixer},
  });
}

// The audio edit window's own commands on the mono audio track, from its
// buttons, its keys and its right-button menu as a user reaches them; a
// click track played at 100 BPM on a blank track for the click-track items.
TEST_F(WindowsAgreeEndToEnd, AudioEditWindowCommands) {
  int clicks = 0;
  // A right press over the first region the window drew, at the share of its
  // width: the window's menu pops up (and is closed as its item is chosen).
  const auto rightPress = [&](double share) {
    TAudioEditWindow* w = audioWindow;
    w->RenderImage();
    ASSERT_GT(w->AudioRectCount, 0) << "the audio edit window drew no region";
    const QRect r = w->AudioRectArray[0].Rect;
    const QPointF at(r.left() + r.width() * share, r.center().y());
    // The press that activates the window does nothing: the first after it counts.
    ASSERT_TRUE(WaitFor([w] { return int64_t(timeGetTime()) - w->ActivationTime >= 200; }));
    QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    for (int i = 0; i < 3; ++i) Pump();
    if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    Pump();
  };
  const auto item = [&](QMenu* menu, const char* name) {
    QAction* a = menu->findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    EXPECT_TRUE(a && a->isEnabled()) << name;
    if (a) a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  };
  constexpr const char* kRangeNoUndo = "a range chosen is where the user is, not an edit";
  RunTable(
      {
          {"Audio edit window: Sel Whole", [&] { Click(audioWindow->SelectWholeButton); }, kRangeNoUndo},
          {"Audio edit window: Esc kills the selected region",
           [&] {
             audioWindow->setFocus();
             QTest::keyClick(audioWindow, Qt::Key_Escape);
             for (int i = 0; i < 3; ++i) Pump();
           },
           kRangeNoUndo},
          {"Audio edit window: right-button menu > Highlight Current Audio Event",
           [&] {
             rightPress(0.5);
             item(audioWindow->TrkContextPopupMenu, "HighlightCurrentAudioEvent1");
           },
           kRangeNoUndo},
          {"Audio edit window: right-button menu > Delete of the second quarter of the take",
           [&] {
             const int32_t q = Song.TempoVars->PPQ;
             RangeTicks({mono}, q, 2 * q - 1);
             rightPress(0.5);
             item(audioWindow->TrkContextPopupMenu, "MenuDelete");
           }},
          {"Audio edit window: Play Sel Area over bar 1, the state given back",
           [&] {
             Range({mono}, 1, 1);
             const int32_t position = Song.TimeVars->CurrentTick.load();
             Click(audioWindow->PlaySelectedButton);
             ASSERT_TRUE(AudioEditPlayingSelection) << "the selection did not start";
             ASSERT_TRUE(WaitFor([] { return !AudioEditPlayingSelection && !Song.Switches->ClockRunning.load(); }, 30000))
                 << "the selection did not end";
             // Playing sets the mixer from the song's controllers; all else comes back as it was.
             TSongState now = CaptureSongState();
             now.Mixer = rowState.Mixer;
             EXPECT_EQ(Differences(rowState, now), "") << "Play Sel Area left the song changed";
             EXPECT_EQ(SongExtras(), rowExtras) << "Play Sel Area left the maps, range, solo or current track changed";
             EXPECT_EQ(Song.TimeVars->CurrentTick.load(), position) << "Play Sel Area left the song position elsewhere";
           },
           "the selection plays and changes nothing but the mixer, which the song's controllers set as they play", true},
          {"Audio edit window: Click Track > Align (or Realign) music to click track",
           [&] {
             Range({clicks}, 1, 8);
             answers.push_back([&clicks](QDialog* d) {
               if (auto* e = d->findChild<QLineEdit*>("MemoID102")) e->setText(QString::number(clicks));
               d->accept();
             });
             rightPress(0.5);
             item(audioWindow->ClickTrack1, "Alignmusictoclicktrack1");
           }},
          {"Audio edit window: Click Track > Insert new beat click track event, auto-realign on",
           [&] {
             rightPress(0.3);
             if (!audioWindow->AutoRealign->isChecked()) item(audioWindow->ClickTrack1, "AutoRealign");
             ASSERT_TRUE(AutoRealignToClickTrack);
             rightPress(0.3);
             item(audioWindow->ClickTrack1, "Insertnewbeatclicktrackevent1");
           },
           nullptr, false, nullptr, 2},
      },
      [&] {
        for (int t = stereo + 1; t <= kSongTrackCount && !clicks; ++t)
          if (Song.TrackVars->EventCount[t] == 0 && Song.TrackVars->EventCount[t + kSongTrackCount] == 0) clicks = t;
        ASSERT_GT(clicks, 0);
        const int32_t beat = Song.TempoVars->PPQ * 120 / 100;
        for (int i = 0; i <= 8; ++i) InsertEvent(clicks, 0x90, i % 4 == 0 ? 64 : 60, 100, 4 * beat + i * beat, 10, false);
        RecountAllTrackEvents();
        UpdateSongEnd();
        Song.TimeVars->CurrentTick = 0;
      });
  AutoRealignToClickTrack = false;
}

// Track > Fill Track With Vivobeats (Audio): the audio drum dialog renders
// the Rock style over bars 1-4 onto a blank track.
TEST_F(WindowsAgreeEndToEnd, FillTrackWithVivobeats) {
  int drums = 0;
  RunTable(
      {
          {"Track > Fill Track With Vivobeats (Audio): Rock over bars 1-4 on a blank track",
           [&] {
             answers.push_back([this, &drums](QDialog* d) {
               auto* f = qobject_cast<TVivobeatsForm*>(d);
               if (!f) return d->reject();
               f->RangeOfBarsRadio->setChecked(true);
               f->MemoID205->setText("1");
               f->MemoID211->setText("4");
               f->EndingCheckbox->setChecked(false);
               f->LeadInCheckBox->setChecked(false);
               f->OutputTrackCombo->setCurrentIndex(drums - 1);
               // The style chooser opens over the dialog and is answered next.
               answers.push_front([](QDialog* c) {
                 auto* ch = qobject_cast<TDrumStyleChooser*>(c);
                 if (!ch) return c->reject();
                 const auto found = ch->ListBox1->findItems("Rock", Qt::MatchExactly);
                 if (found.isEmpty()) return c->reject();
                 ch->ListBox1->setCurrentItem(found.front());
                 ch->OK->click();
               });
               f->Button3->click();
               if (f->Edit2->text() != "Rock") return d->reject();
               f->Button1->click();
             });
             Trigger("MenuFillTrackWithVivobeats");
             ASSERT_TRUE(WaitFor([&] { return Song.TrackVars->EventCount[drums] > 0; }, 60000)) << "no drums were rendered";
           }},
      },
      [&] {
        for (int t = stereo + 1; t <= kSongTrackCount && !drums; ++t)
          if (Song.TrackVars->EventCount[t] == 0 && Song.TrackVars->EventCount[t + kSongTrackCount] == 0) drums = t;
        ASSERT_GT(drums, 0);
      });
}

// Track > Apply Audio (Vocal) Harmony: the mono track's tone follows a MIDI
// track's melody through the harmony engine onto a blank track.
TEST_F(WindowsAgreeEndToEnd, AudioHarmony) {
  int melody = 0, output = 0;
  RunTable(
      {
          {"Track > Apply Audio (Vocal) Harmony: the mono track after a MIDI melody onto a blank track",
           [&] {
             Range({mono}, 1, 1);
             answers.push_back([&](QDialog* d) {
               auto* h = qobject_cast<TAudioHarmonyDialog*>(d);
               if (!h) return d->reject();
               h->PitchTrackingRadio->setChecked(true);
               h->MidiInputCombo->setCurrentIndex(melody - 1);
               h->InputTrackCombo->setCurrentIndex(mono - 1);
               h->OutputTypeCombo->setCurrentIndex(0);
               h->OutputTrackCombo->setCurrentIndex(output - 1);
               h->findChild<QPushButton*>("Button1")->click();
             });
             answers.push_back([](QDialog* d) {
               auto* e = qobject_cast<THarmonyEngineDialog*>(d);
               if (!e) return d->reject();
               e->OkButton()->click();
             });
             Trigger("MenuGenerateAudioHarmonies");
             ASSERT_NE(Song.TrackEventHeads[output], nullptr) << "no harmony was imported";
           },
           // The dialog keeps its tracks in the song's settings for its next opening.
           nullptr, false, nullptr, 1, {kHarmonyOutputTrack, kHarmonyMidiTracks + 16}},
      },
      [&] {
        // The melody: the first MIDI track with a note in bar 1.
        const int32_t bar = 4 * Song.TempoVars->PPQ;
        for (int t = 1; t <= kSongTrackCount && !melody; ++t) {
          if (Song.TrackVars->TrackType[t] != 1) continue;
          for (EvPntr e = Song.TrackEventHeads[t]; e && !melody; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
            if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0 && e->TimeStamp < bar) melody = t;
        }
        for (int t = stereo + 1; t <= kSongTrackCount && !output; ++t)
          if (Song.TrackVars->EventCount[t] == 0 && Song.TrackVars->EventCount[t + kSongTrackCount] == 0) output = t;
        ASSERT_GT(melody, 0);
        ASSERT_GT(output, 0);
      });
}

// Audio > MultiTracks Wave File Player on a file of four channels (made
// here): loaded, its channels play on tracks 1-4 of a new song, and its Mix
// dialog turns track 1 down and mutes track 2; opened again, Import makes
// the four channels audio tracks.
TEST_F(WindowsAgreeEndToEnd, MultiTrackWavePlayer) {
  const std::string wav = dir + "four.wav";
  std::vector<int16_t> samples(size_t(kAgreeRate) * 4);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(6000 * std::sin(2 * M_PI * 110.0 * double(1 + i % 4) * double(i / 4) / kAgreeRate));
  WriteWav16(wav, samples, 4, kAgreeRate);
  constexpr const char* kPlayerNoUndo = "the player starts a new song, and the Mix dialog's levels are live mixer settings";
  // The player clears a song with events only once its question is answered OK.
  const std::function<void(QDialog*)> clearSong = [](QDialog* d) { Press(d, QMessageBox::Ok); };
  RunTable({
      {"Audio > MultiTracks Wave File Player: a four-track file loaded, its Mix dialog turns track 1 down and mutes track 2",
       [&] {
         answers.push_back(clearSong);
         answers.push_back([this, wav](QDialog* d) {
           auto* p = qobject_cast<TMultiWaveDialog*>(d);
           if (!p) return d->reject();
           AnswerFile(wav);
           p->LoadButton->click();
           answers.push_back([](QDialog* m) {
             auto* mixer = qobject_cast<TWaveMixer*>(m);
             if (!mixer) return m->reject();
             mixer->ScrollBars[0]->setValue(60);
             mixer->CheckBoxes[1]->click();
             mixer->findChild<QPushButton*>("CloseButton")->click();
           });
           if (p->MixButton->isEnabled()) p->MixButton->click();
           p->CloseButton->click();
         });
         Trigger("MenuMultiWaveFilePlayer");
         EXPECT_EQ(Song.MixerTable.Volume[1], 67);
         EXPECT_NE(Song.TrackVars->PlayState[2], 2);
       },
       kPlayerNoUndo},
      {"Audio > MultiTracks Wave File Player: Import to tracks",
       [&] {
         // The player asks before clearing the song; the new song's question about
         // the changed one is answered No.
         std::function<void(QDialog*)> import = [&](QDialog* d) {
           auto* p = qobject_cast<TMultiWaveDialog*>(d);
           if (!p && (qobject_cast<QMessageBox*>(d) || qobject_cast<TMsgBoxDlg*>(d))) {
             answers.push_front(import);
             // The player's question before clearing the song (OK or Cancel) is
             // answered OK, the changed song's question No.
             bool okCancel = false;
             if (auto* box = qobject_cast<QMessageBox*>(d)) okCancel = box->button(QMessageBox::Ok) != nullptr;
             if (auto* own = qobject_cast<TMsgBoxDlg*>(d))
               for (QPushButton* b : own->findChildren<QPushButton*>())
                 if (TMsgBoxDlg::ModalResultOf(b) == IDOK && b->isVisible()) okCancel = true;
             return Press(d, okCancel ? QMessageBox::Ok : QMessageBox::No);
           }
           if (!p) return d->reject();
           EXPECT_TRUE(p->ImportButton->isEnabled());
           if (p->ImportButton->isEnabled()) p->ImportButton->click();
           if (p->isVisible()) p->CloseButton->click();
         };
         answers.push_back(import);
         Trigger("MenuMultiWaveFilePlayer");
         for (int t = 1; t <= 4; ++t) EXPECT_NE(Song.TrackEventHeads[t], nullptr) << "track " << t << " got no audio";
       },
       "the player imports into a new song"},
  });
}

}  // namespace
}  // namespace vx::test
