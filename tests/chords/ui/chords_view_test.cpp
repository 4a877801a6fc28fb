// The chord sheet drawn into an image (colours, markers, a key-change frame,
// the selection, a shrunken chord, the visual transposition, repeat signs),
// the options dialog's closing rules and the bar chooser filled by a click.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "chords/ui/bar_choice_dialog.h"
#include "chords/ui/chords_options_dialog.h"
#include "chords/ui/chords_view.h"
#include "core/dialog_globals.h"
#include "core/note_names.h"
#include "core/ui/controls_by_tag.h"
#include "notation/engine/notation_settings.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/bar_repeat.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

// Gives the first of the two codes that ParseChordText fills in and drops the second. Both start
// at 0, so a text that sets nothing yields 0.
uint16_t Code(const std::string& text) {
  uint16_t a = 0, b = 0;
  ParseChordText(text, a, b);
  return a;
}

// A function-local static lets the alert handlers, lambdas without captures, reach the text. It
// keeps the last alert until another one replaces it.
std::string& LastAlert() {
  static std::string text;
  return text;
}

// The view reads the song from global arrays and maps, so the fixture puts these into a known
// state and the tests write to them directly. Painting goes into an image whose pixels are then
// counted inside rectangles taken from the view's own layout.
class ChordsViewTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The shared records must exist before Song.TimeVars and Song.TrackVars are used below, and
    // the maps before a bar is turned into a tick. A failing ASSERT in SetUp also keeps the test
    // body from running.
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    SetMainOptionsDefaults(MainOptions);
    ClearSongChordArrays();
    ClearBarChanges();
    BarNumberOffset = 0;
    NotationSet.NotationTranspose = 0;
    SongKeySig = 0;
    Song.TimeVars->CurrentTick = 0;
    Song.TimeVars->EndTick = MeasureToTick(40);
    // With no track selected, a test that does not ask for a selection gets none painted.
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = false;
  }
  void TearDown() override {
    ClearSongChordArrays();
    ClearBarChanges();
    // A leftover offset or transposition would change the bar numbers and chords of later tests.
    BarNumberOffset = 0;
    NotationSet.NotationTranspose = 0;
    UiTest::TearDown();
  }
  // The sheet painted into a 1000 x 600 image with a 20-pixel title.
  QImage Paint(TChordsView& v) {
    // A QImage made this way has undefined pixels, so everything checked must have been painted by
    // PaintToDC, the background included.
    QImage image(1000, 600, QImage::Format_RGB32);
    QPainter p(&image);
    v.PaintToDC(p, image.size(), 20);
    return image;
  }
  static bool Near(QColor a, QColor b, int tolerance = 40) {
    // The three channel differences are added before comparing, so the tolerance is for the sum:
    // (140, 10, 140) against (128, 0, 128) gives 34 and passes at 40. A tolerance of 0 asks for
    // the exact colour.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
  }
  // Whether any pixel of the rectangle is near the colour.
  static int Count(const QImage& image, const QRect& r, QColor c, int tolerance = 40) {
    int n = 0;
    // QRect's right() and bottom() are the last pixels inside, hence <= in both loops.
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (Near(image.pixelColor(x, y), c, tolerance)) ++n;
    return n;
  }
  // Pixels clearly darker than the background (ink, antialiased or not).
  static int CountInk(const QImage& image, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The sheet's background (228, 220, 192) adds up to 640, so a pixel counts as ink once it
        // is more than 80 below that in total.
        if (c.red() + c.green() + c.blue() < 560) ++n;
      }
    return n;
  }
  // Built from two corner points, which QRect both counts as inside: the width is Right - Left +
  // 1.
  static QRect R(const TSheetRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom)); }
  // Four chord slots a bar, counted from 0 while bars and beats count from 1: Slot(6) is 20 and
  // Slot(6, 3) is 22.
  static int32_t Slot(int32_t bar, int beat = 1) { return (bar - 1) * 4 + beat - 1; }
};

TEST_F(ChordsViewTest, ColoursMarkersKeyFrameAndSelection) {
  PartMarkers[4] = 1;  // bar 5
  PartMarkers[8] = 2;  // bar 9
  // The markers were written straight into the array, so the stored position of the last one has
  // to be brought up to date, searching up to 100.
  UpdateLastPartMarkerBar(100);
  SetBarKeySigChange(3, 2);
  SongChords[Slot(6)] = Code("C");
  SongChords[Slot(6, 3)] = Code("G");
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = true;
  FromValue = MeasureToTick(6);
  // One tick before bar 7, so that the selection ends with bar 6. Bar 7 is checked below to hold
  // no black.
  ThruValue = MeasureToTick(7) - 1;
  TChordsView v;
  const QImage image = Paint(v);
  test::SaveScreenshotImage(image, "chords_view_colours");

  const QRect n1 = R(v.Layout.NumberRect(1));
  EXPECT_EQ(image.pixelColor(R(v.Layout.ChordRect(2)).center()), QColor(228, 220, 192)) << "the background";
  EXPECT_GT(Count(image, n1, QColor(128, 0, 128)), 0) << "bar numbers are purple";
  // A third of the box in the exact colour tells a filled box from coloured digits, and leaves
  // room for the number drawn on it.
  EXPECT_GT(Count(image, R(v.Layout.NumberRect(5)), QColor(0, 0, 255), 0), n1.width() * n1.height() / 3)
      << "marker 1: blue box";
  EXPECT_GT(Count(image, R(v.Layout.NumberRect(9)), QColor(0, 128, 0), 0), n1.width() * n1.height() / 3)
      << "marker 2: green box";
  EXPECT_GT(Count(image, R(v.Layout.NumberRect(5)), Qt::white), 0) << "white text on the marker";
  // More exact red than the box is high means more than a single one-pixel upright line. Bar 4
  // next to it is the counter-check, without a key change and without red.
  EXPECT_GT(Count(image, R(v.Layout.NumberRect(3)), QColor(255, 0, 0), 0), n1.height()) << "a key change: red frame";
  EXPECT_EQ(Count(image, R(v.Layout.NumberRect(4)), QColor(255, 0, 0), 30), 0);

  const QRect selected = R(v.Layout.ChordRect(6));
  EXPECT_GT(Count(image, selected, Qt::black, 0), selected.width() * selected.height() / 2) << "bar 6 selected: black";
  EXPECT_GT(Count(image, selected, Qt::white, 60), 10) << "with white chords";
  EXPECT_EQ(Count(image, R(v.Layout.ChordRect(7)), Qt::black, 0), 0) << "bar 7 is not selected and empty";
}

TEST_F(ChordsViewTest, BarNumberOffsetLongChordsTranspositionAndRepeats) {
  BarNumberOffset = -2;
  // A long chord with a chord after it has one beat of room and shrinks.
  SongChords[Slot(2)] = Code("C13#11");
  // The marks and exceptions are set on the same slot as the long chord name, so the cell has more
  // to fit into its one beat than the name alone.
  ChordMarks[Slot(2)][cmPush] = 2;
  ChordMarks[Slot(2)][cmRest] = 3;
  for (int i = 0; i < 5; ++i) ChordExceptions[Slot(2)][i] = 1;
  SongChords[Slot(2, 2)] = Code("F");
  SongChords[Slot(4)] = Code("C");
  SongChords[Slot(5)] = Code("D");
  // The last argument is the stored repeat count, one less than the plays: 1 gives "2X".
  test::SetBarRepeat(7, 2, 1);  // bars 7-8 twice: "2X" at the end of bar 8
  BarChangeList.Sort();
  // The chords were written straight into the array, so the last used slot is worked out again
  // before the sheet is painted.
  UpdateLastChordSlot();
  TChordsView v;
  QImage image = Paint(v);
  test::SaveScreenshotImage(image, "chords_view_repeats");

  // The long chord stays inside its beat.
  const QRect bar2 = R(v.Layout.ChordRect(2));
  const int beat = bar2.width() / 4;
  EXPECT_GT(CountInk(image, QRect(bar2.left(), bar2.top(), beat, bar2.height())), 0);
  // A strip four pixels wide across the boundary between beats 1 and 2. Ink here would mean that
  // the long chord runs into the F.
  EXPECT_EQ(CountInk(image, QRect(bar2.left() + beat - 2, bar2.top(), 4, bar2.height())), 0)
      << "nothing of it reaches the next beat's start";

  // Repeat signs: the start of bar 7, the end of bar 8 with its count.
  const QRect bar7 = R(v.Layout.ChordRect(7)), bar8 = R(v.Layout.ChordRect(8)), bar9 = R(v.Layout.ChordRect(9));
  // More black than the bar is high within eight pixels: a single one-pixel line would not be
  // enough.
  EXPECT_GT(Count(image, QRect(bar7.left(), bar7.top(), 8, bar7.height()), Qt::black, 0), bar7.height());
  EXPECT_GT(Count(image, QRect(bar8.right() - 8, bar8.top(), 8, bar8.height()), Qt::black, 0), bar8.height());
  // Looks in the top third and stops short of the last pixels of the bar, where the repeat sign
  // is, so that the sign cannot pass for the count. Bar 9, without a repeat, must have nothing
  // there.
  EXPECT_GT(Count(image, QRect(bar8.right() - 60, bar8.top(), 50, bar8.height() / 3), Qt::black, 90), 0) << "2X";
  EXPECT_EQ(Count(image, QRect(bar9.right() - 60, bar9.top(), 60, bar9.height()), Qt::black, 90), 0);

  // Stored C shown as D at a visual transposition of +2: the cell looks
  // exactly as a stored D does untransposed.
  const QImage dCell = image.copy(R(v.Layout.ChordRect(5)));
  NotationSet.NotationTranspose = 2;
  image = Paint(v);
  // Comparing two QImages takes in their size as well as their pixels, so this relies on bars 4
  // and 5 having cells of equal size and the same chord size.
  EXPECT_EQ(image.copy(R(v.Layout.ChordRect(4))), dCell);
  EXPECT_NE(image.copy(R(v.Layout.ChordRect(5))), dCell) << "the D itself moves on to E";
}

// Follows Qt's rules for mouse events: a move names no button of its own but reports the left one
// as held, and a release names the left button but no longer reports it as held.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), b, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
  QApplication::processEvents();
}

// Pressed at the first point, moved through the others, released at the last.
void Drag(QWidget* w, const std::vector<QPoint>& points) {
  // Needs at least one point. The last point gets a move and then the release, so the drop target
  // has seen the mouse before the button goes up.
  SendMouse(w, QEvent::MouseButtonPress, points.front());
  for (size_t i = 1; i < points.size(); ++i) SendMouse(w, QEvent::MouseMove, points[i]);
  SendMouse(w, QEvent::MouseButtonRelease, points.back());
}

// What a drag from a number box inserts depends on the selection: without one it is the section
// the bar belongs to, from its marker to the bar before the next marker, here bars 9 to 16.
TEST_F(ChordsViewTest, NumberBoxDragsInsertASectionOrTheSelection) {
  PartMarkers[8] = 1;   // bar 9
  PartMarkers[16] = 2;  // bar 17
  UpdateLastPartMarkerBar(100);
  // Each bar has a code of its own, bar 9 being 0x1309, so a chord found later tells which bar it
  // came from.
  for (int32_t bar = 1; bar <= 30; ++bar) SongChords[Slot(bar)] = static_cast<uint16_t>(0x1300 + bar);
  UpdateLastChordSlot();
  TChordsView v;
  v.resize(900, 600);
  // Shown at a fixed size before NumberBoxPoint and ChordAreaPoint are asked for positions, as
  // these depend on the layout.
  v.show();
  QApplication::processEvents();

  // The section of bars 9..16 dropped on bar 25: inserted there, its
  // markers over bars 25..32.
  Drag(&v, {v.NumberBoxPoint(9), v.ChordAreaPoint(20, 0.5), v.ChordAreaPoint(25, 0.5)});
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(SongChords[Slot(25 + i)], 0x1300 + 9 + i) << "bar " << 25 + i;
  // Eight bars were inserted at bar 25, so its old chord is now at 25 + 8 = 33.
  EXPECT_EQ(SongChords[Slot(33)], 0x1300 + 25) << "what was there moves on";
  EXPECT_EQ(PartMarkers[24], 1);
  EXPECT_EQ(PartMarkers[25], 0);
  // Index 16 is bar 17, the marker that ends the section. It lies before the insertion and so does
  // not move.
  EXPECT_EQ(PartMarkers[16], 2) << "the source keeps its markers";
  EXPECT_TRUE(Song.SongModified);

  // With bars 3..4 selected, the same kind of drop inserts the selection.
  Drag(&v, {v.ChordAreaPoint(3, 0.3), v.ChordAreaPoint(3, 0.6), v.ChordAreaPoint(4, 0.5)});
  ASSERT_EQ(v.Selection.FromCell, 3);
  ASSERT_EQ(v.Selection.ThruCell, 4);
  // Starts on the same number box as the first drag, yet bars 3 and 4 arrive at bar 40 rather than
  // the section from bar 9.
  Drag(&v, {v.NumberBoxPoint(9), v.ChordAreaPoint(40, 0.5)});
  EXPECT_EQ(SongChords[Slot(40)], 0x1300 + 3);
  EXPECT_EQ(SongChords[Slot(41)], 0x1300 + 4);
}

TEST_F(ChordsViewTest, OptionsDialogClosingRules) {
  // The handler takes the alert's text in place of a message box. It is global and is therefore
  // taken out again at the end of the test.
  SetShowAlertHandler([](const std::string& text, int32_t) { LastAlert() = text; });
  MainOptions.SetInt32(MainOpt::ChordsLinesPerScreen, 12);
  MainOptions.SetInt32(MainOpt::ChordsBarsPerLine, 4);
  MainOptions.SetSmallInt(MainOpt::ChordsSectionSpace, 5);
  MainOptions.SetByte(MainOpt::ChordsFontChoice, 7);
  {
    TChordsWinOptDlg dlg;
    EXPECT_EQ(dlg.FontCombo->currentIndex(), 3) << "a stored choice of 7 shows Custom...";
    EXPECT_EQ(MainOptions.GetByte(MainOpt::ChordsFontChoice), 3);
    // 40 is above the limit of 30 that the alert names. The fields are stored in order and the
    // first bad one ends the storing, so the valid 6 and 50 below are not kept either.
    dlg.LinesPerScreenEdit->setText("40");
    dlg.BarsPerLineEdit->setText("6");
    dlg.Edit1->setText("50");
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible()) << "the dialog closes";
  }
  EXPECT_NE(LastAlert().find("2"), std::string::npos) << LastAlert();
  EXPECT_NE(LastAlert().find("30"), std::string::npos) << LastAlert();
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::ChordsLinesPerScreen), 12);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::ChordsBarsPerLine), 4) << "later fields keep their values";
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::ChordsSectionSpace), 5);
  {
    TChordsWinOptDlg dlg;
    // The same fields with values in range, to show that accept does store them when nothing is
    // refused.
    dlg.LinesPerScreenEdit->setText("20");
    dlg.BarsPerLineEdit->setText("8");
    dlg.AutoInterpretCombo->setCurrentIndex(1);
    dlg.accept();
  }
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::ChordsLinesPerScreen), 20);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::ChordsBarsPerLine), 8);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AutoInterpretChords), 1);
  {
    TChordsWinOptDlg dlg;
    ASSERT_FALSE(dlg.Edit1->isEnabled());
    dlg.CheckBox1->setChecked(true);
    EXPECT_TRUE(dlg.Edit1->isEnabled());
    dlg.reject();
  }
  // The check box writes its option when it is toggled, so reject has nothing to take back.
  EXPECT_TRUE(MainOptions.GetBool(MainOpt::ChordsNewLinePerSection)) << "Cancel keeps the check box";
  SetShowAlertHandler(nullptr);
}

TEST_F(ChordsViewTest, BarChooserTakesAClickedBarWithTheOffset) {
  SetShowAlertHandler([](const std::string& text, int32_t) { LastAlert() = text; });
  BarNumberOffset = -2;
  TChordsView v;
  v.resize(900, 500);
  v.show();
  QApplication::processEvents();
  // Sends the press and release directly, without running further events in between, as it is
  // called from inside the chooser's own event loop.
  const auto press = [&v](QPoint at) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), v.mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&v, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, QPointF(at), v.mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&v, &r);
  };
  BarChoice.ChosenBar = 3;
  bool stayedOpen = false;
  QString shown;
  // RunChordSheetBarChoice waits until the chooser closes, so the clicks are queued beforehand and
  // happen while it waits.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(BarChoiceWaiting());
    shown = BarChoice.BarChoiceDialog->EditID201->text();
    press(QPoint(v.width() - 3, 40));  // outside every bar: -1 - 2, out of range
    // Read between the two clicks, because the second one, on a valid bar, closes the chooser and
    // clears the pointer.
    stayedOpen = BarChoice.BarChoiceDialog != nullptr && BarChoice.BarChoiceDialog->isVisible();
    press(v.ChordAreaPoint(9, 0.5));
  });
  RunChordSheetBarChoice(true, 1, 100);
  EXPECT_EQ(shown, "3") << "the chooser starts with the current bar";
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(BarChoice.ChosenBar, 7) << "bar 9 shown with the offset -2";
  EXPECT_EQ(BarChoice.BarChoiceDialog, nullptr);
  EXPECT_FALSE(BarChoiceWaiting());

  // The second run starts from the 7 chosen before, so an unchanged 7 shows that Cancel wrote
  // nothing.
  QTimer::singleShot(0, [&] { BarChoice.BarChoiceDialog->Cancel->click(); });
  RunChordSheetBarChoice(false, 1, 100);
  EXPECT_EQ(BarChoice.ChosenBar, 7) << "Cancel leaves it";
  SetShowAlertHandler(nullptr);
}

}  // namespace
}  // namespace vx
