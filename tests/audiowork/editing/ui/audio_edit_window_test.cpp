// The audio edit window drawn offscreen and driven with the mouse and keys:
// mono and stereo lanes with their region backgrounds, the level scale, bar,
// chord and marker labels, click-track lines, the highlight of one channel,
// the region table's bound, and the highlight, extension, Alt-click, plain
// click and Escape gestures on the song's From/Thru range and position.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QMouseEvent>
#include <QToolButton>

#include "audiowork/editing/ui/audio_edit_hooks.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "song/meter_map.h"
#include "platform/mmtime.h"
#include "song/chord_codes.h"
#include "settings/main_options.h"
#include "song/marker_list.h"
#include "song/song_chords.h"
#include "tests/audiowork/editing/region_fixture.h"

namespace vx::test {
namespace {

constexpr uint32_t kBack = 0x00C0FFC0;  // a background the test can find: RGB(192, 255, 192)
constexpr uint32_t kWave = 0x00800000;  // RGB(0, 0, 128)

class AudioEditWindowTest : public RegionFixture {
 protected:
  void SetUp() override {
    RegionFixture::SetUp();
    ASSERT_TRUE(InitMeterMap());
    Song.TimeVars->EndTick = 240 * 20;
    Song.TimeVars->CurrentTick = 0;
    FromValue = ThruValue = 0;
    AudioEditZoomLevel = 0;
    AudioEditHeightLevel = 0;
    ShowClickTrackLines = true;
    ClearSongChordArrays();
    MarkerList.Count = 0;
    AudioEditHooks = TAudioEditHooks{};
    AudioEditHooks.BackColour = [](int) { return kBack; };
    AudioEditHooks.WaveColour = [](int) { return kWave; };
    Song.TrackVars->CurrentTrack = 1;
  }
  void TearDown() override {
    win.reset();
    AudioEditHooks = TAudioEditHooks{};
    RegionFixture::TearDown();
  }
  void Open(int track) {
    win = std::make_unique<TAudioEditWindow>(track);
    win->resize(625, 400 + win->HScrollBar->sizeHint().height());
    win->show();
    QApplication::processEvents();
    ASSERT_EQ(win->ClientWidth, 625);
    ASSERT_EQ(win->ClientHeight, 400);
  }
  static QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }
  void Mouse(QEvent::Type type, int x, Qt::KeyboardModifiers mods = Qt::NoModifier,
             Qt::MouseButton button = Qt::LeftButton) {
    const QPointF pos(x, 200);
    QMouseEvent e(type, pos, win->mapToGlobal(pos), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, mods);
    QApplication::sendEvent(win.get(), &e);
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(win.get(), &e);
  }
  std::unique_ptr<TAudioEditWindow> win;
};

TEST_F(AudioEditWindowTest, MonoLaneShowsRegionBackgroundWaveformAndCentreLine) {
  Region(1, 60, Tone("m", 1.0, 220));  // ticks 60 .. 300
  FromValue = ThruValue = 5000;  // the range lies off screen
  Open(1);
  const QImage img = win->RenderImage();
  EXPECT_EQ(win->MiddleY, (400 - 27 - 20) / 2 + 47);
  const int x0 = win->XOfTick(60), x1 = win->XOfTick(300);
  // Left of the region: the blue centre line on white.
  EXPECT_EQ(At(img, x0 - 20, win->MiddleY), QColor(0, 0, 255));
  EXPECT_EQ(At(img, x0 - 20, win->MiddleY - 30), QColor(Qt::white));
  // Inside: the background, and the waveform somewhere in the column.
  EXPECT_EQ(At(img, x0 + 5, win->MiddleY - win->RectHeight + 2), QColor(192, 255, 192));
  // The time marker at the song position (tick 0) is red.
  EXPECT_EQ(At(img, win->MarkerX(), 300), QColor(255, 0, 0));
  int wave = 0;
  for (int y = 47; y < 400; ++y) wave += At(img, x0 + 40, y) == QColor(0, 0, 128);
  EXPECT_GT(wave, 10);
  EXPECT_EQ(At(img, x1 + 3, 27 + 30), QColor(Qt::white));
  ASSERT_EQ(win->AudioRectCount, 1);
  EXPECT_EQ(win->AudioRectArray[0].TrNum, 1);
  EXPECT_FALSE(win->EditCombo->isVisible() && !win->EditCombo->isHidden());
}

TEST_F(AudioEditWindowTest, StereoLanesAndOneChannelsHighlight) {
  Region(2, 0, Tone("l", 2.0, 220));
  Region(50, 0, Tone("r", 2.0, 330));
  Song.TrackVars->TrackType[2] = Song.TrackVars->TrackType[50] = 3;
  Song.TrackVars->CurrentTrack = 2;
  Open(2);
  QImage img = win->RenderImage();
  const int H = 400 - 47;
  EXPECT_EQ(win->MiddleYL, H / 4 + 47);
  EXPECT_EQ(win->MiddleYR, 400 - H / 4);
  EXPECT_EQ(win->RectHeight, 84);
  EXPECT_EQ(At(img, 200, win->MiddleY), QColor(Qt::black));  // the dividing line
  ASSERT_EQ(win->AudioRectCount, 2);
  EXPECT_GE(win->AudioRectArray[1].Rect.top(), win->MiddleY);
  EXPECT_EQ(win->AudioRectArray[1].TrNum, 50);
  EXPECT_FALSE(win->EditCombo->isHidden());

  // From/Thru over part of the screen, left channel only: only the upper half inverts.
  FromValue = 100;
  ThruValue = 199;
  win->EditCombo->setCurrentIndex(1);
  img = win->RenderImage();
  const int x = win->XOfTick(150);
  EXPECT_EQ(At(img, x, 27 + 25), QColor(255 - 192, 0, 255 - 192));  // inverted background
  EXPECT_EQ(At(img, x, 390), QColor(192, 255, 192));
  win->EditCombo->setCurrentIndex(2);
  img = win->RenderImage();
  EXPECT_EQ(At(img, x, 27 + 25), QColor(192, 255, 192));
  EXPECT_EQ(At(img, x, 390), QColor(255 - 192, 0, 255 - 192));
  EXPECT_EQ(win->FNChannelSelected(), 2);
}

TEST_F(AudioEditWindowTest, LevelScaleLabelsByHeightLevel) {
  struct TCase {
    bool stereo;
    int level;
    std::vector<QString> labels;
  };
  const TCase cases[] = {
      {false, 0, {"-inf", "0", "0", "-6", "-6", "-3", "-3", "-12", "-12"}},
      {false, 4, {"-inf", "0", "0", "-6", "-6"}},
      {true, -1, {"-inf", "-6", "-6", "-3", "-3", "-12", "-12"}},  // "0" lies beyond the half
      {true, 2, {"-inf", "0", "0", "-6", "-6"}},
      {true, 3, {"-inf", "0", "0"}},
  };
  Song.TrackVars->TrackType[3] = 3;
  for (const TCase& c : cases) {
    AudioEditHeightLevel = static_cast<int8_t>(c.level);
    Open(c.stereo ? 3 : 1);
    std::vector<QString> got;
    for (const auto& [y, label] : win->LevelScaleMarks())
      if (!c.stereo || y < (400 - 47) / 2 + 20) got.push_back(label);  // the left channel's half
    EXPECT_EQ(got, c.labels) << c.stereo << " " << c.level;
  }
}

TEST_F(AudioEditWindowTest, RulerShowsBarsChordsMarkersAndClickLines) {
  // A chord on beat 4 (tick 480, bar 2), a marker in bar 3, part marker 1 on bar 2.
  SongChords[4] = EncodeChord(1, 3, 0);
  UpdateLastChordSlot();
  PartMarkers[1] = 1;
  MarkerList.Count = 1;
  MarkerList.Markers[0] = TMarkerRec{960, "Verse"};
  AudioEditHooks.ClickTrackLines = [](int32_t, int32_t) {
    return std::vector<TAudioEditClickLine>{{600, 1, "2,2"}, {720, 0, "2,3"}};
  };
  AudioEditZoomLevel = 2;
  MainOptions.SetBool(MainOpt::ShowMarkerNames, true);
  Open(1);
  const QImage img = win->RenderImage();
  const int bar2 = win->XOfTick(480);
  EXPECT_EQ(At(img, bar2, 27 + 3), QColor(128, 128, 128));   // a bar line reaches the top
  EXPECT_EQ(At(img, win->XOfTick(600), 27 + 3), QColor(Qt::white));  // a beat line does not
  EXPECT_EQ(At(img, win->XOfTick(600), 27 + 12), QColor(128, 128, 128));
  // Text is smoothed: count the clearly blue pixels.
  auto count = [&](QRect r, QColor) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = At(img, x, y);
        n += c.blue() > 150 && c.red() < 110 && c.green() < 110;
      }
    return n;
  };
  // "2a" in blue (part 1), the chord in blue below the ruler line, the marker name.
  EXPECT_GT(count(QRect(bar2 + 1, 27, 30, 12), QColor(0, 0, 255)), 5);
  EXPECT_GT(count(QRect(bar2 + 1, 27 + 22, 40, 14), QColor(0, 0, 255)), 5);
  EXPECT_GT(count(QRect(win->XOfTick(960) + 1, 27, 40, 10), QColor(0, 0, 255)), 3);
  // The Marker Options can turn the marker names off.
  MainOptions.SetBool(MainOpt::ShowMarkerNames, false);
  const QImage noNames = win->RenderImage();
  int blue = 0;
  for (int y = 27; y < 37; ++y)
    for (int x = win->XOfTick(960) + 1; x <= win->XOfTick(960) + 40; ++x) {
      const QColor c = At(noNames, x, y);
      blue += c.blue() > 150 && c.red() < 110 && c.green() < 110;
    }
  EXPECT_EQ(blue, 0);
  MainOptions.SetBool(MainOpt::ShowMarkerNames, true);
  // Click lines: lime for a definite bar, blue for a beat.
  EXPECT_EQ(At(img, win->XOfTick(600), 200), QColor(0, 255, 0));
  EXPECT_EQ(At(img, win->XOfTick(720), 200), QColor(0, 0, 255));
  // The ruler's black base line.
  EXPECT_EQ(At(img, 300, 27 + 20), QColor(Qt::black));
}

TEST_F(AudioEditWindowTest, RegionTableNeverWritesPastItsEnd) {
  const std::string path = Ramp("tiny", 100);
  TWaveEvent* w = NewWaveEvent();
  GetWaveFileInfo(path, *w, false);
  EvPntr first = InsertEvent(1, kAudioEventType, 0, 0, 0, 0, false);
  ASSERT_TRUE(SetEventPayload(first, w));
  for (int i = 1; i < 6000; ++i) InsertEventCopy(first, 1, Song.TrackEventTails[1], false)->TimeStamp = i;
  Song.TrackVars->TrackType[1] = 2;
  AudioEditZoomLevel = 32;
  Open(1);
  win->RenderImage();
  EXPECT_EQ(win->AudioRectCount, 6000);
  ASSERT_NE(win->AudioRectArray[kAudioRectArraySize - 1].Ptr, nullptr);
  EXPECT_GE(win->AudioRectArray[kAudioRectArraySize - 1].Ptr->TimeStamp, kAudioRectArraySize - 1);
  EXPECT_LT(win->AudioRectArray[kAudioRectArraySize - 1].Ptr->TimeStamp, 5100);
  // Only the first copy owns the record.
  for (EvPntr e = first->next; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next) ReleaseEventPayload(e);
}

TEST_F(AudioEditWindowTest, NonAudioTrackShowsRulerAndHighlightOnly) {
  FromValue = 10;
  ThruValue = 100;
  Open(5);
  Song.TrackVars->CurrentTrack = 5;
  const QImage img = win->RenderImage();
  EXPECT_EQ(win->AudioRectCount, 0);
  EXPECT_FALSE(win->FromRect.isEmpty());
  EXPECT_EQ(At(img, win->XOfTick(50), 200), QColor(Qt::black));  // white inverted
}

TEST_F(AudioEditWindowTest, MouseGesturesSetTheRangeAndPosition) {
  Region(1, 0, Tone("m", 4.0, 220));
  Open(1);
  // Drag from 100 to 300: From at the press, Thru one tick before the release pixel's tick.
  Mouse(QEvent::MouseButtonPress, 100);
  EXPECT_EQ(Song.TimeVars->CurrentTick, win->TickOfX(100));
  Mouse(QEvent::MouseMove, 200);
  Mouse(QEvent::MouseMove, 300);
  Mouse(QEvent::MouseButtonRelease, 300);
  EXPECT_EQ(FromValue, win->TickOfX(100));
  EXPECT_NEAR(ThruValue, win->TickOfX(300), 2);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1);
  const int32_t from = FromValue, thru = ThruValue;

  // Shift-click beyond Thru moves Thru; inside nearer From moves From; on From nothing.
  Mouse(QEvent::MouseButtonPress, 400, Qt::ShiftModifier);
  Mouse(QEvent::MouseButtonRelease, 400, Qt::ShiftModifier);
  EXPECT_EQ(FromValue, from);
  EXPECT_EQ(ThruValue, win->TickOfX(400));
  Mouse(QEvent::MouseButtonPress, 120, Qt::ShiftModifier);
  Mouse(QEvent::MouseButtonRelease, 120, Qt::ShiftModifier);
  EXPECT_EQ(FromValue, win->TickOfX(120));

  // Alt-click moves only the position.
  const int32_t f = FromValue, t = ThruValue;
  Mouse(QEvent::MouseButtonPress, 500, Qt::AltModifier);
  Mouse(QEvent::MouseMove, 550, Qt::AltModifier);
  Mouse(QEvent::MouseButtonRelease, 550, Qt::AltModifier);
  EXPECT_EQ(Song.TimeVars->CurrentTick, win->TickOfX(500));
  EXPECT_EQ(FromValue, f);
  EXPECT_EQ(ThruValue, t);

  // A press less than 200 ms after the recorded activation does nothing.
  win->ActivationTime = int64_t(timeGetTime()) + 60000;
  Mouse(QEvent::MouseButtonPress, 300);
  Mouse(QEvent::MouseButtonRelease, 300);
  EXPECT_EQ(Song.TimeVars->CurrentTick, win->TickOfX(500));
  EXPECT_EQ(FromValue, f);
  win->ActivationTime = 0;

  // A press in the level strip sets no position.
  Mouse(QEvent::MouseButtonPress, 10, Qt::AltModifier);
  Mouse(QEvent::MouseButtonRelease, 10, Qt::AltModifier);
  EXPECT_EQ(Song.TimeVars->CurrentTick, win->TickOfX(500));

  // A plain click leaves an empty range at the click; Escape kills a range.
  Mouse(QEvent::MouseButtonPress, 250);
  Mouse(QEvent::MouseButtonRelease, 250);
  EXPECT_EQ(FromValue, win->TickOfX(250));
  EXPECT_EQ(ThruValue, FromValue);
  FromValue = 10;
  ThruValue = 500;
  Key(Qt::Key_Escape);
  EXPECT_EQ(ThruValue, 10);
  (void)thru;
}

TEST_F(AudioEditWindowTest, SnapMakesTheHighlightCoverWholeBeats) {
  Region(1, 0, Tone("m", 4.0, 220));
  Open(1);
  win->SnapButton->click();
  ASSERT_TRUE(win->SnapTo);
  Mouse(QEvent::MouseButtonPress, win->XOfTick(130));
  Mouse(QEvent::MouseMove, win->XOfTick(300));
  Mouse(QEvent::MouseMove, win->XOfTick(350));
  Mouse(QEvent::MouseButtonRelease, win->XOfTick(350));
  EXPECT_EQ(FromValue, 120);
  EXPECT_EQ(ThruValue, 359);
}

TEST_F(AudioEditWindowTest, KeysMoveByBeatsAndZoom) {
  Open(1);
  Song.TimeVars->CurrentTick = 0;
  win->Now = 0;
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);
  EXPECT_EQ(Song.TimeVars->CurrentTick, 240);
  Key(Qt::Key_Left);
  EXPECT_EQ(Song.TimeVars->CurrentTick, 120);
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(Song.TimeVars->CurrentTick, 0);
  Key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(win->ZoomOutLevel, -1);
  Key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  Key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(win->ZoomOutLevel, 1);
  // The main keyboard's Ctrl+minus is the main window's half-speed key.
  Key(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(win->ZoomOutLevel, 1);
  // Wheel over the level strip changes the height; over the waveform the zoom.
  QWheelEvent up(QPointF(10, 200), win->mapToGlobal(QPointF(10, 200)), {}, QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(win.get(), &up);
  EXPECT_EQ(win->ZoomHeightLevel, -1);
  QWheelEvent up2(QPointF(300, 200), win->mapToGlobal(QPointF(300, 200)), {}, QPoint(0, 120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(win.get(), &up2);
  EXPECT_EQ(win->ZoomOutLevel, 0);
}

// The last zoom and height levels and the click-line switch are options of
// the configuration file: the buttons store them there, and the next window
// (also after a restart) opens with them.
TEST_F(AudioEditWindowTest, LevelsAndClickLineSwitchLiveInTheOptions) {
  Open(1);
  win->ZoomOutButton->click();
  win->ZoomOutButton->click();
  win->ZoomInHeightButton->click();
  EXPECT_EQ(MainOptions.GetShortInt(MainOpt::AudioEditZoomLevel), 2);
  EXPECT_EQ(MainOptions.GetShortInt(MainOpt::AudioEditHeightLevel), -1);
  win->ShowClickTrackLinesItem->setChecked(true);  // as the menu shows it
  win->ShowClickTrackLinesItem->trigger();
  EXPECT_FALSE(MainOptions.GetBool(MainOpt::ShowClickTrackLines));
  win.reset();
  MainOptions.SetShortInt(MainOpt::AudioEditZoomLevel, -7);
  MainOptions.SetShortInt(MainOpt::AudioEditHeightLevel, 5);
  Open(1);
  EXPECT_EQ(win->ZoomOutLevel, -7);
  EXPECT_EQ(win->ZoomHeightLevel, 5);
  // Out-of-range stored levels are held to the window's limits.
  win.reset();
  MainOptions.SetShortInt(MainOpt::AudioEditZoomLevel, 100);
  MainOptions.SetShortInt(MainOpt::AudioEditHeightLevel, -100);
  Open(1);
  EXPECT_EQ(win->ZoomOutLevel, 32);
  EXPECT_EQ(win->ZoomHeightLevel, -4);
  // The defaults of a fresh configuration.
  TMainOptionsRec fresh;
  SetMainOptionsDefaults(fresh);
  EXPECT_EQ(fresh.GetShortInt(MainOpt::AudioEditZoomLevel), 4);
  EXPECT_EQ(fresh.GetShortInt(MainOpt::AudioEditHeightLevel), 1);
  EXPECT_TRUE(fresh.GetBool(MainOpt::ShowClickTrackLines));
}

TEST_F(AudioEditWindowTest, SelectWholeEndsAtTheLastRegionsEnd) {
  Region(2, 0, Tone("l", 1.0, 220));
  Region(50, 240, Tone("r", 1.0, 330));
  Song.TrackVars->TrackType[2] = Song.TrackVars->TrackType[50] = 3;
  Open(2);
  win->SelectWholeButton->click();
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, 480);  // the right channel ends later
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 2);
  Open(7);  // a MIDI track
  win->SelectWholeButton->click();
  EXPECT_EQ(ThruValue, 0);
}

TEST_F(AudioEditWindowTest, ChannelChoiceHoldsOnlyWhileACommandRuns) {
  Region(2, 0, Tone("l", 1.0, 220));
  Region(50, 0, Tone("r", 1.0, 330));
  Song.TrackVars->TrackType[2] = Song.TrackVars->TrackType[50] = 3;
  static int seen;
  seen = -1;
  AudioEditHooks.RunMainCommand = [](const char*) { seen = StereoEditChannel[2]; };
  AudioEditHooks.DeleteFromThru = [] { seen = 10 + StereoEditChannel[2]; };
  Open(2);
  win->EditCombo->setCurrentIndex(2);
  win->MenuCut->trigger();
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(StereoEditChannel[2], 0);
  win->EditCombo->setCurrentIndex(1);
  Key(Qt::Key_Delete);
  EXPECT_EQ(seen, 11);
  EXPECT_EQ(StereoEditChannel[2], 0);
}

// A highlight dragged past the window's right edge scrolls the view a
// screen at each step and the range follows to the screen's end; back
// inside, the scrolling ends; past the left edge it scrolls back and From
// follows the view's start. The release ends it too.
TEST_F(AudioEditWindowTest, HighlightPastTheEdgesScrollsTheViewAndTheRangeFollows) {
  Song.TimeVars->EndTick = 240 * 200;
  Region(1, 0, Tone("m", 40.0, 220));
  Open(1);
  ASSERT_EQ(win->ScreenFrom, 0);
  const int32_t press = win->TickOfX(300);
  Mouse(QEvent::MouseButtonPress, 300);
  Mouse(QEvent::MouseMove, 400);
  EXPECT_EQ(win->DirectionBeyondClient, 0);
  EXPECT_FALSE(win->AutoScrollTimer->isActive());
  Mouse(QEvent::MouseMove, win->ClientWidth + 30);
  EXPECT_EQ(win->DirectionBeyondClient, 1);
  EXPECT_TRUE(win->AutoScrollTimer->isActive());
  const int32_t firstThru = win->ScreenThru;
  win->HighlightAutoScrollStep();
  EXPECT_GT(win->ScreenFrom, 0);
  EXPECT_GT(win->ScreenThru, firstThru);
  EXPECT_EQ(FromValue, press);
  EXPECT_EQ(ThruValue, win->ScreenThru);
  EXPECT_EQ(win->HighlightStartXLoc, -TAudioEditWindow::kAnchorOffScreen);  // the anchor lies left of the view
  EXPECT_EQ(win->HScrollBar->value(), std::min(32766, win->HPos));
  win->HighlightAutoScrollStep();
  const int32_t farThru = ThruValue;
  EXPECT_EQ(farThru, win->ScreenThru);
  // Moves outside the area keep it going; back inside, the range ends at the
  // pointer and the next step stops the timer.
  Mouse(QEvent::MouseMove, win->ClientWidth + 60);
  EXPECT_EQ(ThruValue, farThru);
  Mouse(QEvent::MouseMove, 400);
  EXPECT_EQ(win->DirectionBeyondClient, 0);
  EXPECT_EQ(FromValue, press);
  EXPECT_NEAR(ThruValue, win->TickOfX(400), 2);
  win->HighlightAutoScrollStep();
  EXPECT_FALSE(win->AutoScrollTimer->isActive());

  // Past the left edge: the view scrolls back and From follows its start,
  // never before the song's start.
  Mouse(QEvent::MouseMove, 5);
  EXPECT_EQ(win->DirectionBeyondClient, -1);
  const int32_t before = win->ScreenFrom;
  win->HighlightAutoScrollStep();
  EXPECT_LT(win->ScreenFrom, before);
  EXPECT_EQ(FromValue, std::min(press, win->ScreenFrom));
  for (int i = 0; i < 10; ++i) win->HighlightAutoScrollStep();
  EXPECT_EQ(win->ScreenFrom, 0);
  EXPECT_EQ(FromValue, 0);
  EXPECT_GE(ThruValue, press);
  Mouse(QEvent::MouseButtonRelease, 5);
  EXPECT_EQ(win->DirectionBeyondClient, 0);
  EXPECT_FALSE(win->AutoScrollTimer->isActive());
}

// A Ctrl-drag of the range: dragged past the right edge the view follows
// half a screen (never past the dragged range's start), and the press point
// moves with the view; dragged left at the song's start the range stops at
// tick 0; with Alt held the view stays. The pointer is kept inside the
// waveform area and the selected channel's half.
TEST_F(AudioEditWindowTest, CtrlDragScrollsTheViewAndKeepsThePointerInside) {
  Song.TimeVars->EndTick = 240 * 200;
  Region(2, 0, Tone("l", 40.0, 220));
  Region(50, 0, Tone("r", 40.0, 330));
  Song.TrackVars->TrackType[2] = Song.TrackVars->TrackType[50] = 3;
  Song.TrackVars->CurrentTrack = 2;
  AudioEditHooks.DropRange = [](int32_t, uint8_t, int32_t, bool, bool) { return false; };
  AudioEditHooks.ChooseDrop = [](bool, int32_t&, uint8_t&, bool&, bool&) { return false; };
  Open(2);
  win->RenderImage();
  FromValue = win->TickOfX(300);
  ThruValue = win->TickOfX(400);
  const int32_t len = ThruValue - FromValue;

  // The pointer table: left of the window at the song's start, below the
  // client area, above the ruler's bottom, and the other channel's half.
  struct TCase {
    QPoint in, out;
    bool leftSelected, rightSelected;
  };
  const int mid = win->MiddleY, h = win->ClientHeight;
  const TCase cases[] = {
      {{-20, 200}, {kAudioEditPanel2Width, 200}, true, true},
      {{300, h + 40}, {300, h}, true, true},
      {{300, 5}, {300, 27}, true, true},
      {{300, mid + 50}, {300, mid}, true, false},  // only the left channel: the upper half
      {{300, mid - 50}, {300, mid}, false, true},  // only the right channel: the lower half
      {{300, mid + 50}, {300, mid + 50}, true, true},
  };
  for (const TCase& c : cases) {
    Song.TrackVars->CurrentTrack = c.leftSelected && c.rightSelected ? 2 : 0;
    Song.TrackVars->Selected[2] = c.leftSelected || c.rightSelected;
    StereoEditChannel[2] = 0;
    // Slot selection follows the channel box through IsTrackSelected.
    if (c.leftSelected != c.rightSelected) StereoEditChannel[2] = c.leftSelected ? 1 : 2;
    EXPECT_EQ(win->ClampDragPointer(c.in), c.out) << c.in.x() << "," << c.in.y();
  }
  StereoEditChannel[2] = 0;
  Song.TrackVars->Selected[2] = false;
  Song.TrackVars->CurrentTrack = 2;

  Mouse(QEvent::MouseButtonPress, 350, Qt::ControlModifier);
  ASSERT_TRUE(win->StartedDragging);
  win->DragMove(400, Qt::NoModifier);
  EXPECT_EQ(win->ScreenFrom, 0);
  EXPECT_FALSE(win->JustScrolledDuringDragging);
  const int32_t origin = win->DragXOrigin;
  win->DragMove(win->ClientWidth + 10, Qt::NoModifier);
  EXPECT_TRUE(win->JustScrolledDuringDragging);
  EXPECT_GT(win->ScreenFrom, 0);
  EXPECT_LE(win->ScreenFrom, win->DraggingRectFrom);
  EXPECT_LT(win->DragXOrigin, origin);  // the press point moved left with the view
  EXPECT_EQ(win->DraggingRectThru - win->DraggingRectFrom, len);
  EXPECT_EQ(win->HPos, win->HPosOfTime(win->ScreenFrom));
  // With Alt held the view stays where it is.
  const int32_t screen = win->ScreenFrom;
  win->DragMove(win->ClientWidth + 40, Qt::AltModifier);
  EXPECT_EQ(win->ScreenFrom, screen);
  // Back left past the view's start: it scrolls back; at the song's start
  // the range stops at tick 0.
  for (int i = 0; i < 20 && win->ScreenFrom > 0; ++i) win->DragMove(kAudioEditPanel2Width - 300, Qt::NoModifier);
  EXPECT_EQ(win->ScreenFrom, 0);
  win->DragMove(-2000, Qt::NoModifier);
  EXPECT_EQ(win->DraggingRectFrom, 0);
  EXPECT_EQ(win->DraggingRectThru, len);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(win->StartedDragging);
}

// Every tool-bar control shows its own hint; the solo button the plain text.
TEST_F(AudioEditWindowTest, EachToolBarControlShowsItsOwnHint) {
  Open(1);
  struct Row {
    QWidget* w;
    int id;
    bool formatted;
  };
  std::vector<Row> rows = {{win->MuteLKBMSpdBut, 2281, true},   {win->SoloSpeedButton, 5370, false},
                           {win->Label1, 4231, true},           {win->TrackNameCombo, 4232, true},
                           {win->ZoomOutButton, 4233, true},    {win->ZoomInButton, 4234, true},
                           {win->SnapButton, 4235, true},       {win->PlaySelectedButton, 4236, true},
                           {win->SelectWholeButton, 4237, true}, {win->ZoomInHeightButton, 4238, true},
                           {win->ZoomOutHeightButton, 4239, true}, {win->EditCombo, 4240, true},
                           {win->WholeButton, 5279, true},      {win->SelButton, 5280, true}};
  for (QToolButton* b : win->SpeedButtons) rows.push_back({b, 4241, true});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(r.id)));
    EXPECT_FALSE(r.w->toolTip().isEmpty());
    EXPECT_EQ(r.w->toolTip(), QString::fromStdString(r.formatted ? PSHint(r.id) : PS(r.id)));
  }
}

// The tool row's hints: each control shows its catalogue number's text (the
// solo button's plain), and a number the catalogue lacks comes from a language
// module that holds it.
TEST_F(AudioEditWindowTest, ToolRowHints) {
  auto module = TLanguageModule::FromText("4231\tSpur\n4241\tTempo\n");
  LanguageDLL = module.get();
  Open(1);
  LanguageDLL = nullptr;
  struct Row {
    QWidget* Control;
    std::string Hint;
  };
  const Row rows[] = {{win->MuteLKBMSpdBut, PSHint(2281)},   {win->SoloSpeedButton, PS(5370)},
                      {win->TrackNameCombo, PSHint(4232)},   {win->WholeButton, PSHint(5279)},
                      {win->SelButton, PSHint(5280)},        {win->Label1, "Spur"},
                      {win->SpeedButtons[0], "Tempo"},       {win->SpeedButtons[3], "Tempo"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Control->objectName().toStdString());
    EXPECT_FALSE(r.Hint.empty());
    EXPECT_NE(r.Hint, "1");
    EXPECT_EQ(r.Control->toolTip().toStdString(), r.Hint);
  }
  EXPECT_EQ(win->SelButton->toolTip().toStdString().find("Zoom selection"), 0u);
}

}  // namespace
}  // namespace vx::test
