// The audio edit window through the program's start-up, offscreen: a song
// with a stereo audio track is opened, a double click on its lane in the
// Tracks window opens the window, a highlight dragged with "Edit Left Ch."
// chosen and Delete silence only the left channel there, and Edit > Undo
// gives it back. Window > Audio Edit Window on an empty MIDI track asks to
// make it audio; Play Sel Area plays the range of the track alone and leaves
// the position, solos and play state as they were.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QThread>
#include <QToolButton>

#include <QElapsedTimer>
#include <cstring>
#include <filesystem>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "audiowork/editing/ui/bar_marker_dialog.h"
#include "audiowork/editing/ui/multi_wave_player.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "core/song_texts.h"
#include "editing/click_track.h"
#include "editing/clipboard_options.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/undo_history.h"
#include "notation/windows/ui/print_options_dialog.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "song/bar_changes.h"
#include "song/wave_event.h"
#include "tests/mainwindow/ui/told_windows.h"
#include "tests/audio/wav_test_helpers.h"
#include "notation/engine/ui/staff_drawing.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "song/song_audio_format.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "mainwindow/ui/tool_bars.h"
#include "settings/settings_hooks.h"
#include "settings/time_texts.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/midi/bar_window_core.h"
#include "views/tracks/ui/inst_image_popup_menu.h"

namespace vx::test {
namespace {

// A General MIDI file of a Debian package (openttd-openmsx), as users have.
const std::string kOpenmsxSong = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";

struct TRegionBytes {
  int32_t Tick;
  std::string Data;
  bool operator==(const TRegionBytes&) const = default;
};

std::vector<TRegionBytes> Regions(int slot) {
  std::vector<TRegionBytes> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    const std::string bytes = ReadFileBytes(w->TempFileName);
    out.push_back({e->TimeStamp, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
  }
  return out;
}

class AudioEditEndToEnd : public ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string Tone(const std::string& name, double seconds, int hz) {
    const std::string path = dir + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine " +
               std::to_string(hz) + " vol 0.4");
    return path;
  }
  TAudioEditWindow* OnlyAudioWindow() {
    const auto& list = form->EditWindows.List(TEditWindowKind::AudioEdit).Windows;
    return list.size() == 1 ? TAudioEditWindow::FromHandle(list[0]) : nullptr;
  }
  // Track 2's audio edit window opened from the Window menu, made the active
  // window when asked, with "Edit Left Ch." chosen; nullptr when it failed.
  TAudioEditWindow* OpenLeftChannelWindow(bool active) {
    Song.TrackVars->CurrentTrack = 2;
    Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
    TAudioEditWindow* win = OnlyAudioWindow();
    if (!win || win->TrackNumber != 2) return nullptr;
    if (active) {
      auto* sub = qobject_cast<QMdiSubWindow*>(win->parentWidget());
      if (!sub) return nullptr;
      form->ClientArea->setActiveSubWindow(sub);
      Pump();
      if (form->ClientArea->activeSubWindow() != sub) return nullptr;
    }
    win->EditCombo->setCurrentIndex(1);
    emit win->EditCombo->activated(1);
    return win;
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), b,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : b, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  // A song of one stereo audio track (track 2), saved and opened again.
  void OpenStereoSong() {
    SetSongAudioFormat(44100, 16);
    Song.TrackVars->TrackType[2] = 3;
    Song.TrackVars->TrackType[50] = 3;
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 2, Tone("l", 3.0, 330), false, false, 0, false));
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 50, Tone("r", 3.0, 550), false, false, 0, false));
    const std::string seq = dir + "stereo.SEQ";
    AnswerFile(seq);
    Trigger(form->MenuSaveAs);
    Trigger(form->MenuNew);
    AnswerFile(seq);
    Trigger(form->MenuOpen);
    ASSERT_EQ(Song.TrackVars->TrackType[2], 3);
    ASSERT_EQ(Regions(2).size(), 1u);
  }
  std::string dir = MakeTempDir("audioedit_e2e");
};

TEST_F(AudioEditEndToEnd, DeleteOnTheLeftChannelOnlyAndUndo) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  OpenStereoSong();
  const auto left = Regions(2), right = Regions(50);

  // A double click on track 2's lane in the Tracks window opens the window on it.
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  const QPoint lane(tracks->OVULeftMargin + 50, tracks->TrackNumToWindowYPos(2) + 10);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(lane), tracks->mapToGlobal(QPointF(lane)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tracks, &dbl);
  Pump();
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->TrackNumber, 2);
  EXPECT_FALSE(win->EditCombo->isHidden());

  // Drag a highlight over about half a second, then choose the left channel.
  const int x0 = win->XOfTick(240), x1 = win->XOfTick(360);
  Mouse(win, QEvent::MouseButtonPress, {x0, 200});
  Mouse(win, QEvent::MouseMove, {(x0 + x1) / 2, 200});
  Mouse(win, QEvent::MouseMove, {x1, 200});
  Mouse(win, QEvent::MouseButtonRelease, {x1, 200});
  const int32_t from = FromValue, thru = ThruValue;
  EXPECT_NEAR(from, 240, 1);
  EXPECT_NEAR(thru, 360, 2);
  win->EditCombo->setCurrentIndex(1);
  emit win->EditCombo->activated(1);
  SaveScreenshot(win->parentWidget() ? win->parentWidget() : win, "audio_edit_window");

  // Delete keeps the recovery song of the edited song.
  std::filesystem::remove(RecoverySongPath());
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(win, &del);
  Pump();
  EXPECT_TRUE(std::filesystem::exists(RecoverySongPath())) << "Delete left no recovery song";
  EXPECT_EQ(StereoEditChannel[2], 0);
  // The right channel is untouched; the left has no audio inside the range,
  // the same audio before it and the same song time after it.
  EXPECT_EQ(Regions(50), right);
  const auto cut = Regions(2);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].Tick, 0);
  const int64_t fromBytes = FileBytesAtTick(from);
  EXPECT_EQ(cut[0].Data, left[0].Data.substr(0, size_t(fromBytes)));
  EXPECT_EQ(cut[1].Tick, thru + 1);
  EXPECT_EQ(cut[1].Data, left[0].Data.substr(size_t(FileBytesAtTick(thru + 1))));

  Trigger(form->MenuUndo);
  EXPECT_EQ(Regions(2), left);
  EXPECT_EQ(Regions(50), right);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The window's commands that change the track selection, the current track,
// the From/Thru range or the audio tell the windows that show them: the track
// sheet and the Mixer show track 2 current and track 3 no longer selected
// after Sel Whole and after a highlight; the chord sheet, the Bars window's
// range, the tempo map and the recent ranges follow as each command changes
// them.
TEST_F(AudioEditEndToEnd, TheWindowsCommandsReachTheWindowsThatShowWhatTheyChange) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  OpenStereoSong();
  Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]);
  Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]);
  auto* sheet = dynamic_cast<TTrackWindow*>(form->StandingWindow(TStandingWindow::TrackSheet));
  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_TRUE(sheet && mixer);
  Song.TrackVars->CurrentTrack = 2;
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  ASSERT_EQ(win->TrackNumber, 2);
  // Track 1 current and track 3 selected, as both windows show.
  const auto elsewhere = [&] {
    Song.TrackVars->CurrentTrack = 1;
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == 3;
    sheet->UpdateScreen();
    mixer->UpdateAllStrips();
    ASSERT_EQ(SheetShows(sheet, 1), 2);
    ASSERT_EQ(SheetShows(sheet, 3), 1);
    ASSERT_EQ(MixerShows(mixer, 1), 2);
    ASSERT_EQ(MixerShows(mixer, 3), 1);
  };
  const auto showTrack2Current = [&](const char* command) {
    EXPECT_EQ(Song.TrackVars->CurrentTrack, 2) << command;
    EXPECT_EQ(SheetShows(sheet, 2), 2) << command << ": the track sheet's current track";
    EXPECT_EQ(SheetShows(sheet, 3), 0) << command << ": the track sheet still shows track 3 selected";
    EXPECT_EQ(MixerShows(mixer, 2), 2) << command << ": the Mixer's current track";
    EXPECT_EQ(MixerShows(mixer, 3), 0) << command << ": the Mixer still shows track 3 selected";
  };
  TToldWindows told;

  // Sel Whole: the range is the track's audio, in the Bars window's bars and
  // among the recent ranges.
  ASSERT_NO_FATAL_FAILURE(elsewhere());
  BarWin.FromBarNumber = BarWin.ThruBarNumber = 0;
  told.Clear();
  win->SelectWholeButton->click();
  Pump();
  showTrack2Current("Sel Whole");
  EXPECT_EQ(FromValue, 0);
  EXPECT_GT(ThruValue, 480);
  EXPECT_EQ(BarWin.FromBarNumber, 1);
  EXPECT_GT(BarWin.ThruBarNumber, 1);
  ASSERT_GT(ClipOpts.RecentRangeCount, 0);
  EXPECT_EQ(ClipOpts.RecentRanges[ClipOpts.RecentRangeCount - 1].Thru, ThruValue);
  EXPECT_TRUE(told.Told("chords", WM_USER + 1)) << told.List();

  // A highlight dragged over the waveform; it ends a note range highlighted
  // in the notation.
  ASSERT_NO_FATAL_FAILURE(elsewhere());
  told.Clear();
  StaffDraw.FromThruLowNote = 60;
  StaffDraw.FromThruHighNote = 72;
  const int x0 = win->XOfTick(240), x1 = win->XOfTick(360);
  Mouse(win, QEvent::MouseButtonPress, {x0, 200});
  Mouse(win, QEvent::MouseMove, {(x0 + x1) / 2, 200});
  Mouse(win, QEvent::MouseMove, {x1, 200});
  Mouse(win, QEvent::MouseButtonRelease, {x1, 200});
  Pump();
  showTrack2Current("a highlight");
  EXPECT_TRUE(told.Told("chords", WM_USER + 1)) << told.List();
  EXPECT_EQ(StaffDraw.FromThruLowNote, 255);
  EXPECT_EQ(StaffDraw.FromThruHighNote, 255);
  EXPECT_EQ(ClipOpts.RecentRanges[ClipOpts.RecentRangeCount - 1].From, FromValue);

  // Shift+click moves the range's end; the chord sheet shows the range.
  told.Clear();
  QMouseEvent shift(QEvent::MouseButtonPress, QPointF(win->XOfTick(600), 200), win->mapToGlobal(QPointF(win->XOfTick(600), 200)),
                    Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(win, &shift);
  Mouse(win, QEvent::MouseButtonRelease, {win->XOfTick(600), 200});
  EXPECT_NEAR(ThruValue, 600, 2);
  EXPECT_TRUE(told.Told("chords", WM_USER + 1)) << told.List();

  // Highlight Current Audio Event: the region under the right press.
  told.Clear();
  win->RenderImage();
  Mouse(win, QEvent::MouseButtonPress, {win->XOfTick(480), win->MiddleYL}, Qt::RightButton);
  Pump();
  win->TrkContextPopupMenu->hide();
  Trigger(win->HighlightCurrentAudioEvent1);
  EXPECT_EQ(FromValue, 0);
  EXPECT_GT(ThruValue, 600);
  EXPECT_TRUE(told.Told("track sheet", WM_USER + 1)) << told.List();
  EXPECT_TRUE(told.Told("mixer", WM_USER + 6)) << told.List();

  // Delete: the song's views, the tempo map among them.
  FromValue = 240;
  ThruValue = 360;
  told.Clear();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(win, &del);
  Pump();
  ASSERT_EQ(Regions(2).size(), 2u);
  for (const char* w : {"track sheet", "bars", "tracks", "chords", "tempo map"})
    EXPECT_TRUE(told.Told(w, WM_USER + 1)) << "Delete: " << w << ": " << told.List();

  // "Show click track bar and beat lines": the Tracks window draws them too.
  told.Clear();
  const bool lines = ShowClickTrackLines;
  win->ShowClickTrackLinesItem->trigger();
  Pump();
  EXPECT_NE(bool(ShowClickTrackLines), lines);
  EXPECT_TRUE(told.Told("tracks", WM_USER + 1)) << told.List();
  win->ShowClickTrackLinesItem->trigger();

  // A tempo step from the menu realigns the audio: the Bars and Tracks
  // windows draw it at its place.
  told.Clear();
  Trigger(form->findChild<QAction*>("MenuTempoUpBy51"));
  EXPECT_TRUE(told.Told("bars", WM_USER + 1)) << told.List();
  EXPECT_TRUE(told.Told("tracks", WM_USER + 1)) << told.List();

  // Play Sel Area makes the window's track current: the windows that follow
  // the current track hear of it.
  ASSERT_NO_FATAL_FAILURE(elsewhere());
  told.Clear();
  win->PlaySelectedButton->click();
  Pump();
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  EXPECT_TRUE(told.Told("mixer", WM_USER + 6)) << told.List();
  EXPECT_TRUE(told.Told("track sheet", WM_USER + 8)) << told.List();
  EXPECT_EQ(SheetShows(sheet, 2), 2);
  form->StopButtonClick();
  QElapsedTimer t;
  t.start();
  while (AudioEditPlayingSelection && t.elapsed() < 15000) {
    Pump();
    QThread::msleep(5);
  }
  EXPECT_FALSE(AudioEditPlayingSelection);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Multitrack Wave Player: Import makes each channel of the file a
// track, the song and the audio stream take the file's 24-bit format, and
// the windows that list the tracks show them.
TEST_F(AudioEditEndToEnd, AMultitrackWaveImportReachesTheWindowsThatListTheTracks) {
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(IOBits, 16);
  const std::string wav = dir + "three.wav";
  std::string data;
  for (int i = 0; i < 48000 * 3; ++i) data += std::string{char(i * 7), char(i >> 3), char((i % 50) - 25)};
  WriteFileBytes(wav, MakeWav(3, 48000, 24, data));
  MultiWaveFileName = wav;
  Song.SongModified = false;
  TToldWindows told;
  answers.push_back([&told](QDialog* d) {
    auto* player = qobject_cast<TMultiWaveDialog*>(d);
    if (!player) {
      d->reject();
      return;
    }
    told.Clear();
    player->ImportButton->click();
  });
  Trigger(form->findChild<QAction*>("MenuMultiWaveFilePlayer"));
  ASSERT_TRUE(answers.empty());
  for (int t = 1; t <= 3; ++t) EXPECT_NE(Song.TrackEventHeads[t], nullptr) << t;
  EXPECT_EQ(SongSampleRate, 48000);
  EXPECT_EQ(SongFileBits, 24);
  EXPECT_EQ(IOBits, 24) << "the audio stream kept the old song's bits";
  for (const char* w : {"track sheet", "mixer", "bars", "tracks", "chords"})
    EXPECT_TRUE(told.Told(w, WM_USER + 1)) << w << ": " << told.List();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Multitrack Wave Player on a song with events asks first (1623):
// Cancel keeps the song and shows no player, OK clears it and shows the player.
TEST_F(AudioEditEndToEnd, TheMultitrackPlayerAsksBeforeClearingASongWithEvents) {
  ASSERT_TRUE(StartUp());
  const struct {
    QMessageBox::StandardButton answer;
    bool playerShown;
  } cases[] = {{QMessageBox::Cancel, false}, {QMessageBox::Ok, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.playerShown ? "OK" : "Cancel");
    InsertEvent(1, 0x90, 60, 100, 0, 480, false);
    Song.SongModified = false;
    boxes.clear();
    bool shown = false;
    AnswerBox(c.answer);
    answers.push_back([&shown](QDialog* d) {
      shown = qobject_cast<TMultiWaveDialog*>(d) != nullptr;
      d->reject();
    });
    Trigger(form->findChild<QAction*>("MenuMultiWaveFilePlayer"));
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().find(PS(1623)), std::string::npos) << boxes.front();
    EXPECT_EQ(shown, c.playerShown);
    EXPECT_EQ(Song.TrackEventHeads[1] != nullptr, !c.playerShown) << "the song's notes";
    answers.clear();
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Multitrack Wave Player, Load: a file of three channels plays on
// tracks 1..3, each a playing mono audio track at volume 100 and centred,
// the Mixer and the Tracks window told, and Mix can be pressed; a stereo file
// loaded after it has no tracks to mix, so Mix is disabled.
TEST_F(AudioEditEndToEnd, TheMultitrackPlayersLoadSetsUpTheChannelTracksAndMixFollowsTheFile) {
  ASSERT_TRUE(StartUp());
  const std::string three = dir + "three.wav", two = dir + "two.wav";
  WriteFileBytes(three, MakeWav(3, 44100, 16, NoiseBytes(44100, 3, 5, 6000)));
  WriteFileBytes(two, MakeWav(2, 44100, 16, NoiseBytes(44100, 2, 7, 6000)));
  MultiWaveFileName.clear();
  Song.SongModified = false;
  for (int t = 1; t <= 3; ++t) {
    Song.MixerTable.Volume[t] = 30;
    Song.MixerTable.Pan[t] = 10;
  }
  TToldWindows told;
  bool checked = false;
  // The ASIO driver chosen (once the new song has started, which would
  // look for an ASIO device): the player plays through the wave devices
  // while it is open, and the choice comes back when it closes.
  static bool (*newSong)() = nullptr;
  newSong = MultiWaveNewSong;
  MultiWaveNewSong = [] {
    const bool started = newSong();
    MainOptions.SetByte(MainOpt::AudioDriver, 1);
    return started;
  };
  answers.push_back([&](QDialog* d) {
    auto* player = qobject_cast<TMultiWaveDialog*>(d);
    if (!player) {
      d->reject();
      return;
    }
    EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 0) << "the player is open with the ASIO driver chosen";
    told.Clear();
    player->LoadButton->click();
    EXPECT_TRUE(player->MixButton->isEnabled()) << "Mix is disabled for a file of three channels";
    for (int t = 1; t <= 3; ++t) {
      SCOPED_TRACE(t);
      EXPECT_EQ(Song.TrackVars->PlayState[t], 2);
      EXPECT_EQ(Song.TrackVars->TrackType[t], 2);
      EXPECT_EQ(Song.MixerTable.Volume[t], 100);
      EXPECT_EQ(Song.MixerTable.Pan[t], 64);
    }
    for (const char* w : {"mixer", "tracks", "track sheet", "bars"})
      EXPECT_TRUE(told.Told(w, WM_USER + 1)) << w << ": " << told.List();
    told.Clear();
    player->LoadButton->click();
    EXPECT_FALSE(player->MixButton->isEnabled()) << "Mix is enabled for a stereo file";
    for (const char* w : {"mixer", "tracks", "track sheet", "bars"})
      EXPECT_TRUE(told.Told(w, WM_USER + 1)) << "stereo file: " << w << ": " << told.List();
    checked = true;
    told.Clear();
    d->reject();
  });
  AnswerFile(three);
  AnswerFile(two);
  Trigger(form->findChild<QAction*>("MenuMultiWaveFilePlayer"));
  MultiWaveNewSong = newSong;
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1);
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
  // Closed, the player leaves the track sheet and the Mixer showing the song.
  for (const char* w : {"mixer", "track sheet"})
    EXPECT_TRUE(told.Told(w, WM_USER + 1)) << "closing: " << w << ": " << told.List();
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(checked) << "the player was not shown";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Edit > Cut of the main menu on a stereo track whose audio edit window has
// "Edit Left Ch." chosen cuts the left channel only; the choice serves that
// cut alone.
TEST_F(AudioEditEndToEnd, MainMenuCutFollowsTheWindowsChannelChoice) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  OpenStereoSong();
  const auto left = Regions(2), right = Regions(50);
  ASSERT_NE(OpenLeftChannelWindow(false), nullptr);
  FromValue = 240;
  ThruValue = 360;
  answers.push_back([](QDialog* d) {
    ASSERT_NE(qobject_cast<TCUT*>(d), nullptr) << "not the Cut dialog";
    d->accept();
  });
  Trigger(form->MenuCut);
  EXPECT_TRUE(answers.empty()) << "the Cut dialog was not shown";
  EXPECT_EQ(StereoEditChannel[2], 0);
  EXPECT_EQ(Regions(50), right) << "the right channel was cut too";
  const auto cut = Regions(2);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].Data, left[0].Data.substr(0, size_t(FileBytesAtTick(240))));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Edit > Copy and Edit > Paste of the main menu, with the audio edit window
// of the stereo track active and "Edit Left Ch." chosen: the copy takes the
// left channel alone, and a paste that opens a gap on the selected tracks
// opens it in the left channel only.
TEST_F(AudioEditEndToEnd, MainMenuCopyAndPasteFollowTheActiveWindowsChannel) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  OpenStereoSong();
  const auto left = Regions(2), right = Regions(50);
  ASSERT_NE(OpenLeftChannelWindow(true), nullptr);
  FromValue = 240;
  ThruValue = 479;
  answers.push_back([](QDialog* d) {
    ASSERT_NE(qobject_cast<TCOPY*>(d), nullptr) << "not the Copy dialog";
    d->accept();
  });
  Trigger(form->MenuCopy);
  EXPECT_TRUE(answers.empty()) << "the Copy dialog was not shown";
  EXPECT_EQ(StereoEditChannel[2], 0);
  EXPECT_NE(SongClipboard.First[2], nullptr) << "the left channel was not copied";
  EXPECT_EQ(SongClipboard.First[50], nullptr) << "the right channel was copied too";

  Song.TimeVars->CurrentTick = 0;
  answers.push_back([](QDialog* d) {
    auto* paste = qobject_cast<TPASTE*>(d);
    ASSERT_NE(paste, nullptr) << "not the Paste dialog";
    paste->Creategaponselectedtracks->setChecked(true);
    paste->CrossfadeCheckbox->setChecked(false);
    d->accept();
  });
  ASSERT_TRUE(WaitFor([&] { return form->MenuPaste->isEnabled(); }));
  Trigger(form->MenuPaste);
  EXPECT_TRUE(answers.empty()) << "the Paste dialog was not shown";
  EXPECT_EQ(StereoEditChannel[2], 0);
  EXPECT_EQ(Regions(50), right) << "the paste opened a gap in the right channel";
  // The copied second at the start, the whole left tone after the gap.
  const auto pasted = Regions(2);
  ASSERT_EQ(pasted.size(), 2u);
  const int64_t at = FileBytesAtTick(240), end = FileBytesAtTick(480);
  EXPECT_EQ(pasted[0].Tick, 0);
  EXPECT_EQ(pasted[0].Data, left[0].Data.substr(size_t(at), size_t(end - at)));
  EXPECT_EQ(pasted[1].Tick, 240);
  EXPECT_EQ(pasted[1].Data, left[0].Data);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A clipboard holding both sides of the stereo track, pasted (overwrite at
// the start) with the track's audio edit window active and one side chosen:
// the chosen side takes the clip, the other keeps its audio, through Edit >
// Paste of the main menu and through the window's One-track Paste.
TEST_F(AudioEditEndToEnd, PasteOfBothSidesWritesOnlyTheChosenSide) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  struct TCase {
    int Side;  // the window's choice: 1 left, 2 right
    bool OneTrack;
  };
  for (const TCase c : {TCase{1, false}, TCase{2, false}, TCase{1, true}, TCase{2, true}}) {
    SCOPED_TRACE("side " + std::to_string(c.Side) + (c.OneTrack ? " one track" : ""));
    std::filesystem::remove(dir + "stereo.SEQ");
    Song.SongModified = false;
    Trigger(form->MenuNew);
    OpenStereoSong();
    const auto left = Regions(2), right = Regions(50);
    Song.TrackVars->CurrentTrack = 2;
    FromValue = 240;
    ThruValue = 479;
    answers.push_back([](QDialog* d) { d->accept(); });
    Trigger(form->MenuCopy);
    ASSERT_NE(SongClipboard.First[2], nullptr);
    ASSERT_NE(SongClipboard.First[50], nullptr);

    TAudioEditWindow* win = OpenLeftChannelWindow(true);
    ASSERT_NE(win, nullptr);
    win->EditCombo->setCurrentIndex(c.Side);
    emit win->EditCombo->activated(c.Side);
    Song.TimeVars->CurrentTick = 0;
    answers.push_back([](QDialog* d) {
      auto* paste = qobject_cast<TPASTE*>(d);
      ASSERT_NE(paste, nullptr) << "not the Paste dialog";
      paste->Overwriteexistingdata->setChecked(true);
      paste->CrossfadeCheckbox->setChecked(false);
      d->accept();
    });
    ASSERT_TRUE(WaitFor([&] { return form->MenuPaste->isEnabled(); }));
    if (c.OneTrack)
      Trigger(win->MenuOneTrackPaste);
    else
      Trigger(form->MenuPaste);
    EXPECT_TRUE(answers.empty()) << "the Paste dialog was not shown";
    EXPECT_EQ(StereoEditChannel[2], 0);
    const int chosen = c.Side == 1 ? 2 : 50, other = c.Side == 1 ? 50 : 2;
    EXPECT_EQ(Regions(other), other == 2 ? left : right) << "the side left out was pasted into";
    const auto pasted = Regions(chosen);
    const auto& before = chosen == 2 ? left : right;
    ASSERT_FALSE(pasted.empty());
    const int64_t at = FileBytesAtTick(240), end = FileBytesAtTick(480);
    EXPECT_EQ(pasted[0].Tick, 0);
    EXPECT_EQ(pasted[0].Data, before[0].Data.substr(size_t(at), size_t(end - at))) << "the chosen side lacks the clip";
    answers.clear();
    // The next copy takes both sides again.
    win->parentWidget()->close();
    Pump();
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The window's Mute and Solo buttons reach what the Tracks window's own
// buttons reach: the track sheet is told and the signed-in partner program
// hears the track's new play state and solo flag.
TEST_F(AudioEditEndToEnd, MuteAndSoloButtonsTellTheTrackSheetAndThePartner) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  OpenStereoSong();
  TAudioEditWindow* win = OpenLeftChannelWindow(false);
  ASSERT_NE(win, nullptr);
  static std::vector<std::pair<WPARAM, LPARAM>> heard;
  heard.clear();
  static HWND partner = NullWindow;
  partner = RegisterMessageTarget([](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_USER + 16) heard.emplace_back(w, l);
    return 0;
  });
  const auto savedPartner = SettingsHooks.RemotePartnerWindow;
  Song.TrackVars->PlayState[2] = 2;  // the track plays, as a recorded one does
  SettingsHooks.RemotePartnerWindow = [] { return partner; };
  struct TCase {
    const char* What;
    QToolButton* Button;
    LPARAM Status;  // 256 soloed + play state (1 muted, 2 plays)
  };
  const TCase cases[] = {{"mute", win->MuteLKBMSpdBut, 1},
                         {"unmute", win->MuteLKBMSpdBut, 2},
                         {"solo", win->SoloSpeedButton, 256 + 2},
                         {"mute while soloed", win->MuteLKBMSpdBut, 256 + 1},
                         {"unsolo", win->SoloSpeedButton, 2}};
  {
    TToldWindows told;
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.What);
      told.Clear();
      heard.clear();
      c.Button->click();
      for (int i = 0; i < 5; ++i) Pump();
      EXPECT_TRUE(told.Told("track sheet", WM_USER + 1)) << told.List();
      ASSERT_FALSE(heard.empty()) << "the partner heard nothing";
      EXPECT_EQ(heard.back(), std::make_pair(WPARAM(2), c.Status));
    }
  }
  SettingsHooks.RemotePartnerWindow = savedPartner;
  UnregisterMessageTarget(partner);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Edit > Paste measures what the paste writes: the target track's audio
// around the pasted span and the pasted copies, not every audio track of the
// song. With a long tone on track 1 and a quarter second of track 2 on the
// clipboard, 1,000,000 free bytes let the paste into track 2 go ahead; with
// 1,000 free bytes it is refused, and the empty track it was aimed at has
// become an audio track of the clipboard's kind.
TEST_F(AudioEditEndToEnd, PasteDiskGuardMeasuresTheTargetTrackAndAnEmptyTargetTakesTheClipsKind) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[1] = Song.TrackVars->TrackType[2] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, Tone("long", 20.0, 220), false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 2, Tone("short", 1.0, 440), false, false, 0, false));
  const auto before = Regions(2);
  Song.TrackVars->CurrentTrack = 2;
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  FromValue = 0;
  ThruValue = 239;
  answers.push_back([](QDialog* d) { d->accept(); });
  Trigger(form->MenuCopy);
  ASSERT_NE(SongClipboard.First[2], nullptr);
  const auto answerPaste = [this] {
    answers.push_back([](QDialog* d) {
      auto* paste = qobject_cast<TPASTE*>(d);
      ASSERT_NE(paste, nullptr) << "not the Paste dialog";
      paste->Overwriteexistingdata->setChecked(true);
      paste->CrossfadeCheckbox->setChecked(false);
      d->accept();
    });
  };

  // Too little room: refused, and empty track 5 is now a mono audio track.
  SetFreeDiskSpaceSource([](const std::string&) -> int64_t { return 1000; });
  ASSERT_EQ(Song.TrackVars->TrackType[5], 1);
  Song.TrackVars->CurrentTrack = 5;
  Song.TimeVars->CurrentTick = 0;
  answerPaste();
  AnswerBox(QMessageBox::Ok);
  Trigger(form->MenuPaste);
  EXPECT_TRUE(answers.empty());
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(1553) + " 1000 " + PS(1554)), std::string::npos) << boxes.back();
  EXPECT_EQ(Song.TrackEventHeads[5], nullptr);
  EXPECT_EQ(Song.TrackVars->TrackType[5], 2) << "the empty target did not take the clipboard's kind";

  // Room for the paste into track 2, though not for a copy of track 1.
  SetFreeDiskSpaceSource([](const std::string&) -> int64_t { return 1000000; });
  Song.TrackVars->CurrentTrack = 2;
  Song.TimeVars->CurrentTick = 480;
  answerPaste();
  const size_t boxesBefore = boxes.size();
  Trigger(form->MenuPaste);
  SetFreeDiskSpaceSource(nullptr);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(boxes.size(), boxesBefore + 1) << boxes.back();  // the Paste dialog alone
  EXPECT_LT(LastPasteRequirement, 1000000);
  EXPECT_GT(LastPasteRequirement, 200000);
  const auto pasted = Regions(2);
  ASSERT_GE(pasted.size(), 2u) << "the paste was refused";
  EXPECT_EQ(pasted[1].Tick, 480);
  EXPECT_EQ(pasted[1].Data, before[0].Data.substr(0, size_t(FileBytesAtTick(240))));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Deleting time when the disk looks short: with no audio undo data to give
// up, the figures are shown and the edit still goes through; once undo data
// could make room, the user is asked, and after erasing it the command ends
// (with a note when still short) for the user to repeat it.
TEST_F(AudioEditEndToEnd, DeleteWhenTheDiskLooksShortWarnsAndGoesOnOrEndsAfterErasingUndo) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  MainOptions.SetInt32(MainOpt::UndoWarningMB, 0);
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[2] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 2, Tone("del", 3.0, 330), false, false, 0, false));
  Song.TrackVars->CurrentTrack = 2;
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == 2;
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  SetFreeDiskSpaceSource([](const std::string&) -> int64_t { return 1000; });
  const auto pressDelete = [&] {
    FromValue = 240;
    ThruValue = 359;
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(win, &del);
    Pump();
  };

  // Nothing to erase: told, and the span is gone all the same.
  AnswerBox(QMessageBox::Ok);
  pressDelete();
  EXPECT_TRUE(answers.empty());
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(1553) + " 1000 " + PS(1554)), std::string::npos) << boxes.back();
  EXPECT_NE(boxes.back().find(PS(1557) + " " + PS(1576)), std::string::npos) << boxes.back();
  const auto cut = Regions(2);
  ASSERT_EQ(cut.size(), 2u) << "the delete stopped after the disk message";
  EXPECT_EQ(cut[1].Tick, 360);

  // The first delete's undo level holds audio: Yes erases it, the figure is
  // still short, and the track stays as it was.
  const size_t before = boxes.size();
  AnswerBox(QMessageBox::Yes);
  AnswerBox(QMessageBox::Ok);
  pressDelete();
  SetFreeDiskSpaceSource(nullptr);
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(boxes.size(), before + 2);
  EXPECT_NE(boxes[before].find(PS(1967)), std::string::npos) << boxes[before];
  EXPECT_NE(boxes[before + 1].find(PS(1969)), std::string::npos) << boxes[before + 1];
  EXPECT_EQ(Regions(2), cut) << "the command went on after the undo data was erased";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// An audio effect chosen from the window's menu with "Edit Left Ch." picked
// works on the left channel of the highlighted range only; the choice goes
// back afterwards, and Edit > Undo gives the left channel back.
TEST_F(AudioEditEndToEnd, AnEffectFromTheWindowFollowsItsChannelChoice) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  OpenStereoSong();
  const auto left = Regions(2), right = Regions(50);
  FromValue = 240;
  ThruValue = 479;
  TAudioEditWindow* win = OpenLeftChannelWindow(true);
  ASSERT_NE(win, nullptr);
  QMenu* effects = win->findChild<QMenu*>("AudioEffectsMenu");
  ASSERT_NE(effects, nullptr);
  QAction* reverse = nullptr;
  for (QAction* a : effects->actions())
    if (a->text() == "Reverse") reverse = a;
  ASSERT_NE(reverse, nullptr);
  const uint8_t levels = UndoVars.UndoHistory->Head;
  Trigger(reverse);
  // A second in the middle of the three-second tone: before it, the reversed
  // second, after it.
  ASSERT_TRUE(WaitFor([&] { return Regions(2).size() == 3; })) << "the left channel was not processed";
  const auto done = Regions(2);
  EXPECT_EQ(done[1].Tick, 240);
  EXPECT_EQ(done[1].Data.size(), left[0].Data.size() / 3);
  EXPECT_NE(done[1].Data, left[0].Data.substr(done[0].Data.size(), done[1].Data.size()));
  EXPECT_EQ(Regions(50), right) << "the right channel is untouched";
  EXPECT_EQ(StereoEditChannel[2], 0);
  EXPECT_EQ(UndoVars.UndoHistory->Head, levels + 1);
  Trigger(form->MenuUndo);
  EXPECT_EQ(Regions(2), left);
  EXPECT_EQ(Regions(50), right);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The context menu's "Insert Bar Offset Marker" offers the bar-marker dialog at
// the right press's time and keeps the marker it stores.
// While the song plays, the window's Cut, Paste, One-track Paste and Delete
// cannot be used (Copy can), and the Delete key changes nothing; they come
// back at the stop.
TEST_F(AudioEditEndToEnd, EditItemsFollowThePlayState) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  OpenStereoSong();
  Song.TrackVars->CurrentTrack = 2;
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  const auto items = [win] {
    emit win->TrkContextPopupMenu->aboutToShow();
    return std::vector<bool>{win->MenuCut->isEnabled(), win->MenuCopy->isEnabled(), win->MenuPaste->isEnabled(),
                             win->MenuOneTrackPaste->isEnabled(), win->MenuDelete->isEnabled()};
  };
  EXPECT_EQ(items(), (std::vector<bool>{true, true, true, true, true}));
  const auto before = Regions(2);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 10000));
  EXPECT_FALSE(win->MenuCut->isEnabled());
  EXPECT_FALSE(win->MenuDelete->isEnabled());
  EXPECT_EQ(items(), (std::vector<bool>{false, true, false, false, false})) << "the menu shown while playing";
  FromValue = 240;
  ThruValue = 479;
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(win, &del);
  Pump();
  Trigger(form->MenuStop);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  EXPECT_EQ(Regions(2), before) << "Delete while playing changed the track";
  EXPECT_EQ(items(), (std::vector<bool>{true, true, true, true, true}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioEditEndToEnd, InsertBarOffsetMarkerAtTheRightPress) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  OpenStereoSong();
  Song.TrackVars->CurrentTrack = 2;
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  const int x = win->XOfTick(960);
  Mouse(win, QEvent::MouseButtonPress, {x, 200}, Qt::RightButton);
  win->TrkContextPopupMenu->hide();
  const int32_t tick = win->TickOfX(x);
  const int32_t ms = int32_t(std::lround(TicksToMsFloat(tick)));
  std::string shown;
  answers.push_back([&shown](QDialog* d) {
    auto* f = qobject_cast<TBarMarker*>(d);
    if (!f) return d->reject();
    shown = f->EditID200->text().toStdString();
    f->accept();
  });
  win->MenuInsertBarOffset->trigger();
  Pump();
  EXPECT_EQ(shown, std::to_string(ms));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), tick);
  bool stored = false;
  for (int bar = 1; bar <= 8; ++bar)
    for (int k = 0; k < 4; ++k)
      if (GetBarChange(bar).BarOffset_BeatOffsetmsAmount[k] == ms) stored = true;
  EXPECT_TRUE(stored) << "no marker at " << ms << " ms";
  // The window shows the marker: a green line 3 pixels wide at its time.
  FromValue = ThruValue = 100000;  // no highlight over it
  const QImage img = win->RenderImage();
  const int mx = int(std::lround((double(MsToFileBytes(ms)) / SampleAlignBytes - win->ScreenStartSamples) /
                                 win->SamplesPerPixel)) +
                 kAudioEditPanel2Width;
  int green = 0;
  for (int c = mx - 3; c <= mx + 1; ++c)
    if (c >= 0 && c < img.width() && QColor(img.pixel(c, win->ClientHeight - 40)) == QColor(0, 255, 0)) ++green;
  EXPECT_GE(green, 2) << "no marker line at x " << mx;
  SaveScreenshotImage(img, "audio_edit_bar_marker");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A Ctrl-drag of the range released with Shift moves it (overwriting where it
// lands); Undo puts it back. "Copy/Move Current Event" with the drag-drop
// dialog set to copy and overwrite copies the range to the dialog's time.
TEST_F(AudioEditEndToEnd, CtrlDragMovesTheRangeAndTheMenuCopiesIt) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[3] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 3, Tone("m", 3.0, 440), false, false, 0, false));
  const auto original = Regions(3);
  ASSERT_EQ(original.size(), 1u);
  const std::string data = original[0].Data;
  Song.TrackVars->CurrentTrack = 3;
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  const int32_t from = MsToTicks(500, false), thru = MsToTicks(1000, false) - 1;
  FromValue = from;
  ThruValue = thru;
  const auto piece = [&](int32_t a, int32_t b) {
    return data.substr(size_t(FileBytesAtTick(a)), size_t(FileBytesAtTick(b + 1) - FileBytesAtTick(a)));
  };
  const std::string moved = piece(from, thru);

  const int x0 = (win->XOfTick(from) + win->XOfTick(thru)) / 2;
  const int dx = win->XOfTick(MsToTicks(2000, false)) - win->XOfTick(from);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(x0, 200), win->mapToGlobal(QPointF(x0, 200)), Qt::LeftButton,
                    Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(win, &press);
  ASSERT_TRUE(win->StartedDragging);
  QMouseEvent move(QEvent::MouseMove, QPointF(x0 + dx, 200), win->mapToGlobal(QPointF(x0 + dx, 200)), Qt::LeftButton,
                   Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(win, &move);
  const int32_t drop = win->DraggingRectFrom;
  EXPECT_NEAR(drop, MsToTicks(2000, false), 8);
  // The main window's From and Thru show where the range would land (they
  // follow on the tool bar's timer).
  const auto panel = [this](bool from) {
    return (from ? form->ToolBars->NewFromPanel : form->ToolBars->NewThruPanel)->text().toStdString();
  };
  const std::string dragFrom = TicksToBarBeatTickText(win->DraggingRectFrom);
  const std::string dragThru = TicksToBarBeatTickText(win->DraggingRectThru);
  EXPECT_TRUE(WaitFor([&] { return panel(true) == dragFrom && panel(false) == dragThru; }, 3000))
      << panel(true) << " " << panel(false) << " (" << dragFrom << " " << dragThru << ")";
  EXPECT_EQ(FromValue, from);
  SaveScreenshot(win->parentWidget() ? win->parentWidget() : win, "audio_edit_ctrl_drag");
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x0 + dx, 200), win->mapToGlobal(QPointF(x0 + dx, 200)),
                      Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  QApplication::sendEvent(win, &release);
  Pump();
  EXPECT_FALSE(win->StartedDragging);
  const auto after = Regions(3);
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[0], (TRegionBytes{0, data.substr(0, size_t(FileBytesAtTick(from)))}));
  // Nothing sounds where the range was; it sounds where it was dropped.
  EXPECT_GT(after[1].Tick, thru);
  bool landed = false;
  for (const auto& r : after)
    if (r.Tick == drop) landed = r.Data == moved;
  EXPECT_TRUE(landed) << "no region at " << drop << " holding the moved audio";
  Trigger(form->MenuUndo);
  EXPECT_EQ(Regions(3), original);

  // The menu command: copy and overwrite to 2,000 ms, set in the dialog.
  FromValue = from;
  ThruValue = thru;
  answers.push_back([](QDialog* d) {
    auto* f = qobject_cast<TDragDropDialog*>(d);
    if (!f) return d->reject();
    f->RadioButton3->setChecked(true);
    f->RedrawTimeControl(MsToTicks(2000, false), false);
    f->accept();
  });
  win->CopyMoveCurrentEvent->trigger();
  Pump();
  const auto copied = Regions(3);
  EXPECT_EQ(copied.front().Data.substr(0, moved.size() + size_t(FileBytesAtTick(from))),
            data.substr(0, moved.size() + size_t(FileBytesAtTick(from))))
      << "the copy left the source range as it was";
  landed = false;
  for (const auto& r : copied)
    if (r.Tick == MsToTicks(2000, false)) landed = r.Data == moved;
  EXPECT_TRUE(landed);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioEditEndToEnd, MenuOpensOnAnEmptyMidiTrackAfterTheQuestion) {
  ASSERT_TRUE(StartUp());
  Song.TrackVars->CurrentTrack = 5;
  ASSERT_EQ(Song.TrackVars->TrackType[5], 1);
  QAction* item = form->findChild<QAction*>("MenuAudioEditWindow");
  ASSERT_NE(item, nullptr);
  AnswerBox(QMessageBox::Yes);
  Trigger(item);
  EXPECT_EQ(Song.TrackVars->TrackType[5], 2);
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->TrackNumber, 5);
  // The window showing the track comes forward again rather than a second one.
  Trigger(item);
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::AudioEdit).Windows.size(), 1u);
  // Ten windows of the kind are the most; the eleventh is refused.
  for (int t = 6; t <= 15; ++t) Song.TrackVars->TrackType[t] = 2;
  for (int t = 6; t <= 14; ++t) {
    Song.TrackVars->CurrentTrack = t;
    Trigger(item);
  }
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::AudioEdit).Windows.size(), 10u);
  Song.TrackVars->CurrentTrack = 15;
  Trigger(item);
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::AudioEdit).Windows.size(), 10u);
  // Closing a window removes it from the list and clears its channel choice.
  win->EditCombo->setCurrentIndex(1);
  win->parentWidget()->close();
  Pump();
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::AudioEdit).Windows.size(), 9u);
  EXPECT_EQ(StereoEditChannel[5], 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The frames of the null device's recording, from byte offset from on, whose
// samples are not silent, first to last; and the recording's frame rate.
std::pair<int64_t, int64_t> AudibleSpan(const std::string& path, size_t from, int& rate) {
  const std::string bytes = ReadFileBytes(path);
  rate = 44100;
  if (bytes.size() < 44) return {-1, -1};
  auto le = [&bytes](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
  };
  const int tag = int(le(20, 2)), channels = int(le(22, 2)), bits = int(le(34, 2));
  rate = int(le(24, 4));
  const int width = bits / 8, frame = channels * width;
  if (frame <= 0) return {-1, -1};
  if (from < 44 || from > bytes.size()) from = 44;
  int64_t first = -1, last = -1;
  const int64_t frames = int64_t(bytes.size() - from) / frame;
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const size_t at = from + size_t(i * frame + c * width);
      double v;
      if (tag == 3 && width == 4) {
        float f;
        std::memcpy(&f, &bytes[at], 4);
        v = f;
      } else {
        const int32_t raw = int32_t(le(at, width) << (32 - bits));
        v = raw / 2147483648.0;
      }
      if (std::abs(v) > 0.01) {
        if (first < 0) first = i;
        last = i;
      }
    }
  return {first, last};
}

TEST_F(AudioEditEndToEnd, PlaySelAreaPlaysTheRangeAloneAndEndsWithNoTrackSoloed) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string played = dir + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->TrackType[3] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, Tone("a", 4.0, 440), false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 3, Tone("b", 4.0, 660), false, false, 0, false));
  // The user's set-up: track 3 soloed, track 1 muted, the position at 100.
  Song.TrackVars->Solo[3] = true;
  Song.TrackVars->PlayState[1] = 1;
  Song.TimeVars->CurrentTick = 100;
  Song.TrackVars->CurrentTrack = 1;
  QAction* item = form->findChild<QAction*>("MenuAudioEditWindow");
  Trigger(item);
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  FromValue = 240;  // 1 s .. 2 s
  ThruValue = 479;

  double seconds[2] = {};
  for (int run = 0; run < 2; ++run) {
    const int speed = run == 0 ? 100 : 50;
    if (speed != 100) {
      EXPECT_EQ(Song.PlaySpeed, 1.0);
      win->SpeedButtons[1]->click();  // 50%: starts playback at that speed
      Pump();
      form->StopButtonClick();
      Pump();
      Song.TimeVars->CurrentTick = 100;
      for (int i = 0; i < 40; ++i) Pump(), QThread::msleep(5);
    }
    std::error_code ec;
    const size_t before = std::filesystem::exists(played) ? size_t(std::filesystem::file_size(played, ec)) : 0;
    win->PlaySelectedButton->click();
    EXPECT_TRUE(AudioEditPlayingSelection);
    EXPECT_FALSE(win->parentWidget()->close());  // no closing during a run
    QElapsedTimer t;
    t.start();
    while (AudioEditPlayingSelection && t.elapsed() < 15000) {
      Pump();
      QThread::msleep(5);
    }
    ASSERT_FALSE(AudioEditPlayingSelection);
    EXPECT_EQ(Song.TimeVars->CurrentTick, 100);
    // The position comes back; the run's solo ends with it (no track stays
    // soloed) and the track it played keeps playing.
    EXPECT_FALSE(Song.TrackVars->Solo[3]);
    EXPECT_FALSE(Song.TrackVars->Solo[1]);
    EXPECT_EQ(Song.TrackVars->PlayState[1], 2);
    for (int i = 0; i < 40; ++i) Pump(), QThread::msleep(5);  // the recorder's thread catches up
    int rate = 44100;
    const auto [first, last] = AudibleSpan(played, before, rate);
    ASSERT_GE(first, 0) << speed;
    seconds[run] = (last - first + 1) / double(rate);
  }
  // The run plays the one-second range (and the output latency after it), not
  // the song from its start; the 50% button leaves that speed in force, and at
  // 50% the range's second lasts two in the output (the song clock follows
  // the device at that speed).
  EXPECT_GE(seconds[0], 0.98);
  EXPECT_LT(seconds[0], 3.0);
  EXPECT_EQ(Song.PlaySpeed, 0.5);
  EXPECT_GE(seconds[1], 1.96);
  EXPECT_GE(seconds[1], seconds[0] + 0.8);
  EXPECT_LT(seconds[1], 5.0);
  unsetenv("VXW_AUDIO_WAV");
  Song.PlaySpeed = 1.0;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The window's Click Track submenu: the chooser's caption names the click
// track; beat and bar clicks go in at the right press (the song position
// moves there), the nearest is deleted there, Undo takes an edit back; with
// auto-realign on, an inserted click aligns the song at once without the
// align dialog, and removing the inferred bar clicks does not align.
TEST_F(AudioEditEndToEnd, ClickTrackSubmenuEditsAtTheRightPress) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[3] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 3, Tone("m", 3.0, 440), false, false, 0, false));
  TrackNames[6] = "Clicks";
  ClickTrack = 6;
  AutoRealignToClickTrack = false;
  Song.TrackVars->CurrentTrack = 3;
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  const auto item = [win](const char* name) { return win->ClickTrack1->findChild<QAction*>(name); };
  const auto rightPress = [&](int32_t tick) {
    Mouse(win, QEvent::MouseButtonPress, {win->XOfTick(tick), 200}, Qt::RightButton);
    Pump();
    win->TrkContextPopupMenu->hide();
    return win->RightPressTick;
  };
  const auto clicks = [] {
    std::vector<std::pair<int32_t, int>> out;
    for (EvPntr e = Song.TrackEventHeads[6]; e; e = e == Song.TrackEventTails[6] ? nullptr : e->next)
      if (IsClickEvent(e)) out.push_back({e->TimeStamp, e->ByteB % 12});
    return out;
  };

  const int32_t beatAt = rightPress(480);
  EXPECT_EQ(win->Chooseclicktrack1->text().toStdString().find("[6] Clicks") != std::string::npos, true)
      << win->Chooseclicktrack1->text().toStdString();
  Song.TimeVars->CurrentTick = 0;
  Trigger(item("Insertnewbeatclicktrackevent1"));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), beatAt);
  const int32_t barAt = rightPress(960);
  Trigger(item("Insertnewbarclicktrackevent1"));
  EXPECT_EQ((clicks()), (std::vector<std::pair<int32_t, int>>{{beatAt, 0}, {barAt, 4}}));
  EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[UndoVars.UndoHistory->Head], 254);
  // Delete nearest at a press near the bar click; Undo brings it back.
  rightPress(900);
  Trigger(item("Deletenearestclicktrackevent1"));
  EXPECT_EQ((clicks()), (std::vector<std::pair<int32_t, int>>{{beatAt, 0}}));
  Trigger(form->MenuUndo);
  EXPECT_EQ(clicks().size(), 2u);

  // Auto-realign from the submenu's check item: an inserted bar click aligns
  // the song (the align level, 21, tops the history) with no dialog shown.
  win->TrkContextPopupMenu->popup(win->mapToGlobal(QPoint(300, 200)));
  Pump();
  EXPECT_FALSE(item("AutoRealign")->isChecked());
  win->TrkContextPopupMenu->hide();
  item("AutoRealign")->trigger();
  EXPECT_TRUE(AutoRealignToClickTrack);
  rightPress(1440);
  {
    // The Meter Map lists the meters the alignment put in.
    TToldWindows told;
    Trigger(item("Insertnewbarclicktrackevent1"));
    EXPECT_TRUE(told.Told("meter map", WM_USER + 1)) << told.List();
    EXPECT_TRUE(told.Told("tempo map", WM_USER + 1)) << told.List();
  }
  EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[UndoVars.UndoHistory->Head], 21);
  // Removing the inferred bar clicks does not align.
  Trigger(item("RemoveAllInferred"));
  EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[UndoVars.UndoHistory->Head], 254);
  AutoRealignToClickTrack = false;

  // The align dialog from the submenu: the song's views, the chord sheet and
  // both maps among them, show the aligned bars.
  {
    TToldWindows told;
    answers.push_back([](QDialog* d) { d->accept(); });
    Trigger(item("Alignmusictoclicktrack1"));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(UndoVars.UndoHistory->UndoHistoryArray[UndoVars.UndoHistory->Head], 21);
    for (const char* w : {"track sheet", "chords", "bars", "tracks", "tempo map", "meter map"})
      EXPECT_TRUE(told.Told(w, WM_USER + 1)) << "align: " << w << ": " << told.List();
  }

  // Without a click track the chooser comes up; cancelled, delete nearest
  // changes nothing.
  ClickTrack = 0;
  answers.push_back([](QDialog* d) { d->reject(); });
  const size_t before = Song.TrackVars->EventCount[6];
  rightPress(480);
  Trigger(item("Deletenearestclicktrackevent1"));
  EXPECT_EQ(size_t(Song.TrackVars->EventCount[6]), before);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Smaller faults met around the audio edit window, each as a user meets it:
// Insert Wave File cancelled on an empty MIDI track leaves the track as it
// was (a file chosen the next time makes it audio); Audio Edit on a MIDI
// track with notes says why the notation window opens instead; File > Print
// with the audio edit window active opens the print options of a notation
// window on a MIDI track and nothing else.
TEST_F(AudioEditEndToEnd, CancelledInsertWaveFileLeavesTheTrackAsItWas) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(StartUp());
  Song.TrackVars->CurrentTrack = 5;
  ASSERT_EQ(Song.TrackVars->TrackType[5], 1);
  const int volume = Song.MixerTable.Volume[5];
  answers.push_back([](QDialog* d) { d->reject(); });
  Trigger(form->findChild<QAction*>("InsertWaveFile"));
  EXPECT_TRUE(answers.empty()) << "the file dialog was shown";
  EXPECT_EQ(Song.TrackVars->TrackType[5], 1) << "a cancelled insert converts nothing";
  EXPECT_EQ(Song.MixerTable.Volume[5], volume);
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0);
  SetSongAudioFormat(44100, 16);
  AnswerFile(Tone("w", 1.0, 440));
  // The import's place: its "Time Location" caption is read whole, left of
  // the fields, and every field lies inside the dialog.
  bool placeChecked = false;
  answers.push_back([&placeChecked](QDialog* d) {
    if (d->objectName() == "ImportWaveDlg") {
      auto* label = d->findChild<QLabel*>("TimeLocationLabel");
      const QWidget* bar = d->findChild<QWidget*>("StartOfBarButton");
      if (label && bar) {
        placeChecked = true;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(QStringLiteral("Time Location:")), label->width());
        for (QLineEdit* field : label->parentWidget()->findChildren<QLineEdit*>())
          EXPECT_GE(field->x(), label->geometry().right());
        EXPECT_LE(bar->mapTo(d, QPoint(bar->width(), 0)).x(), d->width());
      }
    }
    d->accept();
  });
  Trigger(form->findChild<QAction*>("InsertWaveFile"));
  EXPECT_TRUE(placeChecked);
  EXPECT_EQ(Song.TrackVars->TrackType[5], 2);
  EXPECT_EQ(Regions(5).size(), 1u);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioEditEndToEnd, OnATrackWithNotesTheMenuSaysWhyNotationOpens) {
  ASSERT_TRUE(std::filesystem::exists(kOpenmsxSong)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  AnswerFile(kOpenmsxSong);
  Trigger(form->MenuOpen);
  int t = 1;
  while (t < kSongTrackCount && !Song.TrackEventHeads[t]) ++t;
  ASSERT_TRUE(Song.TrackEventHeads[t]);
  Song.TrackVars->CurrentTrack = t;
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  EXPECT_EQ(Song.TrackVars->TrackType[t], 1);
  EXPECT_TRUE(form->EditWindows.List(TEditWindowKind::AudioEdit).Windows.empty());
  EXPECT_EQ(form->EditWindows.List(TEditWindowKind::Staff).Windows.size(), 1u);
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(1566)), std::string::npos) << FlashMessageLog.front();
  EXPECT_NE(FlashMessageLog.front().find("notation window"), std::string::npos) << FlashMessageLog.front();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioEditEndToEnd, FilePrintWithTheAudioEditWindowActiveOpensThePrintOptions) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  ASSERT_TRUE(std::filesystem::exists(kOpenmsxSong)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  AnswerFile(kOpenmsxSong);
  Trigger(form->MenuOpen);
  int audio = 1;
  while (audio < kSongTrackCount && Song.TrackEventHeads[audio]) ++audio;
  ASSERT_FALSE(Song.TrackEventHeads[audio]);
  SetSongAudioFormat(44100, 16);
  Song.TrackVars->TrackType[audio] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, audio, Tone("p", 2.0, 440), false, false, 0, false));
  Song.TrackVars->CurrentTrack = audio;
  Trigger(form->findChild<QAction*>("MenuAudioEditWindow"));
  TAudioEditWindow* win = OnlyAudioWindow();
  ASSERT_NE(win, nullptr);
  ASSERT_EQ(form->ClientArea->currentSubWindow(), win->parentWidget());
  bool options = false;
  const size_t before = boxes.size();
  answers.push_back([&options](QDialog* d) {
    options = qobject_cast<TPrintOptions*>(d) != nullptr;
    d->reject();
  });
  Trigger(form->findChild<QAction*>("MenuPrint"));
  for (int i = 0; i < 10 && !answers.empty(); ++i) Pump();
  EXPECT_TRUE(options) << (boxes.empty() ? std::string("no dialog") : boxes.back());
  EXPECT_EQ(boxes.size(), before + 1) << "one dialog, the print options";
  // The notation window opened for printing shows a MIDI track with notes.
  ASSERT_EQ(form->EditWindows.List(TEditWindowKind::Staff).Windows.size(), 1u);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, audio) << "the current track stays";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test
