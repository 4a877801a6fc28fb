// The track sheet as a user meets it: made minimised by the program's own
// start-up, brought up from the Window menu, a program typed into the Prg
// cell (heard on the capture device on the track's channel), keypad steps
// that wrap, a drag over tracks 3 to 6, and closing that only minimises.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "chords/copy_chords.h"
#include "core/window_handles.h"
#include "platform/devices/midi.h"
#include "platform/messages.h"
#include <algorithm>
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/midi/ui/track_sheet.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "views/midi/ui/bar_window.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include <QCheckBox>
#include <QListWidget>

namespace vx {
namespace {

std::vector<std::vector<uint8_t>> HeardPrograms() {
  std::vector<std::vector<uint8_t>> out;
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
    for (const CapturedMidiRec& r : CapturedMidiOut(d))
      if (r.Bytes.size() >= 2 && (r.Bytes[0] & 0xF0) == 0xC0) out.push_back({r.Bytes[0], r.Bytes[1]});
  return out;
}

class TrackSheetEndToEnd : public test::ProgramTest {
 protected:
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    for (int i = 0; i < 3; ++i) Pump();
  }
  static void TypeIntoCell(TTrackWindow* w, int track, int col, const QString& text) {
    w->DrawGrid1->setCurrentCell(track - 1, col);
    Pump();
    w->DrawGrid1->editItem(w->DrawGrid1->item(track - 1, col));
    Pump();
    auto* editor = w->DrawGrid1->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    Key(editor, Qt::Key_Return);
    for (int i = 0; i < 3; ++i) Pump();
  }
  static bool EditorOpen(TTrackWindow* w) {
    for (QLineEdit* e : w->DrawGrid1->findChildren<QLineEdit*>())
      if (!e->isHidden()) return true;
    return false;
  }
  // Opens the cell's editor and types text into it without entering it.
  static void StartTyping(TTrackWindow* w, int track, int col, const QString& text, QLineEdit*& editor) {
    w->DrawGrid1->setCurrentCell(track - 1, col);
    Pump();
    w->DrawGrid1->editItem(w->DrawGrid1->item(track - 1, col));
    Pump();
    editor = w->DrawGrid1->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->setText(text);
    Pump();
    ASSERT_TRUE(EditorOpen(w));
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    Pump();
  }
};

TEST_F(TrackSheetEndToEnd, ProgramTypedFromOneIsSentAndADragSelectsExactlyThoseTracks) {
  ASSERT_TRUE(StartUp());
  auto* w = form->findChild<TTrackWindow*>();
  ASSERT_NE(w, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isMinimized());
  QAction* launcher = form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)];
  EXPECT_EQ(launcher->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_9));
  launcher->trigger();
  Pump();
  EXPECT_FALSE(sub->isMinimized());
  sub->resize(700, 500);
  Pump();

  // Channel 3 typed, then program 5 as shown from 1: program 4 is stored and sent on channel 3.
  TypeIntoCell(w, 2, 4, "3");
  EXPECT_EQ(Song.TrackVars->Channel[2], 3);
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  TypeIntoCell(w, 2, 8, "5");
  EXPECT_EQ(Song.TrackVars->Patch[2], 4);
  // With the General MIDI names in use the cell names the patch; without patch names, the number alone.
  ASSERT_NE(Ini.DefaultPatchList, 0);
  EXPECT_EQ(w->DrawGrid1->item(1, 8)->text().toStdString(), "5: Electric Piano 1");
  {
    const int keptList = Ini.DefaultPatchList;
    Ini.DefaultPatchList = 0;
    SendMessage(TrackSheetHandle, WM_USER + 1, 0, 0);
    Pump();
    EXPECT_EQ(w->DrawGrid1->item(1, 8)->text().toStdString(), std::to_string(4 + Ini.PatchNumberBase));
    Ini.DefaultPatchList = keptList;
    SendMessage(TrackSheetHandle, WM_USER + 1, 0, 0);
    Pump();
  }
  QElapsedTimer waited;
  waited.start();
  while (HeardPrograms().empty() && waited.elapsed() < 5000) Pump();
  ASSERT_FALSE(HeardPrograms().empty());
  EXPECT_EQ(HeardPrograms().back(), (std::vector<uint8_t>{0xC2, 4}));
  // A lone minus sign means no program; a bad number changes nothing.
  TypeIntoCell(w, 2, 8, "-");
  EXPECT_EQ(Song.TrackVars->Patch[2], -1);
  EXPECT_EQ(w->DrawGrid1->item(1, 8)->text().toStdString(), "---");
  TypeIntoCell(w, 2, 6, "200");
  EXPECT_EQ(Song.TrackVars->VelocityOffset[2], 0);

  // Keypad steps wrap: play state 2 -> 0, port 16 -> 1, program 127 -> none.
  struct Step { int col; std::function<void()> set; std::function<int()> get; int want; } steps[] = {
      {2, [] { Song.TrackVars->PlayState[5] = 2; }, [] { return int(Song.TrackVars->PlayState[5]); }, 0},
      {7, [] { Song.TrackVars->Port[5] = 16; }, [] { return int(Song.TrackVars->Port[5]); }, 1},
      {8, [] { Song.TrackVars->Patch[5] = 127; }, [] { return int(Song.TrackVars->Patch[5]); }, -1},
      {9, [] { Song.TrackVars->BankMSB[5] = 127; }, [] { return int(Song.TrackVars->BankMSB[5]); }, 255},
  };
  for (auto& s : steps) {
    s.set();
    w->DrawGrid1->setCurrentCell(4, s.col);
    Pump();
    Key(w->DrawGrid1, Qt::Key_Plus, Qt::KeypadModifier, "+");
    EXPECT_EQ(s.get(), s.want) << "column " << s.col;
  }

  // A drag from track 3 to track 6 selects exactly tracks 3..6.
  Song.TrackVars->Selected[10] = true;
  QWidget* vp = w->DrawGrid1->viewport();
  const QPoint from = w->DrawGrid1->visualItemRect(w->DrawGrid1->item(2, 0)).center();
  const QPoint to = w->DrawGrid1->visualItemRect(w->DrawGrid1->item(5, 0)).center();
  Mouse(vp, QEvent::MouseButtonPress, from);
  Mouse(vp, QEvent::MouseMove, to);
  Mouse(vp, QEvent::MouseButtonRelease, to);
  for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_EQ(Song.TrackVars->Selected[t], t >= 3 && t <= 6) << t;
  test::SaveScreenshot(w, "track_sheet");

  // Closing only minimises.
  sub->close();
  Pump();
  EXPECT_NE(form->findChild<TTrackWindow*>(), nullptr);
  EXPECT_TRUE(sub->isMinimized());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Choosing another track in the sheet: the track left gets back the selection
// it had before it became current, and the chord sheet and the bars window
// are told; "/" and a finished drag tell the chord sheet too.
TEST_F(TrackSheetEndToEnd, ACurrentTrackChangeRestoresTheSelectionAndTellsTheOtherWindows) {
  ASSERT_TRUE(StartUp());
  auto* w = form->findChild<TTrackWindow*>();
  ASSERT_NE(w, nullptr);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]->trigger();
  Pump();
  static std::vector<std::pair<char, uint32_t>> got;
  got.clear();
  const HWND chords = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    got.emplace_back('c', msg);
    return 0;
  });
  const HWND bars = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    got.emplace_back('b', msg);
    return 0;
  });
  const HWND oldChords = CopyChordsOpts.ChordsWindowHandle, oldBars = BarsWindowHandle;
  CopyChordsOpts.ChordsWindowHandle = chords;
  BarsWindowHandle = bars;
  auto has = [](char who, uint32_t msg) {
    return std::find(got.begin(), got.end(), std::make_pair(who, msg)) != got.end();
  };

  w->DrawGrid1->setCurrentCell(0, 3);
  Pump();
  ASSERT_EQ(Song.TrackVars->CurrentTrack, 1);
  // Track 1 was not selected when it became current; something selects it meanwhile.
  Song.TrackVars->Selected[1] = true;
  got.clear();
  w->DrawGrid1->setCurrentCell(3, 3);
  Pump();
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 4);
  EXPECT_FALSE(Song.TrackVars->Selected[1]);
  EXPECT_TRUE(has('c', WM_USER + 1));
  EXPECT_TRUE(has('b', WM_USER + 8));

  got.clear();
  Song.TrackVars->Selected[7] = true;
  Key(w->DrawGrid1, Qt::Key_Slash, Qt::NoModifier, "/");
  EXPECT_FALSE(Song.TrackVars->Selected[7]);
  EXPECT_TRUE(has('c', WM_USER + 1));

  got.clear();
  QWidget* vp = w->DrawGrid1->viewport();
  const QPoint from = w->DrawGrid1->visualItemRect(w->DrawGrid1->item(1, 0)).center();
  const QPoint to = w->DrawGrid1->visualItemRect(w->DrawGrid1->item(2, 0)).center();
  Mouse(vp, QEvent::MouseButtonPress, from);
  Mouse(vp, QEvent::MouseMove, to);
  got.clear();
  Mouse(vp, QEvent::MouseButtonRelease, to);
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_TRUE(has('c', WM_USER + 1));

  CopyChordsOpts.ChordsWindowHandle = oldChords;
  BarsWindowHandle = oldBars;
  UnregisterMessageTarget(chords);
  UnregisterMessageTarget(bars);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(TrackSheetEndToEnd, EnterAndDoubleClickOpenThePortProgramAndBankDialogs) {
  ASSERT_TRUE(StartUp());
  auto* w = form->findChild<TTrackWindow*>();
  ASSERT_NE(w, nullptr);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]->trigger();
  Pump();
  ASSERT_NE(Ini.DefaultPatchList, 0);  // the General MIDI list is in force: "Select Patch" opens
  Song.TrackVars->Channel[4] = 2;
  Song.TrackVars->Patch[4] = 0;
  auto enter = [&](int col) {
    w->DrawGrid1->setCurrentCell(3, col);
    Pump();
    Key(w->DrawGrid1, Qt::Key_Return);
    for (int i = 0; i < 5; ++i) Pump();
  };

  // Clicking a patch sends it at once; Cancel sends the old one again.
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  answers.push_back([](QDialog* d) {
    auto* list = d->findChild<QListWidget*>("ListBoxID101");
    ASSERT_NE(list, nullptr);
    list->setCurrentRow(6);  // "(None)" first: row 6 is program 5
    emit list->itemClicked(list->currentItem());
    EXPECT_EQ(Song.TrackVars->Patch[4], 5);
    d->reject();
  });
  enter(8);
  QElapsedTimer waited;
  waited.start();
  while (HeardPrograms().size() < 2 && waited.elapsed() < 5000) Pump();
  ASSERT_GE(HeardPrograms().size(), 2u);
  EXPECT_EQ(HeardPrograms()[0], (std::vector<uint8_t>{0xC1, 5}));
  EXPECT_EQ(HeardPrograms().back(), (std::vector<uint8_t>{0xC1, 0}));
  EXPECT_EQ(Song.TrackVars->Patch[4], 0);

  answers.push_back([](QDialog* d) {
    auto* list = d->findChild<QListWidget*>("ListBoxID101");
    list->setCurrentRow(11);
    emit list->itemClicked(list->currentItem());
    d->accept();
  });
  enter(8);
  EXPECT_EQ(Song.TrackVars->Patch[4], 10);
  EXPECT_EQ(w->DrawGrid1->item(3, 8)->text().toStdString(), std::to_string(10 + GetPatchNumberBase(4)) + ": Music Box");

  // Bank: the number dialog, from 0 with "Disabled" for no bank.
  answers.push_back([](QDialog* d) {
    auto* memo = d->findChild<QLineEdit*>("MemoID217");
    ASSERT_NE(memo, nullptr);
    if (auto* none = d->findChild<QCheckBox*>("DisabledCheckBox")) none->setChecked(false);
    memo->setText("9");
    d->accept();
  });
  enter(9);
  EXPECT_EQ(Song.TrackVars->BankMSB[4], 9);
  EXPECT_EQ(w->DrawGrid1->item(3, 9)->text().toStdString(), "9");

  // Port: the port dialog.
  answers.push_back([](QDialog* d) {
    auto* list = d->findChild<QListWidget*>("ListBoxID101");
    ASSERT_NE(list, nullptr);
    list->setCurrentRow(1);
    d->accept();
  });
  enter(7);
  EXPECT_EQ(Song.TrackVars->Port[4], 2);

  // Double clicks: the type of an empty track cycles, the play state toggles,
  // a double click on Prg opens its dialog; all tracks are deselected after.
  QWidget* vp = w->DrawGrid1->viewport();
  auto dbl = [&](int row, int col) {
    const QPoint at = w->DrawGrid1->visualItemRect(w->DrawGrid1->item(row, col)).center();
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
    for (int i = 0; i < 5; ++i) Pump();
  };
  ASSERT_EQ(Song.TrackVars->EventCount[6], 0);
  Song.TrackVars->TrackType[6] = 1;
  Song.TrackVars->Selected[12] = true;
  dbl(5, 1);
  EXPECT_EQ(Song.TrackVars->TrackType[6], 2);
  EXPECT_FALSE(Song.TrackVars->Selected[12]);
  dbl(5, 1);
  EXPECT_EQ(Song.TrackVars->TrackType[6], 3);
  dbl(5, 1);
  EXPECT_EQ(Song.TrackVars->TrackType[6], 1);
  Song.TrackVars->PlayState[6] = 0;
  dbl(5, 2);
  EXPECT_EQ(Song.TrackVars->PlayState[6], 2);
  dbl(5, 2);
  EXPECT_EQ(Song.TrackVars->PlayState[6], 1);
  answers.push_back([](QDialog* d) { d->reject(); });
  dbl(3, 8);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A track name still being typed in the sheet when the song is saved, with
// Ctrl+S from the cell's editor or with Save As, is in the file written.
TEST_F(TrackSheetEndToEnd, SaveAndSaveAsWriteTheNameStillBeingTyped) {
  const char* tune = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
  ASSERT_TRUE(std::filesystem::exists(tune)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  const std::string dir = test::MakeTempDir("sheetsave"), song = dir + "Sheet.SEQ", copy = dir + "Copy.SEQ";
  AnswerFile(tune);
  Trigger("MenuOpen");
  AnswerFile(song);
  Trigger("MenuSaveAs");
  ASSERT_EQ(CurrentSongFile, song);
  const std::string loadedName2 = TrackNames[2];
  auto* w = form->findChild<TTrackWindow*>();
  ASSERT_NE(w, nullptr);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]->trigger();
  form->activateWindow();
  Pump();

  QLineEdit* editor = nullptr;
  StartTyping(w, 1, 3, "Typed then Ctrl+S", editor);
  QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(EditorOpen(w)) << "the edit stayed open";
  EXPECT_FALSE(w->Editing);
  EXPECT_EQ(TrackNames[1], "Typed then Ctrl+S");
  EXPECT_EQ(w->DrawGrid1->item(0, 3)->text().toStdString(), "Typed then Ctrl+S");
  EXPECT_FALSE(Song.SongModified) << "Ctrl+S saved";

  StartTyping(w, 2, 3, "Typed then Save As", editor);
  AnswerFile(copy);
  Trigger("MenuSaveAs");
  ASSERT_EQ(CurrentSongFile, copy);

  const std::pair<std::string, std::pair<std::string, std::string>> files[] = {
      {song, {"Typed then Ctrl+S", loadedName2}},
      {copy, {"Typed then Ctrl+S", "Typed then Save As"}},
  };
  for (const auto& [file, names] : files) {
    AnswerFile(file);
    Trigger("MenuOpen");
    ASSERT_EQ(CurrentSongFile, file);
    EXPECT_EQ(TrackNames[1], names.first) << file;
    EXPECT_EQ(TrackNames[2], names.second) << file;
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


// The current track chosen in the Bars window (Up and Down) moves the track
// sheet's row along with the numbers' colours.
TEST_F(TrackSheetEndToEnd, TheRowFollowsACurrentTrackChosenInTheBarsWindow) {
  ASSERT_TRUE(StartUp());
  auto* w = form->findChild<TTrackWindow*>();
  ASSERT_NE(w, nullptr);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]->trigger();
  Pump();
  TBarWindow* bars = TBarWindow::Instance;
  ASSERT_NE(bars, nullptr);
  ASSERT_EQ(Song.TrackVars->CurrentTrack, 1);
  ASSERT_EQ(w->DrawGrid1->currentRow(), 0);
  const struct {
    int Key;
    int Track;
  } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Up, 2}};
  for (const auto& k : steps) {
    SCOPED_TRACE(k.Track);
    Key(bars, k.Key);
    ASSERT_EQ(Song.TrackVars->CurrentTrack, k.Track);
    EXPECT_EQ(w->DrawGrid1->currentRow(), k.Track - 1);
    EXPECT_EQ(w->DrawGrid1->item(k.Track - 1, 0)->background().color(), QColor(0, 0, 128));
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


// With real-time effects, a type changed in the sheet (double-click or keypad
// + on the type cell of an empty track) gives the track's plug-in group the
// type's input channels.
TEST_F(TrackSheetEndToEnd, ATypeChangedInTheSheetReachesThePluginHost) {
  ASSERT_TRUE(StartUp());
  auto* w = form->findChild<TTrackWindow*>();
  ASSERT_NE(w, nullptr);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]->trigger();
  Pump();
  ASSERT_NE(DXPluginHostForm, nullptr);
  MainOptions.SetByte(MainOpt::RealTimeEffects, 1);
  SyncTrackInputChannels();
  const int t = 5;
  ASSERT_EQ(Song.TrackVars->EventCount[t], 0);
  ASSERT_EQ(Song.TrackVars->TrackType[t], 1);
  ASSERT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), 0);
  const struct {
    bool Keypad;
    int Type, Channels;
  } steps[] = {{false, 2, 1}, {false, 3, 2}, {true, 1, 0}, {true, 2, 1}};
  for (const auto& k : steps) {
    SCOPED_TRACE(k.Type);
    w->DrawGrid1->setCurrentCell(t - 1, 1);
    Pump();
    if (k.Keypad) {
      Key(w->DrawGrid1, Qt::Key_Plus, Qt::KeypadModifier, "+");
    } else {
      const QPoint at = w->DrawGrid1->visualItemRect(w->DrawGrid1->item(t - 1, 1)).center();
      Mouse(w->DrawGrid1->viewport(), QEvent::MouseButtonPress, at);
      Mouse(w->DrawGrid1->viewport(), QEvent::MouseButtonRelease, at);
      Mouse(w->DrawGrid1->viewport(), QEvent::MouseButtonDblClick, at);
      Mouse(w->DrawGrid1->viewport(), QEvent::MouseButtonRelease, at);
    }
    for (int i = 0; i < 3; ++i) Pump();
    ASSERT_EQ(Song.TrackVars->TrackType[t], k.Type);
    EXPECT_EQ(DXPluginHostForm->GetTrackInputNumChans(t), k.Channels);
  }
  MainOptions.SetByte(MainOpt::RealTimeEffects, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


// A drag that leaves the grid at its bottom moves the rows one at a time:
// the selection grows with the rows the mouse comes over, not at once to
// track 48; back inside the grid, the rows stop and the row under the mouse
// ends the range.
TEST_F(TrackSheetEndToEnd, ADragBelowTheGridScrollsTheRowsOneAtATime) {
  ASSERT_TRUE(StartUp());
  auto* w = form->findChild<TTrackWindow*>();
  ASSERT_NE(w, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
  ASSERT_NE(sub, nullptr);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)]->trigger();
  Pump();
  sub->resize(700, 300);
  Pump();
  QWidget* vp = w->DrawGrid1->viewport();
  const int lastShown = w->DrawGrid1->rowAt(vp->height() - 1) + 1;
  ASSERT_GT(lastShown, 3);
  ASSERT_LT(lastShown, 30);
  const auto selected = [] {
    int n = 0;
    for (int t = 1; t <= kSongTrackCount; ++t) n += Song.TrackVars->Selected[t];
    return n;
  };
  Mouse(vp, QEvent::MouseButtonPress, w->DrawGrid1->visualItemRect(w->DrawGrid1->item(2, 0)).center());
  const QPoint below(10, vp->height() + 20);
  Mouse(vp, QEvent::MouseMove, below);
  EXPECT_LE(selected(), lastShown) << "one step: the rows moved by one";
  EXPECT_TRUE(Song.TrackVars->Selected[3]);
  EXPECT_FALSE(Song.TrackVars->Selected[kSongTrackCount]);
  // The rows go on moving while the mouse stays below the grid.
  ASSERT_TRUE(WaitFor([] { return bool(Song.TrackVars->Selected[30]); }, 10000));
  // Back inside: the range ends at the row under the mouse.
  const int top = w->DrawGrid1->rowAt(0) + 1;
  Mouse(vp, QEvent::MouseMove, w->DrawGrid1->visualItemRect(w->DrawGrid1->item(top + 1, 0)).center());
  Mouse(vp, QEvent::MouseButtonRelease, w->DrawGrid1->visualItemRect(w->DrawGrid1->item(top + 1, 0)).center());
  for (int t = 1; t <= kSongTrackCount; ++t) EXPECT_EQ(Song.TrackVars->Selected[t], t >= 3 && t <= top + 2) << t;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
