// The main window's frame as a user meets it through the program's own
// start-up offscreen: Ctrl+T and the Options items hide and show the tool
// bar and the piano, with their captions, status text and heights; K and L
// pressed while recording put notes into the record track.
#include <QElapsedTimer>
#include <QMdiArea>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "settings/ini_variables.h"
#include "transport/recorded_takes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "views/tracks/track_vu.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

class FrameEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    form->activateWindow();
    QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
    QTest::keyClick(to, key, mods);
    for (int i = 0; i < 5; ++i) Pump();
  }
  bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) Pump();
    return done();
  }
  std::vector<std::pair<int, int>> Notes(int slot) {
    std::vector<std::pair<int, int>> out;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90) out.emplace_back(e->ByteB, e->ByteC);
    return out;
  }
};

// Ctrl+T hides the tool bar (and the position row) and says how to get it
// back; Ctrl+T again shows it and clears the text. The client area takes the
// room.
TEST_F(FrameEndToEnd, CtrlTHidesAndShowsTheToolBar) {
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(Ini.ToolBarVisible, 1);
  const int shownTop = form->ClientArea->mapTo(form.get(), QPoint(0, 0)).y();
  const int shownTotal = form->TotalToolHeight;
  EXPECT_GT(shownTotal, 156);
  EXPECT_EQ(form->MenuHideToolBar->text().toStdString(), PS(289));
  test::SaveScreenshot(form.get(), "frame_toolbar_shown");

  Key(Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(Ini.ToolBarVisible, 0);
  EXPECT_EQ(form->MenuHideToolBar->text().toStdString(), PS(288));
  EXPECT_EQ(form->StatusPanel2->text().toStdString(), PS(5695));
  EXPECT_EQ(form->TotalToolHeight, 0);
  EXPECT_FALSE(form->Panel1->isVisible());
  EXPECT_EQ(form->PanelWithCanvas2->height(), 0);
  EXPECT_EQ(form->MenuHideToolBar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  const int hiddenTop = form->ClientArea->mapTo(form.get(), QPoint(0, 0)).y();
  EXPECT_LE(hiddenTop, shownTop - 156) << "the client area takes the tool bar's room";
  test::SaveScreenshot(form.get(), "frame_toolbar_hidden");

  Key(Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(Ini.ToolBarVisible, 1);
  EXPECT_EQ(form->MenuHideToolBar->text().toStdString(), PS(289));
  EXPECT_TRUE(form->StatusPanel2->text().isEmpty());
  EXPECT_EQ(form->TotalToolHeight, shownTotal);
  EXPECT_TRUE(form->Panel1->isVisible());
  EXPECT_EQ(form->ClientArea->mapTo(form.get(), QPoint(0, 0)).y(), shownTop);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The piano item flips its caption; the keyboard itself is not there yet,
// so its panel stays hidden and the heights do not change.
TEST_F(FrameEndToEnd, HideAndShowPianoFlipTheCaption) {
  ASSERT_TRUE(StartUp());
  const int total = form->TotalToolHeight;
  const bool startShown = Ini.PianoVisible != 0;
  Trigger(form->MenuHidePiano);
  EXPECT_EQ(Ini.PianoVisible != 0, !startShown);
  EXPECT_EQ(form->MenuHidePiano->text().toStdString(), PS(startShown ? 291 : 290));
  Trigger(form->MenuHidePiano);
  EXPECT_EQ(Ini.PianoVisible != 0, startShown);
  EXPECT_EQ(form->MenuHidePiano->text().toStdString(), PS(startShown ? 290 : 291));
  EXPECT_FALSE(form->Panel3->isVisible());
  EXPECT_EQ(form->TotalToolHeight, total);
}

// K and L pressed while recording put notes 60 and 64 into the record track;
// pressed while not recording they record nothing.
TEST_F(FrameEndToEnd, KAndLWhileRecordingPutNotesIntoTheRecordTrack) {
  ASSERT_TRUE(StartUp());
  Song.TrackVars->RecordTrack = 1;
  Key(Qt::Key_K);
  EXPECT_EQ(Takes.RecordedKeyboardEvents.Count, 0) << "not recording: nothing is recorded";

  Trigger(form->MenuRecord);
  WaitFor([] { return Song.Switches->ClockRunning && Song.Switches->Recording; });
  ASSERT_TRUE(Song.Switches->Recording);
  Key(Qt::Key_K);
  // L comes once the song position has moved on from K's.
  const int32_t kAt = CurrentPlayTick();
  EXPECT_TRUE(WaitFor([kAt] { return CurrentPlayTick() > kAt; })) << "the position stood still while recording";
  Key(Qt::Key_L);
  EXPECT_EQ(Takes.RecordedKeyboardEvents.Count, 4);
  // The Tracks window's live display shows the two taps with their marks.
  std::vector<int> marks;
  for (int i = 1; i <= TrackVu.RecordedNoteCount; ++i) marks.push_back(TrackVu.RecordedNoteTable[size_t(i)].Note);
  EXPECT_EQ(marks, (std::vector<int>{255, 254}));
  AnswerBox(QMessageBox::Yes);  // keep the take
  Trigger(form->MenuStop);
  WaitFor([] { return !Song.Switches->ClockRunning; });
  for (int i = 0; i < 10; ++i) Pump();
  const auto notes = Notes(Song.TrackVars->RecordTrack);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], std::make_pair(60, 100));
  EXPECT_EQ(notes[1], std::make_pair(64, 100));
  EXPECT_EQ(Takes.RecordedKeyboardEvents.Count, 0);
}

}  // namespace
}  // namespace vx
