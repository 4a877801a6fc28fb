// A song change with windows open, as a musician meets it: the program's own
// start-up offscreen, a real MIDI file (openttd-openmsx's tttheme2, fourteen
// tracks and a marker) opened from the File menu, one window open on it, then
// File > New, File > Open of another file (5432gone, in 5/4) or the song's
// own file again from the recent files (a revert). Every window must then
// show the new song and hold nothing of the old one, and the user's next
// step in it (Del on a row, Delete of the selected notes, a knob of a
// plug-in) must act on the new song.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/controls/bmp_controls.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/main_window_state.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "mixer/ui/new_mixer_form.h"
#include "notation/windows/ui/staff_window.h"
#include "plugins/plugin_choice.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "plugins/plugin_host.h"
#include "song/marker_list.h"
#include "song/mixer_table.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "tests/support/screenshot.h"
#include "views/midi/marker_form_core.h"
#include "views/midi/track_sheet_core.h"
#include "views/midi/ui/event_list.h"
#include "views/midi/ui/marker_form.h"
#include "views/midi/ui/piano_roll.h"
#include "views/midi/ui/track_sheet.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Opens one window on a first song, replaces that song, and compares what the window then shows
// and does with the song data in memory. Each test run is one pair of window and change: the body
// starts the program, loads the first song, records its event count, and gives the window some
// state that belongs to this song. ChangeSong then performs the change and confirms that it took
// place. After that the checks read the expected texts, counts and event nodes from the global
// song, so they hold for an empty song as well as a full one.
const bool g_lv2Path = [] {
  // The last argument, 1, replaces a value already in the environment. As the initializer of a
  // namespace-scope variable this runs before the tests do, so the path is in place when the
  // program under test starts.
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

const char kSongA[] = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
const char kSongB[] = "/usr/share/games/openttd/baseset/openmsx/5432gone_redfarn.mid";

// A new value needs a case in the test body, a label in WindowName and an entry in the list of
// values at the end; without that entry it is never run.
enum class TWindow { EventList, PianoRoll, Notation, Markers, TrackSheet, Mixer, PluginWindow };
enum class TChange { New, Open, Revert };

// The label becomes part of a test's name, so it may hold only letters, digits and underscores,
// and two windows must not share one.
const char* WindowName(TWindow w) {
  switch (w) {
    case TWindow::EventList: return "EventList";
    case TWindow::PianoRoll: return "PianoRoll";
    case TWindow::Notation: return "Notation";
    case TWindow::Markers: return "Markers";
    case TWindow::TrackSheet: return "TrackSheet";
    case TWindow::Mixer: return "Mixer";
    case TWindow::PluginWindow: return "PluginWindow";
  }
  return "";
}
// Used for the test's name and for the notation screenshot's file name, so the three changes write
// three different pictures.
const char* ChangeName(TChange c) {
  switch (c) {
    case TChange::New: return "New";
    case TChange::Open: return "OpenAnother";
    case TChange::Revert: return "Revert";
  }
  return "";
}

// Every event node of the song now in memory.
std::set<const EvRec*> SongNodes() {
  std::set<const EvRec*> out;
  // The walk ends at the tail node, whatever its next pointer holds, and a null head skips the
  // track. The set keeps addresses only: a window's pointer can be looked up in it without being
  // dereferenced, even when its event was deleted with the old song.
  for (int t = 1; t <= kTrackSlotCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) out.insert(e);
  return out;
}

// Adds up the counters kept for each track and does not walk the lists.
int32_t SongEventCount() {
  int32_t n = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) n += Song.TrackVars->EventCount[t];
  return n;
}

// Walks the list instead of using a counter. The mask drops the channel from the status byte: 0x93
// & 0xF0 is 0x90 and counts as a note, while 0xB3 gives 0xB0 and does not.
int NoteCount(int t) {
  int n = 0;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    n += (e->EventType & 0xF0) == 0x90;
  return n;
}

// The first track holding notes.
int FirstNoteTrack() {
  // Tracks are numbered from 1, so 0 is free to mean that no track holds a note.
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (NoteCount(t) > 0) return t;
  return 0;
}

class SongChangeEndToEnd : public test::ProgramTest, public ::testing::WithParamInterface<std::tuple<TWindow, TChange>> {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it. Callers that must not go
  // on need ASSERT_NO_FATAL_FAILURE around the call.
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Qt emits activated only when a user picks an entry, not from setCurrentIndex, so it is emitted
  // by hand. Otherwise code connected to that signal would not hear of the choice.
  static void Choose(QComboBox* c, int i) {
    c->setCurrentIndex(i);
    emit c->activated(i);
    Pump();
  }
  // Sends press, move and release straight to the widget, in its own coordinates. A move names no
  // button of its own but reports the left one as held; the release names the left button and
  // reports none held.
  static void Drag(QWidget* w, QPoint from, QPoint to) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), w->mapToGlobal(QPointF(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    Pump();
  }
  // The events go directly to the given widget, so it needs no keyboard focus.
  static void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    for (int i = 0; i < 3; ++i) Pump();
  }
  // The enum's value is the index into WindowLaunchers, so both must keep the same order.
  QWidget* ShowStanding(TStandingWindow which) {
    Trigger(form->WindowLaunchers[static_cast<int>(which)]);
    return form->StandingWindow(which);
  }

  // Answers are queued before the action is triggered, because the dialogs open while it is still
  // running. Call this inside ASSERT_NO_FATAL_FAILURE, or a change that failed would still be
  // followed by the window's checks.
  void ChangeSong(TChange change) {
    // Changes of the old song are dropped, not saved.
    if (Song.SongModified) AnswerBox(QMessageBox::No);
    switch (change) {
      case TChange::New: Trigger(form->MenuNew); break;
      case TChange::Open:
        AnswerFile(kSongB);
        Trigger(form->MenuOpen);
        break;
      case TChange::Revert: {
        // The song opened last stands first in the recent files. The check of its text makes sure
        // that the action reloads the first song and not some other file.
        QAction* recent = form->RecentItems[0];
        ASSERT_NE(recent, nullptr);
        ASSERT_TRUE(recent->isVisible());
        ASSERT_TRUE(recent->text().contains("tttheme2")) << recent->text().toStdString();
        Trigger(recent);
        break;
      }
    }
    for (int i = 0; i < 10; ++i) Pump();
    ASSERT_TRUE(unexpected.empty()) << unexpected.front();
    // What each change leaves in memory.
    switch (change) {
      case TChange::New: ASSERT_EQ(SongEventCount(), 0); break;
      // The meter tells the second song from the first: a numerator of 5 shows that the other file
      // was really loaded.
      case TChange::Open: ASSERT_EQ(Song.MeterVars->Numerator, 5); break;
      case TChange::Revert: ASSERT_EQ(SongEventCount(), songAEvents); break;
    }
  }

  // Taken right after the first song is opened, before a window can edit it; a revert must arrive
  // at this number again.
  int32_t songAEvents = 0;
};

TEST_P(SongChangeEndToEnd, TheOpenWindowShowsTheNewSongAndActsOnIt) {
  const auto [window, change] = GetParam();
  ASSERT_TRUE(std::filesystem::exists(kSongA) && std::filesystem::exists(kSongB))
      << "openttd-openmsx is installed by scripts/setup";
  if (window == TWindow::PluginWindow) test::SharedPluginScan::Place();
  ASSERT_TRUE(StartUp());
  AnswerFile(kSongA);
  Trigger(form->MenuOpen);
  songAEvents = SongEventCount();
  // Guards the later comparisons: with an empty or partly loaded song the checks after a change
  // would prove little.
  ASSERT_GT(songAEvents, 5000);
  ASSERT_EQ(MarkerList.Count, 1);
  // The same track number is used again after the change, when the new song's track may be empty.
  const int track = FirstNoteTrack();
  ASSERT_GT(track, 0);
  ChangeCurrentTrack(track);
  Pump();

  switch (window) {
    case TWindow::EventList: {
      // F2 on the current track, a row chosen.
      Trigger(form->MenuEventList);
      auto* w = form->findChild<TEventList*>();
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(w->NumSelected, 1);
      // Selecting a row gives the window a current event of the old song, which it must let go of
      // when the song changes.
      w->DG1->setCurrentCell(2, 1);
      Pump();
      ASSERT_NE(w->SelectedEvent(), nullptr);

      ASSERT_NO_FATAL_FAILURE(ChangeSong(change));
      // The rows are the new song's: every one is an event of it, and the
      // counts are the shown track's.
      const std::set<const EvRec*> nodes = SongNodes();
      // A row without an event is allowed; a row with one must point into the new song's lists.
      for (int r = 0; r < w->MaxUsed; ++r)
        ASSERT_TRUE(!w->Rows[r].Event || nodes.count(w->Rows[r].Event)) << "row " << r << " lists the old song";
      ASSERT_EQ(w->TotalEvents, Song.TrackVars->EventCount[track]);
      for (int t = 1; t <= kSongTrackCount; ++t) {
        // Entry 0 of this list is not a track, so track 3 is entry 3 here, but entry 2 in the
        // piano roll and notation lists.
        const std::string name = TrackNames[t];
        EXPECT_EQ(w->TrackNameCombo->itemText(t).toStdString(),
                  name.empty() ? std::to_string(t) + " - " + PS(2296) : std::to_string(t) + " " + name);
      }
      // The user's next step: a click on the first row, then Del.
      const int32_t before = Song.TrackVars->EventCount[track];
      // Kept to be compared as an address after Del has removed the event; it must not be
      // dereferenced then.
      EvPntr first = Song.TrackEventHeads[track];
      w->DG1->setCurrentCell(0, 1);
      Pump();
      w->PB2->click();
      for (int i = 0; i < 3; ++i) Pump();
      // After File > New the track is empty, and Del must leave its count at 0 instead of taking
      // it to -1.
      if (before == 0) {
        EXPECT_EQ(Song.TrackVars->EventCount[track], 0);
      } else {
        EXPECT_EQ(Song.TrackVars->EventCount[track], before - 1);
        EXPECT_EQ(SongNodes().count(first), 0u) << "Del removed the first event of the new song";
      }
      break;
    }
    case TWindow::PianoRoll: {
      Trigger(form->MenuPianoRollWindow);
      auto* roll = form->findChild<TPianoRoll*>();
      ASSERT_NE(roll, nullptr);
      roll->TrackCombo->setCurrentIndex(track - 1);
      Pump();
      ASSERT_EQ(roll->TrackNumber, track);
      EvRec probe{};
      // Asks for a note halfway through the track, for example index 100 of 200, so that the
      // window holds a cached node before the song changes.
      roll->ReadAnEvt(track, probe, NoteCount(track) / 2);  // the window's walk caches a node
      ASSERT_NE(roll->ReadEvRecentEvPtr, nullptr);

      ASSERT_NO_FATAL_FAILURE(ChangeSong(change));
      const std::set<const EvRec*> nodes = SongNodes();
      // An empty cache is as good as one that points into the new song.
      EXPECT_TRUE(!roll->ReadEvRecentEvPtr || nodes.count(roll->ReadEvRecentEvPtr)) << "a cached node of the old song";
      EXPECT_TRUE(!roll->WriteEvRecentEvPtr || nodes.count(roll->WriteEvRecentEvPtr));
      for (int t = 1; t <= kSongTrackCount; ++t) {
        const std::string name = TrackNames[t];
        EXPECT_EQ(roll->TrackCombo->itemText(t - 1).toStdString(),
                  name.empty() ? std::to_string(t) + " - " + PS(2296) : name);
      }
      // The user's next step: select the notes of the view, then Delete.
      const int others = SongEventCount() - Song.TrackVars->EventCount[track];
      QAction* all = roll->findChild<QAction*>("SelectAllSpecificMItem");
      ASSERT_NE(all, nullptr);
      all->trigger();
      Pump();
      Key(roll->NotesPB, Qt::Key_Delete);
      // Only notes have to be gone; other events of the viewed track may stay. That is why the
      // next check leaves this track out of its sum.
      EXPECT_EQ(NoteCount(track), 0);
      EXPECT_EQ(SongEventCount() - Song.TrackVars->EventCount[track], others) << "only the viewed track changed";
      break;
    }
    case TWindow::Notation: {
      Trigger(form->MenuStaffView);
      auto* view = form->findChild<TStaffWindow*>();
      ASSERT_NE(view, nullptr);
      view->RenderBackBuffer();
      ASSERT_GT(view->NumberOfNotes, 0);

      ASSERT_NO_FATAL_FAILURE(ChangeSong(change));
      view->UpdateLocation();  // what the main window's timer does
      Pump();
      const std::set<const EvRec*> nodes = SongNodes();
      // NoteArray is filled from index 1, so the loop includes NumberOfNotes itself.
      for (int i = 1; i <= view->NumberOfNotes; ++i)
        ASSERT_TRUE(nodes.count(view->NoteArray[i].SeqPtr)) << "note " << i << " is the old song's";
      // Goes by the track the view shows now, which need not be the one chosen before the change.
      // For a track with notes it asks for some drawn notes, not for an exact number.
      if (NoteCount(view->TrackNumber) == 0) EXPECT_EQ(view->NumberOfNotes, 0);
      else EXPECT_GT(view->NumberOfNotes, 0);
      // Its track list names the new song's tracks.
      for (int t = 1; t <= kSongTrackCount; ++t) {
        const std::string name = TrackNames[t];
        EXPECT_EQ(view->TrackNameCombo->itemText(t - 1).toStdString(),
                  std::to_string(t) + " - " + (name.empty() ? PS(2296) : name));
      }
      test::SaveScreenshot(view, QString("song_change_notation_") + ChangeName(change));
      break;
    }
    case TWindow::Markers: {
      Trigger(form->MenuShowMarkers);
      auto* w = form->findChild<TMarkerForm*>();
      ASSERT_NE(w, nullptr);
      // Shows that the grid listed the old song's marker, so the comparison after the change
      // starts from a filled window.
      ASSERT_EQ(w->DG1->item(0, 1)->text().toStdString(), MarkerCellText(0, 1));

      ASSERT_NO_FATAL_FAILURE(ChangeSong(change));
      EXPECT_EQ(MarkerList.Count, change == TChange::Revert ? 1 : 0);
      // The row count is asserted first because item() returns null for a cell outside the grid,
      // and the loop dereferences what it returns.
      ASSERT_EQ(w->DG1->rowCount(), MarkerGridRowCount());
      for (int r = 0; r < MarkerGridRowCount(); ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(w->DG1->item(r, c)->text().toStdString(), MarkerCellText(r, c));
      break;
    }
    case TWindow::TrackSheet: {
      auto* w = dynamic_cast<TTrackWindow*>(ShowStanding(TStandingWindow::TrackSheet));
      ASSERT_NE(w, nullptr);

      ASSERT_NO_FATAL_FAILURE(ChangeSong(change));
      for (int t = 1; t <= kSongTrackCount; ++t)
        for (int c = 0; c < w->DrawGrid1->columnCount(); ++c)
          EXPECT_EQ(w->DrawGrid1->item(t - 1, c)->text().toStdString(), TrackSheetCellText(t, c))
              << "track " << t << " column " << c;
      break;
    }
    case TWindow::Mixer: {
      auto* mixer = dynamic_cast<TNewMixerForm*>(ShowStanding(TStandingWindow::Mixer));
      ASSERT_NE(mixer, nullptr);
      // The old song's first strip pulled down.
      TMixerStripFrame* strip = mixer->Strips[0];
      TLkbmBmpSlider* vol = strip->VolLkbmBmpSlider;
      // Drags from near the top to three quarters of the height: a slider 120 pixels high goes
      // from y 10 to y 90.
      Drag(vol, QPoint(10, 10), QPoint(10, vol->height() * 3 / 4));
      // Remembered as a number, since the strip may stand for another track once the song has
      // changed.
      const int moved = strip->TrackNumber;
      ASSERT_LT(Song.MixerTable.Volume[moved], 100);

      ASSERT_NO_FATAL_FAILURE(ChangeSong(change));
      // Neither song file holds mixer volumes: every track is at the default.
      EXPECT_EQ(Song.MixerTable.Volume[moved], 100);
      // Each visible strip is compared with the volume of the track it shows now, so strips may be
      // assigned to other tracks.
      for (TMixerStripFrame* s : mixer->Strips)
        if (s->isVisible()) EXPECT_EQ(s->VolLkbmBmpSlider->Val(), Song.MixerTable.Volume[s->TrackNumber]) << s->TrackNumber;
      break;
    }
    case TWindow::PluginWindow: {
      TDXPluginHostForm* w = TDXPluginHostForm::Instance;
      ASSERT_NE(w, nullptr);
      Trigger(form->MenuOpenDXWindow);
      ASSERT_TRUE(w->isVisible());
      // Output 1 (group 51), slot 1: the swh amplifier, its controls shown.
      Choose(w->TrackNameCombo, 50);
      // findText returns -1 when the plug-in is not in the list, and the next line stops the test
      // there instead of choosing entry -1.
      const int amp = w->PlugNameCombo[0]->findText("Simple amplifier");
      ASSERT_GE(amp, 0);
      Choose(w->PlugNameCombo[0], amp);
      ASSERT_NE(DXPluginHostForm->Group(51), nullptr);
      ASSERT_EQ(w->PlugPropPageControl->count(), 1);

      ASSERT_NO_FATAL_FAILURE(ChangeSong(change));
      // Neither song brings plug-ins: the group is empty, and so is the window.
      ASSERT_EQ(DXPluginHostForm->Group(51), nullptr);
      // The host's reset shows aux 1 (group 49).
      EXPECT_EQ(w->CurTGGAryIndx, 48);
      EXPECT_EQ(w->PlugNameCombo[0]->currentIndex(), 0) << w->PlugNameCombo[0]->currentText().toStdString();
      EXPECT_EQ(w->PlugPropPageControl->count(), 0);
      // Groups count from 1 and entries from 0: group 51 is entry 50, the one chosen above.
      for (int g = 1; g <= 89; ++g)
        EXPECT_EQ(w->TrackNameCombo->itemText(g - 1).toStdString(), GroupListEntry(g)) << "group " << g;
      // A control of the old plug-in is gone with it.
      EXPECT_EQ(w->PlugPropPageControl->findChild<QSlider*>("ParamBar0"), nullptr);
      break;
    }
  }
}

// Seven windows times three changes give 21 tests.
INSTANTIATE_TEST_SUITE_P(WindowsBySongChange, SongChangeEndToEnd,
                         ::testing::Combine(::testing::Values(TWindow::EventList, TWindow::PianoRoll,
                                                              TWindow::Notation, TWindow::Markers,
                                                              TWindow::TrackSheet, TWindow::Mixer,
                                                              TWindow::PluginWindow),
                                            ::testing::Values(TChange::New, TChange::Open, TChange::Revert)),
                         [](const auto& info) {
                           // Joins the two labels, for example Mixer_Revert, so every pair gets a
                           // name of its own, which GoogleTest requires.
                           return std::string(WindowName(std::get<0>(info.param))) + "_" +
                                  ChangeName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace vx
