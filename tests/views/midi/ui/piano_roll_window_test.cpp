#include "views/midi/ui/piano_roll.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <memory>

#include "core/dialog_globals.h"
#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/tempo_map.h"
#include "editing/song_range_edits.h"
#include "editing/undo_history.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "song/song_clipboard.h"
#include "views/midi/ui/piano_roll_paint.h"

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

// The context menu from the note pane: its items as a user finds them,
// Select All Notes, Copy and Paste - Merge onto the channel the view shows;
// the snap and insert duration chosen carry over to the next window.
TEST_F(PianoRollWindow, ContextMenuCopiesAndPastesOntoTheViewedChannel) {
  CreateUndoHistory();
  EmptyWholeSongClipboard();
  TrackVars->TrackType[1] = 1;
  TrackVars->Channel[1] = 2;
  auto roll = std::make_unique<TPianoRoll>(1);
  roll->show();
  QApplication::processEvents();
  EvRec e{};
  e.EventType = 0x91;
  e.ByteC = 100;
  e.Dur = 60;
  for (auto [t, p] : {std::pair{0, 60}, {240, 62}}) {
    e.TimeStamp = t;
    e.ByteB = static_cast<uint8_t>(p);
    roll->InsertEvt(1, e);
  }
  roll->RedrawScreen();
  QApplication::processEvents();
  QMenu* menu = roll->findChild<QMenu*>("ContextPopMenu");
  ASSERT_NE(menu, nullptr);
  auto action = [&](const char* name) { return menu->findChild<QAction*>(name); };
  const QPoint inPane(roll->TickToHorzPixel(600), roll->PitchToVertPos(70));
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(inPane), roll->NotesPB->mapToGlobal(QPointF(inPane)),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(roll->NotesPB, &right);
  QApplication::processEvents();
  EXPECT_TRUE(menu->isVisible());
  EXPECT_FALSE(action("PasteMergeMItem")->isEnabled());  // nothing copied yet
  EXPECT_FALSE(action("RechanToViewChanMItem")->isEnabled());  // all channels viewed
  EXPECT_EQ(action("RechanAllEvtsToTrkChanMItem")->text(), "Re-Channel All Events to the Track Channel (Ch = 2)");
  EXPECT_EQ(action("SelectAllSpecificMItem")->text(), "Select All Note Events (On All Channels)");
  action("SelectAllSpecificMItem")->trigger();
  menu->hide();
  action("CopyMItem")->trigger();
  EXPECT_EQ(ClipboardEventCount, 2);

  // View channel 5, play position 960, Paste - Merge from the menu.
  roll->ChanCombo->setCurrentIndex(5);
  emit roll->ChanCombo->activated(5);
  TimeVars->CurrentTick = 960;
  QApplication::sendEvent(roll->NotesPB, &right);
  QApplication::processEvents();
  EXPECT_TRUE(action("PasteMergeMItem")->isEnabled());
  EXPECT_EQ(action("SelectAllSpecificMItem")->text(), "Select All Note Events (On Current Channel)");
  action("PasteMergeMItem")->trigger();
  menu->hide();
  std::vector<std::pair<int32_t, int>> got;
  for (EvPntr n = TrackEventHeads[1]; n; n = n == TrackEventTails[1] ? nullptr : n->next)
    got.emplace_back(n->TimeStamp, n->EventType);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int>>{{0, 0x91}, {240, 0x91}, {960, 0x94}, {1200, 0x94}}));
  EXPECT_EQ(UndoHistory->Head, 1);

  // The snap and insert duration chosen here start the next window.
  roll->SnapCombo->setCurrentIndex(12);
  roll->DurationCombo->setCurrentIndex(11);
  roll.reset();
  TPianoRoll next(1);
  EXPECT_EQ(next.SnapCombo->currentIndex(), 12);
  EXPECT_FALSE(next.F4StyleIsStraight);
  EXPECT_EQ(next.InsertDurTicks(), 60);
  EmptyWholeSongClipboard();
  DestroyUndoHistory();
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The lane's display chosen from its combos: a line drawn in the controller
// display writes thinned pan events on the viewed track, the pencil with
// Shift+Ctrl writes one free-hand curve, and each draws its events on the
// lane; an audio track keeps to its six controllers.
TEST_F(PianoRollWindow, LaneCombosChooseTheDisplayAndTheLineAndPencilDrawIt) {
  CreateUndoHistory();
  TrackVars->TrackType[1] = 1;
  TPianoRoll roll(1);
  roll.resize(900, 600);
  roll.show();
  QApplication::processEvents();
  roll.DispTypeCombo->setCurrentIndex(1);
  emit roll.DispTypeCombo->activated(1);
  roll.CtrlTypeCombo->setCurrentIndex(10);
  emit roll.CtrlTypeCombo->activated(10);
  EXPECT_EQ(roll.DispType, 1);
  EXPECT_EQ(roll.CtrlType, 10);
  EXPECT_EQ(roll.CtrlTypeCombo->currentText(), "10 Pan MSB");
  EXPECT_FALSE(roll.CtrlTypeCombo->isHidden());
  EXPECT_TRUE(roll.AudioCtrlTypeCombo->isHidden());

  // A line from the bottom to the top over 400 pixels.
  QWidget* lane = roll.CtrlPB;
  const int x0 = 10, x1 = 410;
  Mouse(lane, QEvent::MouseButtonPress, QPoint(x0, lane->height()));
  Mouse(lane, QEvent::MouseMove, QPoint(x1, 0));
  Mouse(lane, QEvent::MouseButtonRelease, QPoint(x1, 0));
  std::vector<int> values;
  for (EvPntr e = TrackEventHeads[1]; e; e = e->next)
    if (e->EventType == 0xB0 && e->ByteB == 10) values.push_back(e->ByteC);
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 127);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(UndoHistory->Head, 1);
  // The lane draws the selected events' middle lines red.
  QImage img(lane->size(), QImage::Format_RGB32);
  lane->render(&img);
  int red = 0;
  for (int x = x0; x <= x1; ++x) red += img.pixel(x, lane->height() / 4) == QColor(Qt::red).rgb();
  EXPECT_GT(red, 0);

  // The pencil redraws the same span as one free-hand stroke at half height.
  const int mid = lane->height() / 2;
  Mouse(lane, QEvent::MouseButtonPress, QPoint(x0, mid), Qt::ShiftModifier | Qt::ControlModifier);
  Mouse(lane, QEvent::MouseMove, QPoint(x1, mid), Qt::ShiftModifier | Qt::ControlModifier);
  Mouse(lane, QEvent::MouseButtonRelease, QPoint(x1, mid), Qt::ShiftModifier | Qt::ControlModifier);
  values.clear();
  for (EvPntr e = TrackEventHeads[1]; e; e = e->next)
    if (e->EventType == 0xB0 && e->ByteB == 10) values.push_back(e->ByteC);
  ASSERT_GE(values.size(), 1u);
  EXPECT_NEAR(values.front(), 64, 2);
  EXPECT_EQ(UndoHistory->Head, 2);

  // Dragging a bar's upper half to the top sets its value, one level more.
  EvPntr bar = nullptr;
  for (EvPntr e = TrackEventHeads[1]; e && !bar; e = e->next)
    if (e->EventType == 0xB0 && e->ByteB == 10) bar = e;
  ASSERT_NE(bar, nullptr);
  const int bx = roll.TickToHorzPixel(bar->TimeStamp);
  Mouse(lane, QEvent::MouseButtonPress, QPoint(bx, lane->height() * 6 / 10));
  Mouse(lane, QEvent::MouseMove, QPoint(bx, 0));
  Mouse(lane, QEvent::MouseButtonRelease, QPoint(bx, 0));
  EXPECT_EQ(bar->ByteC, 127);
  EXPECT_EQ(UndoHistory->Head, 3);

  // An audio track: the display stays on Control with the audio controllers.
  TrackVars->TrackType[2] = 2;
  roll.CtrlType = 64;
  roll.SetTrack(2);
  EXPECT_EQ(roll.DispType, 1);
  EXPECT_EQ(roll.CtrlType, 7);
  EXPECT_TRUE(roll.CtrlTypeCombo->isHidden());
  EXPECT_FALSE(roll.AudioCtrlTypeCombo->isHidden());
  roll.DispTypeCombo->setCurrentIndex(0);
  emit roll.DispTypeCombo->activated(0);
  EXPECT_EQ(roll.DispType, 1);
  DestroyUndoHistory();
}

// The keyboard and both rulers select by dragging; the splitter sizes the
// controller panel within its limits; the value labels follow the display.
TEST_F(PianoRollWindow, KeyboardAndRulersSelectAndTheSplitterKeepsTheLaneInItsLimits) {
  TrackVars->TrackType[1] = 1;
  TPianoRoll roll(1);
  roll.resize(900, 600);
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
  EvRec cc{};
  cc.EventType = 0xB0;
  cc.ByteB = 7;
  cc.ByteC = 90;
  cc.TimeStamp = 300;
  roll.InsertEvt(1, cc);
  roll.RedrawScreen();
  QApplication::processEvents();
  SongModified = false;
  auto selected = [] {
    std::vector<int32_t> out;
    for (EvPntr p = TrackEventHeads[1]; p; p = p->next)
      if (TPianoRollCore::IsSelected(*p)) out.push_back(p->TimeStamp);
    return out;
  };

  // A drag down the keyboard from pitch 64's row to pitch 62's.
  ASSERT_GE(roll.PitchToVertPos(62), 0);
  Mouse(roll.KeyBdPB, QEvent::MouseButtonPress, QPoint(5, roll.PitchToVertPos(64) + 2));
  Mouse(roll.KeyBdPB, QEvent::MouseMove, QPoint(5, roll.PitchToVertPos(62) + 2));
  EXPECT_EQ(roll.PitchLabel->text().toStdString(), NoteName(62));
  Mouse(roll.KeyBdPB, QEvent::MouseButtonRelease, QPoint(5, roll.PitchToVertPos(62) + 2));
  EXPECT_EQ(selected(), (std::vector<int32_t>{240, 480}));
  EXPECT_EQ(FromValue, 240);
  EXPECT_EQ(ThruValue, 480);

  // The note ruler: a span selects the notes starting inside, a plain click
  // clears, Shift+click right of a selected note selects up to the click.
  roll.SnapCombo->setCurrentIndex(8);  // quarter notes
  Mouse(roll.TimeLinePB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(470), 8));
  Mouse(roll.TimeLinePB, QEvent::MouseMove, QPoint(roll.TickToHorzPixel(730), 8));
  Mouse(roll.TimeLinePB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(730), 8));
  EXPECT_EQ(selected(), (std::vector<int32_t>{480, 720}));
  Mouse(roll.TimeLinePB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(600), 8));
  Mouse(roll.TimeLinePB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(600), 8));
  EXPECT_TRUE(selected().empty());
  Mouse(roll.TimeLinePB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(0), 8));
  Mouse(roll.TimeLinePB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(0), 8));
  SetBitinLong(TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
  Mouse(roll.TimeLinePB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(480), 8), Qt::ShiftModifier);
  Mouse(roll.TimeLinePB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(480), 8), Qt::ShiftModifier);
  EXPECT_EQ(selected(), (std::vector<int32_t>{0, 240, 480}));

  // The control ruler selects what the lane shows (the volume display).
  roll.DispTypeCombo->setCurrentIndex(1);
  emit roll.DispTypeCombo->activated(1);
  Mouse(roll.CtrlTimeLinePB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(200), 8));
  Mouse(roll.CtrlTimeLinePB, QEvent::MouseMove, QPoint(roll.TickToHorzPixel(900), 8));
  Mouse(roll.CtrlTimeLinePB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(900), 8));
  EXPECT_EQ(selected(), (std::vector<int32_t>{300}));
  EXPECT_FALSE(SongModified);  // selecting is not an edit

  // Value labels per display: volume, pan, pitch bend.
  EXPECT_EQ(roll.CtrlValueLabels[0]->text(), "127---");
  EXPECT_EQ(roll.CtrlValueLabels[4]->text(), "0---");
  roll.CtrlTypeCombo->setCurrentIndex(10);
  emit roll.CtrlTypeCombo->activated(10);
  EXPECT_EQ(roll.CtrlValueLabels[0]->text(), "63---");
  EXPECT_EQ(roll.CtrlValueLabels[4]->text(), "-64---");
  roll.DispTypeCombo->setCurrentIndex(4);
  emit roll.DispTypeCombo->activated(4);
  EXPECT_EQ(roll.CtrlValueLabels[0]->text(), "8191---");
  EXPECT_EQ(roll.CtrlValueLabels[2]->text(), "0---");
  // Each label sits beside its quarter line of the lane.
  for (int k = 0; k < 5; ++k) {
    const int labelMid = roll.CtrlValueLabels[k]->mapTo(&roll, QPoint(0, roll.CtrlValueLabels[k]->height() / 2)).y();
    const int line = roll.CtrlPB->mapTo(&roll, QPoint(0, 0)).y() + roll.CtrlBot * k / 4;
    EXPECT_NEAR(labelMid, line, roll.CtrlValueLabels[k]->height() / 2 + 1) << k;
  }

  // The splitter: up as far as it goes, then down; the panel stays 97..283.
  const int splitY = roll.SplitPanel->y();
  for (auto [to, panel] : {std::pair{-400, 283}, {+400, 97}}) {
    Mouse(roll.SplitPanel, QEvent::MouseButtonPress, QPoint(100, 3));
    Mouse(roll.SplitPanel, QEvent::MouseMove, QPoint(100, 3 + to));
    Mouse(roll.SplitPanel, QEvent::MouseButtonRelease, QPoint(100, 3 + to));
    QApplication::processEvents();
    EXPECT_EQ(roll.MasterCtrlPanelHeight, panel);
    EXPECT_EQ(roll.CtrlBot, roll.CtrlPB->height());
  }
  EXPECT_GT(roll.SplitPanel->y(), splitY);  // the lane is lower than at the start (161)
}

// The chord strip shows the song's chords; pressing it or dragging the
// marker moves the song position to the snapped tick, a second press within
// the double-click time plays.
TEST_F(PianoRollWindow, ChordStripAndMarkerMoveTheSongPosition) {
  ClearSongChordArrays();
  uint16_t c7 = 0, unused = 0;
  ASSERT_TRUE(ParseChordText("C7", c7, unused));
  SongChords[2] = c7;  // the third beat of bar 1
  TPianoRoll roll(1);
  roll.resize(900, 600);
  roll.show();
  QApplication::processEvents();
  static int played = 0, stopped = 0;
  played = stopped = 0;
  TPianoRoll::StartPlayback = [] { ++played; };
  TPianoRoll::StopPlayback = [] { ++stopped; };

  QImage img(roll.ChordPB->size(), QImage::Format_RGB32);
  roll.ChordPB->render(&img);
  auto darkIn = [&](int from, int to) {
    int n = 0;
    for (int x = std::max(0, from); x < std::min(to, img.width()); ++x)
      for (int y = 0; y < img.height(); ++y) n += qGray(img.pixel(x, y)) < 100;
    return n;
  };
  const int beat3 = roll.TickToHorzPixel(240), beat4 = roll.TickToHorzPixel(360);
  EXPECT_GT(darkIn(beat3, beat4), 0);           // "C7" at its beat
  EXPECT_EQ(darkIn(0, beat3 - 1), 0);           // nothing before it
  roll.SnapCombo->setCurrentIndex(8);  // quarter notes

  TimeVars->CurrentTick = 0;
  Mouse(roll.ChordPB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(250), 5));
  Mouse(roll.ChordPB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(250), 5));
  EXPECT_EQ(TimeVars->CurrentTick.load(), 240);  // snapped
  EXPECT_EQ(roll.LocMarkerSpdBut->x(), roll.TickToHorzPixel(240) - 7);
  // The same press again at once: playback starts.
  Mouse(roll.ChordPB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(250), 5));
  EXPECT_EQ(played, 1);
  Mouse(roll.ChordPB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(250), 5));

  // Dragging the marker while stopped follows the pointer; while the clock
  // runs a press stops the song first.
  Switches->ClockRunning = true;
  TPianoRollPane* marker = roll.LocMarkerSpdBut;
  // (The double press above used up the remembered press: this one is a first.)
  TPianoRoll::StopPlayback = [] {
    ++stopped;
    Switches->ClockRunning = false;
  };
  Mouse(marker, QEvent::MouseButtonPress, QPoint(7, 8));
  EXPECT_EQ(stopped, 1);
  Mouse(marker, QEvent::MouseMove, QPoint(7 + roll.TickToHorzPixel(480) - roll.TickToHorzPixel(240), 8));
  EXPECT_EQ(TimeVars->CurrentTick.load(), 480);
  Mouse(marker, QEvent::MouseButtonRelease, QPoint(7, 8));
  EXPECT_EQ(played, 1);
  TPianoRoll::StartPlayback = nullptr;
  TPianoRoll::StopPlayback = nullptr;
}

// Hovering a lane bar shows its value in the hint (pan as -64..63) only when
// it changed; the pointer's value and time show in the labels.
TEST_F(PianoRollWindow, LaneHintShowsTheHoveredValue) {
  TrackVars->TrackType[1] = 1;
  TPianoRoll roll(1);
  roll.resize(900, 600);
  roll.show();
  QApplication::processEvents();
  EvRec cc{};
  cc.EventType = 0xB0;
  cc.ByteB = 10;
  cc.ByteC = 100;
  cc.TimeStamp = 240;
  roll.InsertEvt(1, cc);
  roll.DispTypeCombo->setCurrentIndex(1);
  emit roll.DispTypeCombo->activated(1);
  roll.CtrlTypeCombo->setCurrentIndex(10);
  emit roll.CtrlTypeCombo->activated(10);
  QApplication::processEvents();
  const int x = roll.TickToHorzPixel(240);
  Mouse(roll.CtrlPB, QEvent::MouseMove, QPoint(x, roll.CtrlBot - 3));
  EXPECT_EQ(roll.LastCtrlHintVal, 36);
  EXPECT_EQ(roll.CtrlPB->toolTip(), "36");
  EXPECT_EQ(roll.TimeLabel->text().toStdString(), roll.TickToBarBeatTickStr(roll.HorzPixelToTick(x, false)));
  Mouse(roll.CtrlPB, QEvent::MouseMove, QPoint(x + 200, roll.CtrlBot / 2));
  EXPECT_EQ(roll.LastCtrlHintVal, -32768);
  EXPECT_TRUE(roll.CtrlPB->toolTip().isEmpty());
}

}  // namespace
}  // namespace vx
