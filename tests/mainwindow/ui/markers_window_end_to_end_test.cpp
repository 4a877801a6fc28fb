// The Markers window as a user meets it: the program's own start-up
// offscreen, a MIDI file with markers opened from the File menu, the window
// opened from the Window menu, a time typed into a cell, nudged with the
// keypad, deleted, saved as a song file and reopened; the window comes back
// at the next start.
#include <QApplication>
#include <QCheckBox>
#include <QMdiSubWindow>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "editing/ui/marker_range_dialogs.h"
#include "song/tempo_map.h"
#include "settings/main_options.h"
#include "settings/window_positions.h"
#include "song/marker_edit.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "core/window_handles.h"
#include "views/midi/ui/bar_window.h"
#include "views/midi/ui/marker_form.h"

namespace vx {
namespace {

// Format 0 at 480 ticks per quarter: markers "Intro" at 0, "Verse" at bar 2
// and "Chorus" at bar 3, and one note.
std::string MarkerFile() {
  std::vector<uint8_t> body = {0x00, 0xFF, 0x06, 5, 'I', 'n', 't', 'r', 'o'};
  const uint8_t verse[] = {0x8F, 0x00, 0xFF, 0x06, 5, 'V', 'e', 'r', 's', 'e'};        // +1920
  const uint8_t chorus[] = {0x8F, 0x00, 0xFF, 0x06, 6, 'C', 'h', 'o', 'r', 'u', 's'};  // +1920
  body.insert(body.end(), std::begin(verse), std::end(verse));
  body.insert(body.end(), std::begin(chorus), std::end(chorus));
  const uint8_t tail[] = {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  body.insert(body.end(), std::begin(tail), std::end(tail));
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14) + "MTrk";
  const uint32_t n = static_cast<uint32_t>(body.size());
  for (int sh = 24; sh >= 0; sh -= 8) f.push_back(static_cast<char>(n >> sh));
  f.append(body.begin(), body.end());
  return f;
}

std::vector<std::pair<int32_t, std::string>> Markers() {
  std::vector<std::pair<int32_t, std::string>> v;
  for (int i = 1; i <= MarkerList.Count; ++i) v.emplace_back(MarkerTick(i), MarkerName(i));
  return v;
}

class MarkersWindowEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
    for (int i = 0; i < 3; ++i) Pump();
  }
  // Opens the cell's editor, types the text and presses Enter.
  static void TypeIntoCell(TMarkerForm* w, int row, int col, const QString& text) {
    w->DG1->setCurrentCell(row, col);
    w->DG1->editItem(w->DG1->item(row, col));
    Pump();
    auto* editor = w->DG1->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    Key(editor, Qt::Key_Return);
  }
  static std::string Cell(TMarkerForm* w, int row, int col) {
    return w->DG1->item(row, col) ? w->DG1->item(row, col)->text().toStdString() : std::string();
  }
};

TEST_F(MarkersWindowEndToEnd, TypedTimeResortsNudgesDeletesAndSurvivesSaveAndRestart) {
  const std::string dir = test::MakeTempDir("markers_e2e");
  const std::string midi = dir + "markers.mid";
  test::WriteFileBytes(midi, MarkerFile());
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(form->MarkerWindow, nullptr);
  AnswerFile(midi);
  Trigger(form->MenuOpen);
  ASSERT_EQ(Markers(), (std::vector<std::pair<int32_t, std::string>>{{0, "Intro"}, {1920, "Verse"}, {3840, "Chorus"}}));

  Trigger(form->MenuShowMarkers);
  auto* w = qobject_cast<TMarkerForm*>(form->MarkerWindow);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::MarkerWindowOpen));
  ASSERT_EQ(w->DG1->rowCount(), 3);
  EXPECT_EQ(Cell(w, 1, 0), "     2:01:000");
  EXPECT_EQ(Cell(w, 1, 1), "Verse");

  // Selecting a row while stopped moves the song position to its marker.
  w->DG1->setCurrentCell(2, 1);
  Pump();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 3840);

  // Insert through the Insert Marker dialog: before the marker at the same tick.
  answers.push_back([](QDialog* d) {
    auto* add = qobject_cast<TAddMarkerForm*>(d);
    if (!add) return d->reject();
    add->NameEdit->setText("Bridge");
    add->accept();
  });
  w->InsertButton->click();
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ(Markers(), (std::vector<std::pair<int32_t, std::string>>{
                           {0, "Intro"}, {1920, "Verse"}, {3840, "Bridge"}, {3840, "Chorus"}}));
  EXPECT_EQ(w->DG1->currentRow(), 2);

  // "5::10" puts Bridge at bar 5, beat 1; the list re-sorts, the row stays.
  TypeIntoCell(w, 2, 0, "5::10");
  for (int i = 0; i < 3; ++i) Pump();
  EXPECT_EQ(Markers(), (std::vector<std::pair<int32_t, std::string>>{
                           {0, "Intro"}, {1920, "Verse"}, {3840, "Chorus"}, {7680, "Bridge"}}));
  EXPECT_EQ(Cell(w, 3, 0), "     5:01:000");
  EXPECT_EQ(w->DG1->currentRow(), 2);
  EXPECT_TRUE(Song.SongModified);
  // A measure of 0 names no time: the marker keeps its time.
  TypeIntoCell(w, 1, 0, "0");
  EXPECT_EQ(MarkerTick(2), 1920);
  // A new name.
  TypeIntoCell(w, 2, 1, "Chorus 1");
  EXPECT_EQ(MarkerName(3), "Chorus 1");

  // Keypad - on the time column moves the marker one tick earlier; at 0 it stays.
  w->DG1->setCurrentCell(1, 0);
  Key(w->DG1, Qt::Key_Minus, Qt::KeypadModifier, "-");
  EXPECT_EQ(MarkerTick(2), 1919);
  Key(w->DG1, Qt::Key_Plus, Qt::KeypadModifier, "+");
  EXPECT_EQ(MarkerTick(2), 1920);
  w->DG1->setCurrentCell(0, 0);
  Key(w->DG1, Qt::Key_Minus, Qt::KeypadModifier, "-");
  EXPECT_EQ(MarkerTick(1), 0);

  // Save As a song file and reopen: the markers are kept.
  const std::string seq = dir + "markers.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  ASSERT_TRUE(std::filesystem::exists(seq));
  const auto saved = Markers();
  Trigger(form->MenuNew);
  EXPECT_EQ(MarkerList.Count, 0);
  EXPECT_EQ(w->DG1->rowCount(), 1);
  EXPECT_EQ(Cell(w, 0, 0), PS(1790));
  AnswerFile(seq);
  Trigger(form->MenuOpen);
  EXPECT_EQ(Markers(), saved);
  EXPECT_EQ(w->DG1->rowCount(), 4);

  // The window's own Delete removes the current row's marker.
  w->DG1->setCurrentCell(1, 0);
  w->DeleteButton->click();
  Pump();
  EXPECT_EQ(MarkerList.Count, 3);
  EXPECT_EQ(MarkerName(2), "Chorus 1");
  test::SaveScreenshot(w, "markers_window");

  // Left open at exit, the window opens again at the next start.
  form.reset();
  ResetMainWindowState();
  ASSERT_TRUE(StartUp());
  ASSERT_NE(form->MarkerWindow, nullptr);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Moved and left open at exit, the window opens again at the next start in
// the place it had.
TEST_F(MarkersWindowEndToEnd, AMovedWindowLeftOpenAtExitComesBackInItsPlace) {
  ASSERT_TRUE(StartUp());
  Trigger(form->MenuShowMarkers);
  ASSERT_NE(form->MarkerWindow, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(form->MarkerWindow->parentWidget());
  ASSERT_NE(sub, nullptr);
  const QPoint moved(std::max(0, sub->x() - 60), sub->y() + 23);
  sub->move(moved);
  Pump();
  Trigger(form->MenuExit);
  form.reset();
  // A new process knows the places only from the files the close wrote.
  ResetMainWindowState();
  WinPos = TWindowPositions{};
  ASSERT_TRUE(StartUp());
  ASSERT_NE(form->MarkerWindow, nullptr);
  sub = qobject_cast<QMdiSubWindow*>(form->MarkerWindow->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->pos(), moved);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(MarkersWindowEndToEnd, TheToolbarDeletesOnlyAMarkerNearTheSongPosition) {
  ASSERT_TRUE(StartUp());
  InsertMarker("far", 0);
  Trigger(form->MenuShowMarkers);
  auto* w = qobject_cast<TMarkerForm*>(form->MarkerWindow);
  ASSERT_NE(w, nullptr);
  w->RedrawGrid();
  w->DG1->setCurrentCell(0, 0);
  Pump();
  QAction* toolbarDelete = form->findChild<QAction*>("LMDSpeedButton56");
  ASSERT_NE(toolbarDelete, nullptr);
  Song.TimeVars->CurrentTick = 7 * Song.TempoVars->PPQ;  // 7 beats away: a flash message, nothing deleted
  Trigger(toolbarDelete);
  EXPECT_EQ(MarkerList.Count, 1);
  Song.TimeVars->CurrentTick = 5 * Song.TempoVars->PPQ;
  Trigger(toolbarDelete);
  EXPECT_EQ(MarkerList.Count, 0);
  // F1 on the grid or a button answers as the program's other Help buttons do.
  for (QWidget* target : {static_cast<QWidget*>(w->DG1), static_cast<QWidget*>(w->InsertButton)}) {
    const size_t shown = boxes.size();
    AnswerBox(QMessageBox::Ok);
    Key(target, Qt::Key_F1);
    ASSERT_EQ(boxes.size(), shown + 1);
    EXPECT_NE(boxes.back().find("No help"), std::string::npos);
  }
  // Closing the window clears its option.
  qobject_cast<QWidget*>(w->parent())->close();
  Pump();
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::MarkerWindowOpen));
  EXPECT_EQ(form->MarkerWindow, nullptr);
}

// Opt. opens the Marker Options; what it says is kept in the options record
// and the bars window redraws without the marker names and then without the
// bar numbers; the dialog comes back with the boxes as they were left.
TEST_F(MarkersWindowEndToEnd, MarkerOptionsAreKeptAndTheBarsWindowFollows) {
  ASSERT_TRUE(StartUp());
  InsertMarker("Verse", 0);
  ASSERT_TRUE(MainOptions.GetBool(MainOpt::ShowMarkerNames)) << "names are shown at first";
  ASSERT_FALSE(MainOptions.GetBool(MainOpt::HideMeasureNumbersInBars));
  Trigger(form->findChild<QAction*>("WindowLauncher1"));
  auto* bars = TBarWindow::Instance;
  ASSERT_NE(bars, nullptr);
  ASSERT_TRUE(bars->isVisible());
  SendMessage(BarsWindowHandle, WM_USER + 1, 0, 0);
  Pump();
  const QImage withAll = bars->viewport()->grab().toImage();
  Trigger(form->MenuShowMarkers);
  auto* w = qobject_cast<TMarkerForm*>(form->MarkerWindow);
  ASSERT_NE(w, nullptr);

  const auto answer = [this](bool numbers, bool markers, std::vector<bool>* shown) {
    answers.push_back([=](QDialog* d) {
      auto* n = d->findChild<QCheckBox*>("ShowNumbersCheckBox");
      auto* m = d->findChild<QCheckBox*>("ShowMarkersCheckBox");
      if (!n || !m) return d->reject();
      if (shown) *shown = {n->isChecked(), m->isChecked()};
      n->setChecked(numbers);
      m->setChecked(markers);
      d->accept();
    });
  };
  std::vector<bool> shown;
  answer(true, false, &shown);
  w->OptButton->click();
  Pump();
  EXPECT_EQ(shown, (std::vector<bool>{true, true}));
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::ShowMarkerNames));
  const QImage noMarkers = bars->viewport()->grab().toImage();
  EXPECT_NE(noMarkers, withAll) << "the marker name went from the bars window";

  answer(false, false, &shown);
  w->OptButton->click();
  Pump();
  EXPECT_EQ(shown, (std::vector<bool>{true, false}));
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::HideMeasureNumbersInBars));
  EXPECT_NE(bars->viewport()->grab().toImage(), noMarkers) << "the bar numbers went too";

  answer(true, true, &shown);
  w->OptButton->click();
  Pump();
  EXPECT_EQ(shown, (std::vector<bool>{false, false}));
  EXPECT_EQ(bars->viewport()->grab().toImage(), withAll);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Enter in the grid takes the transport's one-key commands for typing; they
// stay taken while the song comments window is where the typing goes on, and
// come back as soon as another window is made active.
TEST_F(MarkersWindowEndToEnd, LeavingTheWindowGivesTheOneKeyCommandsBack) {
  const std::string dir = test::MakeTempDir("markers_hotkeys");
  test::WriteFileBytes(dir + "markers.mid", MarkerFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "markers.mid");
  Trigger(form->MenuOpen);
  Trigger(form->MenuShowMarkers);
  auto* w = qobject_cast<TMarkerForm*>(form->MarkerWindow);
  ASSERT_NE(w, nullptr);
  QAction* play = form->findChild<QAction*>("MenuSpace");  // space: play or stop
  ASSERT_NE(play, nullptr);
  const QKeySequence key(Qt::Key_Space);
  QMdiSubWindow *markers = nullptr, *comments = nullptr, *other = nullptr;
  for (QMdiSubWindow* sub : form->ClientArea->subWindowList()) {
    if (sub->widget() == w) markers = sub;
    else if (sub->widget() && sub->widget()->inherits("vx::TCommentWindow")) comments = sub;
    else if (!other) other = sub;
  }
  ASSERT_NE(markers, nullptr);
  ASSERT_NE(comments, nullptr);
  ASSERT_NE(other, nullptr);
  // The keyboard focus moves within the active main window.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const auto activate = [this](QMdiSubWindow* sub) {
    sub->show();
    form->ClientArea->setActiveSubWindow(sub);
    sub->widget()->setFocus();
    for (int i = 0; i < 5; ++i) Pump();
  };
  const auto typing = [&] {
    activate(markers);
    w->DG1->setFocus();
    Key(w->DG1, Qt::Key_Return);
    return play->shortcut().isEmpty();
  };
  ASSERT_TRUE(typing()) << "Enter in the grid takes P, S, R and space";
  activate(comments);
  EXPECT_TRUE(play->shortcut().isEmpty()) << "typing goes on in the song comments";
  ASSERT_TRUE(typing());
  activate(other);
  EXPECT_EQ(play->shortcut(), key) << "given back on leaving for " << other->windowTitle().toStdString();
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
