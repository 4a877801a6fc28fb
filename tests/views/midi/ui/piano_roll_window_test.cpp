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
#include <tuple>
#include <QKeyEvent>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "settings/track_services.h"
#include "platform/language_module.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "editing/song_range_edits.h"
#include "editing/undo_history.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "song/song_clipboard.h"
#include "tests/views/midi/ui/piano_roll_driver.h"
#include "views/midi/ui/piano_roll_paint.h"
#include "views/midi/ui/piano_roll_resources.h"

namespace vx {
namespace {

class PianoRollWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ResetEventLists();
    Song.TempoVars->PPQ = 120;
    Song.TimeVars->EndTick = 20000;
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
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 960);  // stopped: the song position follows
  Song.Switches->ClockRunning = true;
  roll.HorzScroll->setValue(1920);
  EXPECT_EQ(roll.LeftSideTick, 1920);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 960);  // playing: it does not
  Song.Switches->ClockRunning = false;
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
  for (EvPntr p = Song.TrackEventHeads[1]; p; p = p->next)
    if (TPianoRollCore::IsSelected(*p)) selected.push_back(p->ByteB);
  EXPECT_EQ(selected, (std::vector<int>{62, 64}));
  EXPECT_FALSE(Song.SongModified);  // selection is not an edit

  // A plain click on an empty spot is a band of one row: everything else is deselected.
  const QPoint empty(roll.TickToHorzPixel(1500), roll.PitchToVertPos(60) + 1);
  Mouse(roll.NotesPB, QEvent::MouseButtonPress, empty);
  Mouse(roll.NotesPB, QEvent::MouseButtonRelease, empty);
  for (EvPntr p = Song.TrackEventHeads[1]; p; p = p->next) EXPECT_FALSE(TPianoRollCore::IsSelected(*p));
}

// The context menu from the note pane: its items as a user finds them,
// Select All Notes, Copy and Paste - Merge onto the channel the view shows;
// the snap and insert duration chosen carry over to the next window.
TEST_F(PianoRollWindow, ContextMenuCopiesAndPastesOntoTheViewedChannel) {
  CreateUndoHistory();
  EmptyWholeSongClipboard();
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->Channel[1] = 2;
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

  // View channel 5; the right button at the (snapped) tick 950 moves the
  // song position to 960 before the menu opens; Paste - Merge pastes there.
  roll->ChanCombo->setCurrentIndex(5);
  emit roll->ChanCombo->activated(5);
  test::ChoosePianoRollDuration(*roll, true, 8);  // quarter notes
  const QPoint at960(roll->TickToHorzPixel(950), roll->PitchToVertPos(70));
  QMouseEvent right960(QEvent::MouseButtonPress, QPointF(at960), roll->NotesPB->mapToGlobal(QPointF(at960)),
                       Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(roll->NotesPB, &right960);
  QApplication::processEvents();
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 960);
  EXPECT_TRUE(action("PasteMergeMItem")->isEnabled());
  EXPECT_EQ(action("SelectAllSpecificMItem")->text(), "Select All Note Events (On Current Channel)");
  action("PasteMergeMItem")->trigger();
  menu->hide();
  std::vector<std::pair<int32_t, int>> got;
  for (EvPntr n = Song.TrackEventHeads[1]; n; n = n == Song.TrackEventTails[1] ? nullptr : n->next)
    got.emplace_back(n->TimeStamp, n->EventType);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int>>{{0, 0x91}, {240, 0x91}, {960, 0x94}, {1200, 0x94}}));
  EXPECT_EQ(UndoVars.UndoHistory->Head, 1);

  // The snap and insert duration chosen here start the next window.
  test::ChoosePianoRollDuration(*roll, true, 12);
  test::ChoosePianoRollDuration(*roll, false, 11);
  roll.reset();
  TPianoRoll next(1);
  EXPECT_EQ(next.SnapIndex, 12);
  EXPECT_EQ(next.SnapSpdButton->icon().pixmap(30, 25).toImage(), NoteDurImage(12).toImage());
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
  Song.TrackVars->TrackType[1] = 1;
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
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
    if (e->EventType == 0xB0 && e->ByteB == 10) values.push_back(e->ByteC);
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.front(), 0);
  EXPECT_EQ(values.back(), 127);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(UndoVars.UndoHistory->Head, 1);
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
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
    if (e->EventType == 0xB0 && e->ByteB == 10) values.push_back(e->ByteC);
  ASSERT_GE(values.size(), 1u);
  EXPECT_NEAR(values.front(), 64, 2);
  EXPECT_EQ(UndoVars.UndoHistory->Head, 2);

  // Dragging a bar's upper half to the top sets its value, one level more.
  EvPntr bar = nullptr;
  for (EvPntr e = Song.TrackEventHeads[1]; e && !bar; e = e->next)
    if (e->EventType == 0xB0 && e->ByteB == 10) bar = e;
  ASSERT_NE(bar, nullptr);
  const int bx = roll.TickToHorzPixel(bar->TimeStamp);
  Mouse(lane, QEvent::MouseButtonPress, QPoint(bx, lane->height() * 6 / 10));
  Mouse(lane, QEvent::MouseMove, QPoint(bx, 0));
  Mouse(lane, QEvent::MouseButtonRelease, QPoint(bx, 0));
  EXPECT_EQ(bar->ByteC, 127);
  EXPECT_EQ(UndoVars.UndoHistory->Head, 3);

  // An audio track: the display stays on Control with the audio controllers.
  Song.TrackVars->TrackType[2] = 2;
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
  Song.TrackVars->TrackType[1] = 1;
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
  Song.SongModified = false;
  auto selected = [] {
    std::vector<int32_t> out;
    for (EvPntr p = Song.TrackEventHeads[1]; p; p = p->next)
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
  test::ChoosePianoRollDuration(roll, true, 8);  // quarter notes
  Mouse(roll.TimeLinePB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(470), 8));
  Mouse(roll.TimeLinePB, QEvent::MouseMove, QPoint(roll.TickToHorzPixel(730), 8));
  Mouse(roll.TimeLinePB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(730), 8));
  EXPECT_EQ(selected(), (std::vector<int32_t>{480, 720}));
  Mouse(roll.TimeLinePB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(600), 8));
  Mouse(roll.TimeLinePB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(600), 8));
  EXPECT_TRUE(selected().empty());
  Mouse(roll.TimeLinePB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(0), 8));
  Mouse(roll.TimeLinePB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(0), 8));
  SetBitinLong(Song.TrackEventHeads[1]->ScoreBits, kPianoRollSelectBit, true);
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
  EXPECT_FALSE(Song.SongModified);  // selecting is not an edit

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
  test::ChoosePianoRollDuration(roll, true, 8);  // quarter notes

  Song.TimeVars->CurrentTick = 0;
  Mouse(roll.ChordPB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(250), 5));
  Mouse(roll.ChordPB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(250), 5));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 240);  // snapped
  EXPECT_EQ(roll.LocMarkerSpdBut->x(), roll.TickToHorzPixel(240) - 7);
  // The same press again at once: playback starts.
  Mouse(roll.ChordPB, QEvent::MouseButtonPress, QPoint(roll.TickToHorzPixel(250), 5));
  EXPECT_EQ(played, 1);
  Mouse(roll.ChordPB, QEvent::MouseButtonRelease, QPoint(roll.TickToHorzPixel(250), 5));

  // Dragging the marker while stopped follows the pointer; while the clock
  // runs a press stops the song first.
  Song.Switches->ClockRunning = true;
  TPianoRollPane* marker = roll.LocMarkerSpdBut;
  // (The double press above used up the remembered press: this one is a first.)
  TPianoRoll::StopPlayback = [] {
    ++stopped;
    Song.Switches->ClockRunning = false;
  };
  Mouse(marker, QEvent::MouseButtonPress, QPoint(7, 8));
  EXPECT_EQ(stopped, 1);
  Mouse(marker, QEvent::MouseMove, QPoint(7 + roll.TickToHorzPixel(480) - roll.TickToHorzPixel(240), 8));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 480);
  Mouse(marker, QEvent::MouseButtonRelease, QPoint(7, 8));
  EXPECT_EQ(played, 1);
  TPianoRoll::StartPlayback = nullptr;
  TPianoRoll::StopPlayback = nullptr;
}

// Hovering a lane bar shows its value in the hint (pan as -64..63) only when
// it changed; the pointer's value and time show in the labels.
TEST_F(PianoRollWindow, LaneHintShowsTheHoveredValue) {
  Song.TrackVars->TrackType[1] = 1;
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

namespace vx {
namespace {

bool SameCursor(const QCursor& a, const QCursor& b) {
  if (a.shape() != b.shape()) return false;
  if (a.shape() != Qt::BitmapCursor) return true;
  return a.hotSpot() == b.hotSpot() && a.pixmap().toImage() == b.pixmap().toImage();
}

void Key(QWidget* w, int key, Qt::KeyboardModifiers mods) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &e);
}

// A roll on track 1 with one quarter note at tick 480, pitch 60.
class PianoRollTools : public PianoRollWindow {
 protected:
  void SetUp() override {
    PianoRollWindow::SetUp();
    roll_ = std::make_unique<TPianoRoll>(1);
    roll_->resize(900, 600);
    roll_->show();
    QApplication::processEvents();
    EvRec e{};
    e.EventType = 0x90;
    e.ByteB = 60;
    e.ByteC = 100;
    e.Dur = 240;
    e.TimeStamp = 480;
    roll_->InsertEvt(1, e);
    roll_->RedrawScreen();
    QApplication::processEvents();
  }
  void TearDown() override { roll_.reset(); }
  std::unique_ptr<TPianoRoll> roll_;
};

// The snap and insert-duration buttons open one menu of note glyphs: the
// insert duration never offers "none"; eighth triplets divide the beats in three.
TEST_F(PianoRollTools, DurationMenuShowsNoteGlyphsAndTheInsertDurationOffersNoNone) {
  TPianoRoll& roll = *roll_;
  roll.SnapSpdButton->click();
  EXPECT_TRUE(roll.DurPopMenu->isVisible());
  EXPECT_TRUE(roll.DurItems[0]->isVisible());
  for (int i = 0; i < kDurationCount; ++i) {
    const QPixmap glyph = NoteDurImage(i);
    ASSERT_FALSE(glyph.isNull()) << i;
    EXPECT_EQ(glyph.size(), QSize(30, 25));
    EXPECT_EQ(roll.DurItems[i]->icon().pixmap(30, 25).toImage(), glyph.toImage()) << i;
    // Every glyph is a drawing of its own.
    if (i > 0) EXPECT_NE(glyph.toImage(), NoteDurImage(i - 1).toImage()) << i;
  }
  roll.DurItems[12]->trigger();  // eighth triplet
  roll.DurPopMenu->hide();
  EXPECT_EQ(roll.Snapval, 40);
  EXPECT_FALSE(roll.F4StyleIsStraight);
  EXPECT_EQ(roll.SnapSpdButton->icon().pixmap(30, 25).toImage(), NoteDurImage(12).toImage());

  roll.InsertDurSpdButton->click();
  EXPECT_TRUE(roll.DurPopMenu->isVisible());
  EXPECT_FALSE(roll.DurItems[0]->isVisible());
  EXPECT_TRUE(roll.DurItems[roll.InsertDurIndex]->isChecked());
  roll.DurItems[5]->trigger();  // half note
  roll.DurPopMenu->hide();
  EXPECT_EQ(roll.InsertDurTicks(), 240);
  EXPECT_EQ(roll.SnapIndex, 12);  // the snap is kept
  EXPECT_EQ(roll.InsertDurSpdButton->icon().pixmap(30, 25).toImage(), NoteDurImage(5).toImage());
  test::ChoosePianoRollDuration(roll, true, 0);
  EXPECT_EQ(roll.Snapval, 0);
  EXPECT_TRUE(roll.F4StyleIsStraight);
}

// Each pane shows the cursor of what a press would do there, from the
// window's own drawings; pressing Shift or Ctrl updates it without a move.
TEST_F(PianoRollTools, CursorsComeFromTheDrawingsAndFollowTheModifierKeys) {
  for (int id = crPnoPencil; id <= crPnoRightArrow; ++id) {
    ASSERT_TRUE(PianoRollCursorLoaded(id)) << PianoRollCursorName(id);
    const QCursor& c = PianoRollCursor(id);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_TRUE(QRect(QPoint(0, 0), c.pixmap().size()).contains(c.hotSpot())) << PianoRollCursorName(id);
  }
  EXPECT_EQ(PianoRollCursor(crPnoPencil).hotSpot(), QPoint(2, 29));  // the pencil's tip
  TPianoRoll& roll = *roll_;
  QWidget* notes = roll.NotesPB;
  const int y = roll.PitchToVertPos(60) + 3;
  const int xs = roll.TickToHorzPixel(480), xe = roll.TickToHorzPixel(720);
  const struct {
    QPoint At;
    Qt::KeyboardModifiers Mods;
    QCursor Want;
  } hover[] = {
      {QPoint(xs + 1, y), Qt::NoModifier, QCursor(Qt::SizeHorCursor)},         // the start third
      {QPoint((xs + xe) / 2, y), Qt::NoModifier, QCursor(Qt::SizeVerCursor)},  // the pitch third
      {QPoint(xe - 1, y), Qt::NoModifier, PianoRollCursor(crPnoRightArrow)},   // the length third
      {QPoint(xe + 40, y), Qt::NoModifier, PianoRollCursor(crPnoCrosshair)},
      {QPoint(xe + 40, y), Qt::ShiftModifier, PianoRollCursor(crPnoCrosshairPlus)},
      {QPoint(xe + 40, y), Qt::ControlModifier, PianoRollCursor(crPnoCrosshairXor)},
      {QPoint(xe + 40, y), Qt::ShiftModifier | Qt::ControlModifier, PianoRollCursor(crPnoPencil)},
  };
  for (const auto& h : hover) {
    QMouseEvent move(QEvent::MouseMove, QPointF(h.At), notes->mapToGlobal(QPointF(h.At)), Qt::NoButton,
                     Qt::NoButton, h.Mods);
    QApplication::sendEvent(notes, &move);
    EXPECT_TRUE(SameCursor(notes->cursor(), h.Want)) << h.At.x() << " " << h.Mods;
  }
  // The pointer rests on an empty spot: pressing Shift changes the cursor.
  Mouse(notes, QEvent::MouseMove, QPoint(xe + 40, y));
  EXPECT_TRUE(SameCursor(notes->cursor(), PianoRollCursor(crPnoCrosshair)));
  Key(&roll, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_TRUE(SameCursor(notes->cursor(), PianoRollCursor(crPnoCrosshairPlus)));
  // The keyboard and rulers: plus with Shift, toggle with Ctrl alone; the lane: line or pencil.
  Mouse(roll.KeyBdPB, QEvent::MouseMove, QPoint(5, y));
  EXPECT_TRUE(SameCursor(roll.KeyBdPB->cursor(), PianoRollCursor(crPnoCrosshair)));
  QMouseEvent ctrlMove(QEvent::MouseMove, QPointF(5, y), roll.TimeLinePB->mapToGlobal(QPointF(5, y)), Qt::NoButton,
                       Qt::NoButton, Qt::ControlModifier);
  QApplication::sendEvent(roll.TimeLinePB, &ctrlMove);
  EXPECT_TRUE(SameCursor(roll.TimeLinePB->cursor(), PianoRollCursor(crPnoCrosshairXor)));
  QMouseEvent laneMove(QEvent::MouseMove, QPointF(xe + 40, 5), roll.CtrlPB->mapToGlobal(QPointF(xe + 40, 5)),
                       Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
  QApplication::sendEvent(roll.CtrlPB, &laneMove);
  EXPECT_TRUE(SameCursor(roll.CtrlPB->cursor(), PianoRollCursor(crPnoLine)));
  // Shift held, Ctrl pressed while a combo has the keys: the pencil.
  Key(roll.ChanCombo, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(SameCursor(roll.CtrlPB->cursor(), PianoRollCursor(crPnoPencil)));
}

// The three indicators mirror the pointer on the rulers and the keyboard
// it is not over, and go when it moves over a panel's background.
TEST_F(PianoRollTools, IndicatorsMirrorThePointerOnTheRulersAndTheKeyboard) {
  TPianoRoll& roll = *roll_;
  const int x = roll.TickToHorzPixel(600), y = roll.PitchToVertPos(60) + 1;
  auto shown = [&] {
    return std::tuple{roll.NotesIndicatorSpdBut->isVisible(), roll.CtrlIndicatorSpdBut->isVisible(),
                      roll.PianoIndicatorSpdBut->isVisible()};
  };
  Mouse(roll.NotesPB, QEvent::MouseMove, QPoint(x, y));
  EXPECT_EQ(shown(), std::tuple(true, true, true));
  EXPECT_EQ(roll.NotesIndicatorSpdBut->x(), x - 7);
  EXPECT_EQ(roll.CtrlIndicatorSpdBut->x(), x - 7);
  const int rowCentre = roll.PitchToVertPos(60) + roll.VertPixelsPerNote / 2;
  EXPECT_EQ(roll.PianoIndicatorSpdBut->y(), roll.KeyBdPB->y() + rowCentre - 8);
  EXPECT_FALSE(roll.PitchLabel->text().isEmpty());
  const struct {
    QWidget* Pane;
    std::tuple<bool, bool, bool> Want;
  } panes[] = {{roll.TimeLinePB, {false, true, false}},
               {roll.CtrlTimeLinePB, {true, false, false}},
               {roll.CtrlPB, {true, true, false}},
               {roll.KeyBdPB, {false, false, false}},
               {roll.ChordPB, {false, false, false}}};
  for (const auto& p : panes) {
    Mouse(p.Pane, QEvent::MouseMove, QPoint(x, 5));
    EXPECT_EQ(shown(), p.Want) << p.Pane->objectName().toStdString();
  }
  // Past the time panes' right edge the time indicators go.
  Mouse(roll.CtrlPB, QEvent::MouseMove, QPoint(roll.HorzTickPixelsPerScreen + 5, 5));
  EXPECT_EQ(shown(), std::tuple(false, false, false));
  // The top panel's background clears the readouts and the indicators.
  Mouse(roll.NotesPB, QEvent::MouseMove, QPoint(x, y));
  QWidget* top = roll.findChild<QWidget*>("TopPanel");
  ASSERT_NE(top, nullptr);
  Mouse(top, QEvent::MouseMove, QPoint(top->width() - 3, 3));
  EXPECT_EQ(shown(), std::tuple(false, false, false));
  EXPECT_TRUE(roll.PitchLabel->text().isEmpty());
  EXPECT_TRUE(roll.TimeLabel->text().isEmpty());
  // Moving onto an indicator hides it.
  Mouse(roll.NotesPB, QEvent::MouseMove, QPoint(x, y));
  Mouse(roll.NotesIndicatorSpdBut, QEvent::MouseMove, QPoint(3, 3));
  EXPECT_EQ(shown(), std::tuple(false, true, true));
}

// Dragging selected bars shows where they go: no hold lines, the selected
// bar moved with its middle line red, the other bar in place in black.
TEST_F(PianoRollTools, LaneDragPreviewShowsTheMovedBarsWithoutHoldLines) {
  CreateUndoHistory();
  TPianoRoll& roll = *roll_;
  roll.DispTypeCombo->setCurrentIndex(1);
  emit roll.DispTypeCombo->activated(1);  // controller 7
  EvRec c{};
  c.EventType = 0xB0;
  c.ByteB = 7;
  for (auto [t, v] : {std::pair{240, 64}, {840, 32}}) {
    c.TimeStamp = t;
    c.ByteC = static_cast<uint8_t>(v);
    roll.InsertEvt(1, c);
  }
  roll.RedrawScreen();
  QApplication::processEvents();
  QWidget* lane = roll.CtrlPB;
  auto image = [&] {
    QImage img(lane->size(), QImage::Format_RGB32);
    lane->render(&img);
    return img;
  };
  auto count = [](const QImage& img, QColor colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == colour.rgb();
    return n;
  };
  // The top of a bar's middle column (its first pixel of the colour).
  auto barTop = [](const QImage& img, int x, QColor colour) {
    for (int y = 0; y < img.height(); ++y)
      if (img.pixel(x, y) == colour.rgb()) return y;
    return -1;
  };
  EXPECT_GT(count(image(), Qt::blue), 0);  // hold lines
  const int x0 = roll.TickToHorzPixel(240), x1 = roll.TickToHorzPixel(840);
  const int y64 = roll.CtrlValToVert(64), y32 = roll.CtrlValToVert(32);
  // Press the upper half of the first bar (selects it), drag its value up to 100.
  Mouse(lane, QEvent::MouseButtonPress, QPoint(x0, y64 + 2));
  const int y100 = roll.CtrlValToVert(100);
  Mouse(lane, QEvent::MouseMove, QPoint(x0, y100));
  const QImage preview = image();
  EXPECT_EQ(count(preview, Qt::blue), 0);
  EXPECT_LE(std::abs(barTop(preview, x0, Qt::red) - y100), 1);
  EXPECT_EQ(barTop(preview, x1, Qt::black), y32);
  Mouse(lane, QEvent::MouseButtonRelease, QPoint(x0, y100));
  EXPECT_GT(count(image(), Qt::blue), 0);  // the plain lane again
  const int32_t dragged = Song.TrackEventHeads[1]->ByteC;
  EXPECT_NEAR(dragged, 100, 1);

  // Program changes: while dragged, the selected one's label names the patch
  // of its new value, the other one's shows its plain number.
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
    if (e->EventType == 0xB0) e->EventType = 0xC0, e->ByteB = e->ByteC;
  roll.DispTypeCombo->setCurrentIndex(2);
  emit roll.DispTypeCombo->activated(2);
  QApplication::processEvents();
  const int yp = roll.CtrlValToVert(dragged);
  Mouse(lane, QEvent::MouseButtonPress, QPoint(x0, yp + 2));
  const int y50 = roll.CtrlValToVert(50);
  Mouse(lane, QEvent::MouseMove, QPoint(x0, y50));
  double fraction;
  const int32_t shownValue = roll.CtrlPBVertToVal(y50, fraction);
  ASSERT_NE(shownValue, dragged);
  const QImage labels = image();
  // The label's width along its second row, from 2 pixels right of the bar.
  auto labelWidth = [&](int x, int y) {
    const int top = y <= 0 ? 1 : std::min(y, roll.CtrlBot - 14);
    int w = 0;
    while (x + 2 + w < labels.width() && labels.pixel(x + 2 + w, top + 1) == QColor(Qt::blue).rgb()) ++w;
    return w;
  };
  std::string patch;
  GetPatchDisplayName(1, shownValue, Song.TrackVars->BankMSB[1], patch, Song.TrackVars->BankLSB[1]);
  std::string before;
  GetPatchDisplayName(1, dragged, Song.TrackVars->BankMSB[1], before, Song.TrackVars->BankLSB[1]);
  const QFontMetrics fm(lane->font());
  // The old value's name has another width, so the label shows which one is drawn.
  ASSERT_NE(fm.horizontalAdvance(QString::fromStdString(" " + patch + " ")),
            fm.horizontalAdvance(QString::fromStdString(" " + before + " ")));
  EXPECT_NEAR(labelWidth(x0, roll.CtrlValToVert(shownValue)), fm.horizontalAdvance(QString::fromStdString(" " + patch + " ")), 1);
  EXPECT_NEAR(labelWidth(x1, y32), fm.horizontalAdvance(" 32 "), 1);
  Mouse(lane, QEvent::MouseButtonRelease, QPoint(x0, y50));
  DestroyUndoHistory();
}

// The right button moves the song position to the snapped tick under the
// pointer before the menu opens; not while the song plays.
TEST_F(PianoRollTools, RightButtonMovesTheSongPositionWhileStopped) {
  TPianoRoll& roll = *roll_;
  test::ChoosePianoRollDuration(roll, true, 8);  // quarter notes
  auto right = [&](QWidget* pane, int tick) {
    const QPoint at(roll.TickToHorzPixel(tick), 3);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), pane->mapToGlobal(QPointF(at)), Qt::RightButton,
                  Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(pane, &e);
    roll.ContextPopMenu->hide();
  };
  right(roll.NotesPB, 1190);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 1200);
  right(roll.CtrlPB, 1310);  // the lane does not snap
  EXPECT_NEAR(Song.TimeVars->CurrentTick.load(), 1310, roll.TicksPerPixel);
  Song.Switches->ClockRunning = true;
  right(roll.TimeLinePB, 480);
  Song.Switches->ClockRunning = false;
  EXPECT_NEAR(Song.TimeVars->CurrentTick.load(), 1310, roll.TicksPerPixel);
}

// A window opened while the song stands at bar 21 shows that bar at its left edge.
TEST_F(PianoRollWindow, ShownItFollowsThePlayPosition) {
  Song.TimeVars->CurrentTick = 9600 + 130;  // bar 21 in 4/4 at 120 PPQ
  TPianoRoll roll(1);
  roll.resize(900, 600);
  roll.show();
  QApplication::processEvents();
  EXPECT_EQ(roll.LeftSideTick, 9600);
  EXPECT_EQ(roll.HorzScroll->value(), 9600);
  EXPECT_TRUE(roll.LocMarkerSpdBut->isVisible());
  EXPECT_EQ(roll.LocMarkerSpdBut->x(), roll.TickToHorzPixel(9730) - 7);
  Song.TimeVars->CurrentTick = 0;
}

// The track combo names each slot; the track chosen becomes the song's current one.
TEST_F(PianoRollTools, TrackComboNamesTheTracksAndMakesTheChosenOneCurrent) {
  TrackNames[2] = "Bass";
  TPianoRoll roll(1);
  EXPECT_EQ(roll.TrackCombo->count(), kSongTrackCount);
  EXPECT_EQ(roll.TrackCombo->itemText(0), "1 - Untitled");
  EXPECT_EQ(roll.TrackCombo->itemText(1), "Bass");
  Song.TrackVars->CurrentTrack = 1;
  roll.TrackCombo->setCurrentIndex(1);
  EXPECT_EQ(roll.TrackNumber, 2);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  EXPECT_EQ(roll.windowTitle(), "Piano Roll");  // the combo names the track
  TrackNames[2].clear();
}

// With a language module the window's texts come from it; hints always come
// from the catalogue.
TEST_F(PianoRollWindow, ALanguageModuleTranslatesTheWindowAndHintsComeFromTheCatalogue) {
  auto module = TLanguageModule::FromText(
      "2931\tKlavierrolle\n2858\tSpur\n2914\tRegler\n2952\tBank MSB\n735\tAlle\n2900\tAuswahl l\xc3\xb6schen\n");
  LanguageDLL = module.get();
  TPianoRoll roll(1);
  LanguageDLL = nullptr;
  EXPECT_EQ(roll.windowTitle(), "Klavierrolle");
  EXPECT_EQ(roll.TrackLabel->text(), "Spur");
  EXPECT_EQ(roll.SnapLabel->text(), "Snap");  // not in the module: the catalogue's
  EXPECT_EQ(roll.DispTypeCombo->itemText(1), "Regler");
  EXPECT_EQ(roll.DispTypeCombo->itemText(3), "ChnAftertouch");
  EXPECT_EQ(roll.CtrlTypeCombo->itemText(0), "Bank MSB");
  EXPECT_EQ(roll.CtrlTypeCombo->itemText(60), "60 Undefined");
  EXPECT_EQ(roll.ChanCombo->itemText(0), "Alle");
  EXPECT_EQ(roll.ContextPopMenu->findChild<QAction*>("DeleteMItem")->text(), QString::fromUtf8("Auswahl löschen"));
  TPianoRoll plain(1);
  EXPECT_EQ(plain.DispTypeCombo->itemText(3), "ChnAfter");
  EXPECT_EQ(plain.windowTitle(), "Piano Roll");
  EXPECT_EQ(plain.TrackCombo->toolTip().toStdString(), PSHint(4739));
  EXPECT_TRUE(plain.TrackCombo->toolTip().contains("Select a Track to display."));
  EXPECT_EQ(plain.HorzZoomPlusBut->toolTip(), "Horizontal Zoom In");
}

}  // namespace
}  // namespace vx
