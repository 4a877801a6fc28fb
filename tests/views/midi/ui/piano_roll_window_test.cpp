#include "views/midi/ui/piano_roll.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/tempo_map.h"

namespace vx {
namespace {

class PianoRollWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    TempoVars->PPQ = 120;
    TimeVars->EndTick = 20000;
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(PianoRollWindow, ZoomButtonsStopAtTheirLimitsAndScrollingMovesTheSongPosition) {
  TPianoRoll roll(1);
  roll.show();
  QApplication::processEvents();
  // The first layout fits sixteen quarter notes into the time panes.
  EXPECT_NEAR(roll.TicksPerPixel * (roll.TimeLinePB->width() - 2), 120 * 16, 1e-6);
  for (int i = 0; i < 20; ++i) roll.HorzZoomMinusBut->click();
  // Doubling from the fitted scale stops at the last step within 16.
  EXPECT_LE(roll.TicksPerPixel, 16);
  EXPECT_GT(roll.TicksPerPixel * 2, 16);
  for (int i = 0; i < 20; ++i) roll.HorzZoomPlusBut->click();
  EXPECT_GE(roll.TicksPerPixel, 0.0625);
  EXPECT_LT(roll.TicksPerPixel / 2, 0.0625);
  for (int i = 0; i < 20; ++i) roll.VertZoomPlusBut->click();
  EXPECT_EQ(roll.VertPixelsPerNote, 21);
  for (int i = 0; i < 20; ++i) roll.VertZoomMinusBut->click();
  EXPECT_EQ(roll.VertPixelsPerNote, 5);

  roll.HorzScroll->setValue(960);
  EXPECT_EQ(roll.LeftSideTick, 960);
  EXPECT_EQ(TimeVars->CurrentTick.load(), 960);  // stopped: the song position follows
  Switches->ClockRunning = true;
  roll.HorzScroll->setValue(1920);
  EXPECT_EQ(roll.LeftSideTick, 1920);
  EXPECT_EQ(TimeVars->CurrentTick.load(), 960);  // playing: it does not
  Switches->ClockRunning = false;
}

TEST_F(PianoRollWindow, RubberBandSelectsNotesStartingInsideItAndAPlainClickClears) {
  TPianoRoll roll(1);
  roll.show();
  QApplication::processEvents();
  EvRec e{};
  e.EventType = 0x90;
  e.ByteC = 100;
  e.Dur = 60;
  for (auto [t, p] : {std::pair{0, 60}, {240, 62}, {480, 64}, {720, 66}}) {
    e.TimeStamp = t;
    e.ByteB = static_cast<uint8_t>(p);
    roll.InsertEvt(1, e);
  }
  roll.RedrawScreen();
  QApplication::processEvents();
  ASSERT_GE(roll.PitchToVertPos(66), 0);
  ASSERT_GE(roll.PitchToVertPos(60), 0);
  // A band from just before tick 240, pitch 64's row, to past tick 480, pitch 62's.
  const QPoint from(roll.TickToHorzPixel(230), roll.PitchToVertPos(64) + 1);
  const QPoint to(roll.TickToHorzPixel(500), roll.PitchToVertPos(62) + 2);
  Mouse(roll.NotesPB, QEvent::MouseButtonPress, from);
  Mouse(roll.NotesPB, QEvent::MouseMove, to);
  Mouse(roll.NotesPB, QEvent::MouseButtonRelease, to);
  std::vector<int> selected;
  for (EvPntr p = TrackEventHeads[1]; p; p = p->next)
    if (TPianoRollCore::IsSelected(*p)) selected.push_back(p->ByteB);
  EXPECT_EQ(selected, (std::vector<int>{62, 64}));
  EXPECT_FALSE(SongModified);  // selection is not an edit

  // A plain click on an empty spot is a band of one row: everything else is deselected.
  const QPoint empty(roll.TickToHorzPixel(1500), roll.PitchToVertPos(60) + 1);
  Mouse(roll.NotesPB, QEvent::MouseButtonPress, empty);
  Mouse(roll.NotesPB, QEvent::MouseButtonRelease, empty);
  for (EvPntr p = TrackEventHeads[1]; p; p = p->next) EXPECT_FALSE(TPianoRollCore::IsSelected(*p));
}

}  // namespace
}  // namespace vx
