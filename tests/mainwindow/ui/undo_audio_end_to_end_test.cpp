// Undo brings back everything a command changed, audio included, through
// the program's start-up, offscreen: a General MIDI file of a Debian package
// (openttd-openmsx) with a mono audio track (two regions and a volume node)
// and a stereo audio track added, saved and opened again as a user's song.
// Each command of the table runs on it from the menus and windows a user
// reaches; then Edit > Undo gives back the events, the audio the regions
// play (their samples, whatever files hold them), the mixer table and the
// song's settings, and Edit > Redo gives back what the command made.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QPushButton>

#include <cmath>
#include <filesystem>
#include <functional>

#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "core/dialog_globals.h"
#include "core/ui/controls_by_tag.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/undo_history.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "song/song_notice.h"
#include "tests/audio/beatmap/beatmap_test_files.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/mainwindow/ui/song_state.h"
#include "tests/support/test_home.h"
#include "views/midi/ui/event_list.h"

namespace vx::test {
namespace {

// Checks undo by comparing whole captures of the song's state, so a command is judged by
// everything it touched and not by a list of expected edits. The fixture builds one song with
// MIDI, mono and stereo audio, writes it to disk and notes which tracks hold what. The table test
// then opens that file afresh for each command, captures the state before and after it, and
// compares Undo with the first capture and Redo with the second. Answers to dialogs are queued
// before the action that opens them. A second test listens to the song's notices while a track is
// erased, undone and redone.
const std::string kOpenmsxSong = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
constexpr int kRate = 44100;

// A tone of `seconds` at `hz`, 16-bit mono, made at test time.
std::string WriteTone(const std::string& path, double seconds, double hz) {
  // The length is cut to whole samples: 1.5 s at 44,100 Hz gives 66,150. The peak of 9000 stays
  // well inside the 16-bit range, so nothing clips.
  std::vector<int16_t> s(size_t(seconds * kRate));
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(9000 * std::sin(2 * M_PI * hz * double(i) / kRate));
  WriteWav16(path, s, 1, kRate);
  return path;
}

// Holds the saved song's path and the numbers of its three test tracks, which stay 0 until
// OpenSong has found them; a test therefore calls OpenSong before any other helper that uses them.
class UndoAudioEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // A skip here returns from SetUp before the program is started, and the test's body does not
    // run.
    if (!std::filesystem::exists(kOpenmsxSong)) GTEST_SKIP() << kOpenmsxSong << " missing";
    ASSERT_TRUE(StartUp());
  }
  // Runs a menu command by its action's object name, as a click would, and refuses a disabled one.
  // A failed ASSERT returns from this helper only, so the caller goes on. The Pump calls let work
  // the command queued finish before the state is looked at.
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Sends the key straight to the widget, whichever has the focus. Press and release both go out
  // before the first Pump, so an editor that Return closes by a queued call is still there for the
  // release.
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    for (int i = 0; i < 3; ++i) Pump();
  }
  // The list must not be empty, since its first track becomes the current one: {stereo, midi}
  // makes stereo current. Only the slots 1 to kSongTrackCount are written; the stereo track's
  // second slot is left alone.
  void SelectOnly(std::initializer_list<int> tracks) {
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
    for (int t : tracks) Song.TrackVars->Selected[t] = true;
    Song.TrackVars->CurrentTrack = *tracks.begin();
  }

  // The song: the MIDI file, then a mono audio track with two regions and a
  // volume node and a stereo audio track on the first free tracks, with
  // mixer settings of their own; saved and opened again.
  void OpenSong() {
    AnswerFile(kOpenmsxSong);
    Trigger("MenuOpen");
    ASSERT_GT(Song.TrackVars->UsedTrackCount, 2);
    midi = 0;
    // Tracks count from 1, so 0 means "none yet" and ends the search at the first track with
    // events.
    for (int t = 1; t <= kSongTrackCount && !midi; ++t)
      if (Song.TrackVars->EventCount[t] > 0) midi = t;
    mono = stereo = 0;
    // A track counts as free when both its own slot and its second one, kSongTrackCount higher,
    // are empty, as the stereo track needs both. The first free track goes to mono and the next to
    // stereo: with events on tracks 1 to 5 alone, mono is 6 and stereo 7.
    for (int t = 1; t <= kSongTrackCount && !stereo; ++t)
      if (Song.TrackVars->EventCount[t] == 0 && Song.TrackVars->EventCount[t + kSongTrackCount] == 0)
        (mono ? stereo : mono) = t;
    ASSERT_GT(stereo, 0);
    // The song's format is set to that of the test tones before they are inserted.
    SetSongAudioFormat(kRate, 16);
    const int32_t ppq = Song.TempoVars->PPQ;
    Song.TrackVars->TrackType[mono] = 2;
    // A stereo track takes two slots, one per channel, and both carry type 3; the mono track has
    // type 2 and one slot.
    Song.TrackVars->TrackType[stereo] = Song.TrackVars->TrackType[stereo + kSongTrackCount] = 3;
    for (int t : {mono, stereo, stereo + kSongTrackCount}) Song.TrackVars->PlayState[t] = 2;
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, mono, WriteTone(dir + "a.wav", 1.5, 330), false, false, 0, false));
    ASSERT_TRUE(InsertWaveFileIntoTrack(8 * ppq, kInsertWaveOverwrite, mono, WriteTone(dir + "b.wav", 1.0, 440), false, false, 0,
                                        false));
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, stereo, WriteTone(dir + "l.wav", 3.0, 220), false, false, 0, false));
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, stereo + kSongTrackCount, WriteTone(dir + "r.wav", 3.0, 550), false,
                                        false, 0, false));
    // Controller 7 with value 90 at two beats. It is the node ControllerRow finds later, and its
    // place decides which of the ranges below take it in.
    InsertEvent(mono, 0xB0, 7, 90, 2 * ppq, 0, false);
    TrackNames[mono] = "Vocal take";
    TrackNames[stereo] = "Piano room";
    Song.MixerTable.Volume[mono] = 77;
    Song.MixerTable.Pan[stereo] = 30;
    AnswerFile(seq);
    // Saving, clearing and opening again makes the tests start from what the file holds, not from
    // what was left in memory. Save As and Open each ask for a file, so the answer is queued
    // twice.
    Trigger("MenuSaveAs");
    Trigger("MenuNew");
    AnswerFile(seq);
    Trigger("MenuOpen");
    ASSERT_EQ(Song.TrackVars->TrackType[mono], 2);
    ASSERT_EQ(Song.TrackVars->TrackType[stereo], 3);
    // Two regions and the volume node.
    ASSERT_GE(Song.TrackVars->EventCount[mono], 3);
    // Every region's samples can be read where the opened song keeps them.
    int regions = 0;
    // The walk stops at the slot's tail instead of counting on a null next pointer.
    for (int slot : {mono, stereo, stereo + kSongTrackCount})
      for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
        if (e->EventType == kAudioEventType) {
          const TWaveEvent* w = GetWaveEvent(e);
          ASSERT_NE(w, nullptr);
          EXPECT_GT(w->WaveDataSize, 0);
          EXPECT_EQ(RegionSampleBytes(w).size(), size_t(w->WaveDataSize)) << slot;
          ++regions;
        }
    // Two regions on the mono track and one in each slot of the stereo track.
    ASSERT_EQ(regions, 4);
    ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  }

  // File > Open of the saved song, the changes of the command before dropped.
  void ReopenSong() {
    // A changed song brings up the question about saving before the file dialog, so No is queued
    // first. For an unchanged song it must not be queued, or it would be left over and fail the
    // check below.
    if (Song.SongModified) AnswerBox(QMessageBox::No);
    AnswerFile(seq);
    Trigger("MenuOpen");
    ASSERT_TRUE(answers.empty());
  }

  // Opens the event list on a track, from its first event; null when the window was not made.
  // Setting the combo box's index does not emit activated, which Qt keeps for a user's choice, so
  // it is emitted by hand.
  TEventList* EventListOn(int track) {
    Song.TrackVars->CurrentTrack = track;
    Trigger("MenuEventList");
    auto* w = form->findChild<TEventList*>();
    if (!w) return nullptr;
    w->TrackNameCombo->setCurrentIndex(track);
    emit w->TrackNameCombo->activated(track);
    Pump();
    w->FillAtOrdinal(1);
    w->ShowPage();
    return w;
  }
  // The row of the first controller event among the filled rows, or -1. The mask drops the MIDI
  // channel: 0xB3 becomes 0xB0.
  static int ControllerRow(TEventList* w) {
    for (int i = 0; i < w->MaxValid; ++i)
      if (w->Rows[i].Event && (w->Rows[i].Event->EventType & 0xF0) == 0xB0) return i;
    return -1;
  }

  // Must stay above seq, which is built from it, as members are initialised in the order they are
  // declared.
  std::string dir = MakeTempDir("undo_audio_e2e");
  std::string seq = dir + "song.SEQ";
  int midi = 0, mono = 0, stereo = 0;
};

TEST_F(UndoAudioEndToEnd, EachCommandIsUndoneAudioAndAllAndRedone) {
  OpenSong();
  const int32_t ppq = Song.TempoVars->PPQ;
  struct TCase {
    const char* Name;
    std::function<void()> Run;
  };
  // The rows do not build on one another, since the song is opened again before each. The lambdas
  // capture by reference and run later, inside this test.
  const TCase cases[] = {
      {"Track > Erase of the mono audio track",
       [&] {
         SelectOnly({mono});
         Trigger("MenuErase");
       }},
      {"Track > Erase Data Only of the stereo audio track and a MIDI track",
       [&] {
         SelectOnly({stereo, midi});
         Trigger("MenuEraseDataOnly");
       }},
      {"Track > Remove Tracks of a MIDI track and the mono audio track",
       [&] {
         SelectOnly({midi, mono});
         AnswerBox(QMessageBox::Ok);
         Trigger("MenuRemoveTrack");
       }},
      {"Event list: a typed value of the audio track's volume node",
       [&] {
         TEventList* w = EventListOn(mono);
         ASSERT_NE(w, nullptr);
         const int row = ControllerRow(w);
         ASSERT_GE(row, 0);
         w->DG1->setCurrentCell(row, 6);
         Pump();
         w->DG1->editItem(w->DG1->item(row, 6));
         Pump();
         auto* editor = w->DG1->findChild<QLineEdit*>();
         ASSERT_NE(editor, nullptr);
         editor->setText("50");
         Key(editor, Qt::Key_Return);
         // Confirms that the typed value reached the event, so the undo that follows is of this
         // very edit.
         EXPECT_EQ(w->Rows[row].Event->ByteC, 50);
       }},
      {"Event list: keypad + on the volume node",
       [&] {
         TEventList* w = EventListOn(mono);
         ASSERT_NE(w, nullptr);
         const int row = ControllerRow(w);
         ASSERT_GE(row, 0);
         w->DG1->setCurrentCell(row, 6);
         Pump();
         Key(w->DG1, Qt::Key_Plus, Qt::KeypadModifier, "+");
       }},
      {"Event list: Insert on the audio track",
       [&] {
         TEventList* w = EventListOn(mono);
         ASSERT_NE(w, nullptr);
         // Two beats after the existing node, so the new controller does not fall on it.
         Song.TimeVars->CurrentTick = 4 * ppq;
         w->Now = 4 * ppq;
         w->DG1->setCurrentCell(ControllerRow(w), 1);
         Pump();
         answers.push_back([](QDialog* d) { d->accept(); });  // the controller as proposed
         w->PB1->click();
         for (int i = 0; i < 5; ++i) Pump();
       }},
      {"Event list: Change of the volume node in its dialog",
       [&] {
         TEventList* w = EventListOn(mono);
         ASSERT_NE(w, nullptr);
         w->DG1->setCurrentCell(ControllerRow(w), 1);
         Pump();
         answers.push_back([](QDialog* d) {
           // Must differ from the node's 90, or the command would change nothing and the case
           // would fail.
           SetIntByTag(40, d, 105);  // the value
           d->accept();
         });
         w->PB3->click();
         for (int i = 0; i < 5; ++i) Pump();
       }},
      {"Event list: Delete of the volume node",
       [&] {
         TEventList* w = EventListOn(mono);
         ASSERT_NE(w, nullptr);
         w->DG1->setCurrentCell(ControllerRow(w), 1);
         Pump();
         w->PB2->click();
         Pump();
       }},
      {"Edit > Cut of an audio range, gap closed",
       [&] {
         SelectOnly({mono, stereo});
         // The last tick belongs to the range, hence the - 1: with 96 ticks a beat it runs from 96
         // to 287 and takes in the node at 192.
         FromValue = ppq;
         ThruValue = 3 * ppq - 1;
         answers.push_back([](QDialog* d) {
           auto* cut = qobject_cast<TCUT*>(d);
           ASSERT_NE(cut, nullptr) << "not the Cut dialog";
           cut->CloseGapRadioButton->setChecked(true);
           d->accept();
         });
         Trigger("MenuCut");
       }},
      {"Edit > Paste of an audio range, a gap opened",
       [&] {
         SelectOnly({mono, stereo});
         // Two beats from the start, ending one tick before the volume node.
         FromValue = 0;
         ThruValue = 2 * ppq - 1;
         answers.push_back([](QDialog* d) { d->accept(); });
         Trigger("MenuCopy");
         Song.TimeVars->CurrentTick = ppq;
         answers.push_back([](QDialog* d) {
           auto* paste = qobject_cast<TPASTE*>(d);
           ASSERT_NE(paste, nullptr) << "not the Paste dialog";
           paste->Creategaponselectedtracks->setChecked(true);
           d->accept();
         });
         // Trigger fails on a disabled action, so the test waits until the copy has made Paste
         // available.
         ASSERT_TRUE(WaitFor([&] { return form->MenuPaste->isEnabled(); }));
         Trigger("MenuPaste");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ReopenSong();
    // Taken after the reopening, so that neither the state nor the undo level carries anything of
    // the case before.
    const TSongState before = CaptureSongState();
    const uint8_t level = GetCurrentUndoLevel();
    c.Run();
    EXPECT_TRUE(answers.empty()) << "a dialog was not shown";
    // A leftover answer would otherwise be given to a dialog of a later step.
    answers.clear();
    const TSongState made = CaptureSongState();
    // Without this a command that did nothing would pass, as Undo would trivially match. Being an
    // ASSERT, it ends the whole table.
    ASSERT_NE(made, before) << "the command changed nothing";
    // Exactly one level, so that the single Undo below can bring back all of the command.
    ASSERT_EQ(GetCurrentUndoLevel(), level + 1) << "one undo level";
    Trigger("MenuUndo");
    EXPECT_EQ(Differences(before, CaptureSongState()), "") << "Undo";
    Trigger("MenuRedo");
    EXPECT_EQ(Differences(made, CaptureSongState()), "") << "Redo";
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// With real-time effects on, Track > Erase passes every track's name (now
// empty for the erased one) to the plug-in host, and so do Edit > Undo and
// Edit > Redo of it, with the names they give back.
TEST_F(UndoAudioEndToEnd, EraseAndItsUndoTellThePluginHostTheTrackNames) {
  OpenSong();
  MainOptions.SetBool(MainOpt::RealTimeEffects, true);
  // Static, so the notice handler reaches them without a capture; they are emptied before each
  // step.
  static std::vector<int> renamed;
  static std::vector<std::string> names;
  TSongNoticeSubscription notices([](const TSongNotice& n) {
    if (n.Kind != kNoticePluginTrackRenamed) return;
    renamed.push_back(n.A);
    // The name is read while the notice is being handled, which shows that the new name was
    // already in place when the notice went out.
    names.push_back(TrackNames[n.A]);
  });
  const struct {
    const char* command;
    const char* nameOfErased;
  } steps[] = {{"MenuErase", ""}, {"MenuUndo", "Vocal take"}, {"MenuRedo", ""}};
  // Selected once only: Undo and Redo work from the history.
  SelectOnly({mono});
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    renamed.clear();
    names.clear();
    Trigger(step.command);
    EXPECT_EQ(TrackNames[mono], step.nameOfErased);
    // One notice per track, in rising order. The ASSERT on the size also keeps the indexing below
    // in range, where track t sits at t - 1.
    ASSERT_EQ(renamed.size(), size_t(kSongTrackCount));
    for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_EQ(renamed[size_t(t - 1)], t);
    EXPECT_EQ(names[size_t(mono - 1)], step.nameOfErased);
  }
  // The option lives in the global MainOptions, not in the fixture, so it is switched off again
  // here.
  MainOptions.SetBool(MainOpt::RealTimeEffects, false);
}

}  // namespace
}  // namespace vx::test
