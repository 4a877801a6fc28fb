// The chord sheet as a songwriter meets it: the program's own start-up
// offscreen, a two-part MIDI file opened, Window > Chords Window (Ctrl+3),
// chords typed from the keyboard, a section repeated with the K command,
// part markers cycled on a bar's number box, bars 3-6 dragged and looped on
// the capture device, the repeat undone with Ctrl+Z, and the chords kept by
// Save As MusicXML and .SEQ.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>

#include "chords/ui/chords_view.h"
#include "core/dialog_globals.h"
#include "platform/devices/midi.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "platform/beep.h"

namespace vx {
namespace {

// A format-1 file at 120 ticks per quarter, a quarter at 480 per minute (a
// 4/4 bar lasts half a second): two parts, each with one note at the start
// of every bar of 16, the note 60 + bar in the first part.
std::string TwoPartFile() {
  auto chunk = [](const std::vector<uint8_t>& body) {
    std::string s = "MTrk";
    const uint32_t n = static_cast<uint32_t>(body.size());
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(static_cast<char>(n >> sh));
    s.append(body.begin(), body.end());
    return s;
  };
  std::string f = std::string("MThd\0\0\0\6\0\1\0\3\0\x78", 14);
  f += chunk({0x00, 0xFF, 0x51, 0x03, 0x01, 0xE8, 0x48, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8, 0x00, 0xFF, 0x2F, 0x00});
  for (int part = 0; part < 2; ++part) {
    std::vector<uint8_t> body;
    for (int bar = 1; bar <= 16; ++bar) {
      // 420 ticks after the previous note-off: one note per 480-tick bar
      if (bar == 1) {
        body.push_back(0);
      } else {
        body.push_back(static_cast<uint8_t>(0x80 | (420 >> 7)));
        body.push_back(static_cast<uint8_t>(420 & 0x7F));
      }
      body.insert(body.end(), {static_cast<uint8_t>(0x90 | part), static_cast<uint8_t>(part ? 40 : 60 + bar), 100});
      body.insert(body.end(), {0x3C, static_cast<uint8_t>(0x80 | part), static_cast<uint8_t>(part ? 40 : 60 + bar), 0});
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    f += chunk(body);
  }
  return f;
}

uint16_t Code(const std::string& text) {
  uint16_t a = 0, b = 0;
  ParseChordText(text, a, b);
  return a;
}

class ChordSheetEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Type(TChordsView* v, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(v, static_cast<Qt::Key>(key), mods);
    Pump();
  }
  void TypeText(TChordsView* v, const std::string& keys) {
    for (char c : keys) {
      if (c >= 'A' && c <= 'Z') Type(v, c, Qt::ShiftModifier);
      else if (c >= 'a' && c <= 'z') Type(v, c - 32);
      else if (c == '^') Type(v, Qt::Key_6, Qt::ShiftModifier);
      else if (c == ',') Type(v, Qt::Key_Comma);
      else if (c == '.') Type(v, Qt::Key_Period);
      else Type(v, c);
    }
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    Pump();
  }
  void Click(QWidget* w, QPoint at) {
    Mouse(w, QEvent::MouseButtonPress, at);
    Mouse(w, QEvent::MouseButtonRelease, at);
  }
  // The first-part notes heard, in order (note 60 + bar).
  static std::vector<int> HeardBars() {
    std::vector<int> bars;
    for (UINT d = 0; d < midiOutGetNumDevs(); ++d)
      for (const CapturedMidiRec& r : CapturedMidiOut(d))
        if (r.Bytes.size() == 3 && r.Bytes[0] == 0x90 && r.Bytes[2] > 0 && r.Bytes[1] > 60) bars.push_back(r.Bytes[1] - 60);
    return bars;
  }
  static uint16_t BarChord(int32_t bar, int beat = 1) { return SongChords[(bar - 1) * 4 + beat - 1]; }
};

TEST_F(ChordSheetEndToEnd, TypeRepeatMarkLoopUndoAndSave) {
  const std::string dir = test::MakeTempDir("chord_sheet_e2e");
  const std::string midi = dir + "two_parts.mid";
  test::WriteFileBytes(midi, TwoPartFile());
  ASSERT_TRUE(StartUp());
  ASSERT_NE(CopyChordsOpts.ChordsWindowHandle, NullWindow) << "start-up creates the sheet";
  AnswerFile(midi);
  Trigger("MenuOpen");
  ASSERT_EQ(MeasureToTick(2), 4 * Song.TempoVars->PPQ);
  const int32_t bar = MeasureToTick(2);

  QAction* launcher = form->findChild<QAction*>("WindowLauncher2");
  ASSERT_NE(launcher, nullptr);
  EXPECT_EQ(launcher->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
  Trigger("WindowLauncher2");
  TChordsView* v = TChordsView::Instance;
  ASSERT_NE(v, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->showNormal();
  sub->resize(900, 520);
  Pump();
  ASSERT_TRUE(v->isVisible());
  v->setFocus();
  Pump();
  v->UpdateLocation();
  ASSERT_EQ(v->CurrentlyHighlightedTime, 0);

  // Cm7 on beat 1, then G7 on beat 4 after a comma.
  Type(v, Qt::Key_C);
  Type(v, Qt::Key_M);
  Type(v, Qt::Key_7);
  Type(v, Qt::Key_Return);
  EXPECT_EQ(BarChord(1, 1), Code("Cm7"));
  EXPECT_EQ(BarChord(1, 2), 0);
  EXPECT_EQ(v->CurrentlyHighlightedTime, 2 * Song.TempoVars->PPQ) << "the cursor moves on to beats 3-4";
  Type(v, Qt::Key_Comma);
  EXPECT_EQ(v->TheChordString, " ,");
  Type(v, Qt::Key_G);
  Type(v, Qt::Key_7);
  Type(v, Qt::Key_Return);
  EXPECT_EQ(BarChord(1, 3), 0);
  EXPECT_EQ(BarChord(1, 4), Code("G7"));
  EXPECT_TRUE(Song.SongModified);

  // A push, C7, a shot and two instrument letters on bar 2.
  ASSERT_EQ(v->CurrentlyHighlightedTime, bar);
  Type(v, Qt::Key_6, Qt::ShiftModifier);
  TypeText(v, "c7..bs");
  Type(v, Qt::Key_Return);
  EXPECT_EQ(BarChord(2), Code("C7"));
  EXPECT_EQ(ChordMarks[4][cmPush], 1);
  EXPECT_EQ(ChordMarks[4][cmRest], 2);
  EXPECT_EQ(ChordExceptions[4][0], 1);
  EXPECT_EQ(ChordExceptions[4][4], 1);
  TypeText(v, "f");
  Type(v, Qt::Key_Right);  // an arrow commits too
  EXPECT_EQ(BarChord(2, 3), Code("F"));
  Click(v, v->ChordAreaPoint(3, 0.1));
  TypeText(v, "bb");
  Type(v, Qt::Key_Return);
  Click(v, v->ChordAreaPoint(4, 0.1));
  TypeText(v, "a7");
  Type(v, Qt::Key_Return);
  const std::vector<uint16_t> firstFour = {BarChord(1), BarChord(2), BarChord(3), BarChord(4)};
  EXPECT_EQ(BarChord(3), Code("Bb"));

  // K4 on bar 5 repeats bars 1-4.
  Click(v, v->ChordAreaPoint(5, 0.1));
  EXPECT_EQ(v->CurrentlyHighlightedTime, 4 * bar);
  TypeText(v, "k4");
  Type(v, Qt::Key_Return);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(BarChord(5 + b), firstFour[b]) << "bar " << 5 + b;
  EXPECT_EQ(BarChord(5, 4), Code("G7"));
  EXPECT_EQ(v->CurrentlyHighlightedTime, 8 * bar) << "the cursor goes on to bar 9";

  // Clicks on bar 9's number box: marker a, b, none.
  for (uint8_t want : {1, 2, 0}) {
    Click(v, v->NumberBoxPoint(9));
    EXPECT_EQ(PartMarkers[8], want);
  }

  // A drag over bars 3-6 sets From/Thru with every track selected.
  Mouse(v, QEvent::MouseButtonPress, v->ChordAreaPoint(3, 0.3));
  for (int b = 3; b <= 6; ++b) Mouse(v, QEvent::MouseMove, v->ChordAreaPoint(b, 0.5));
  Mouse(v, QEvent::MouseButtonRelease, v->ChordAreaPoint(6, 0.5));
  EXPECT_EQ(v->Selection.FromCell, 3);
  EXPECT_EQ(v->Selection.ThruCell, 6);
  EXPECT_EQ(FromValue, 2 * bar);
  EXPECT_EQ(ThruValue, 6 * bar - 1);
  EXPECT_TRUE(AllSongTracksSelected());
  EXPECT_EQ(v->GetLoopFrom(), 2 * bar);
  EXPECT_EQ(v->GetLoopThru(), 6 * bar - 1);
  test::SaveScreenshot(sub, "chord_sheet_typed");

  // The loop button plays bars 3-6 over and over, in place of the Loop
  // switch: the switch and its tick go off.
  QAction* loopSwitch = form->findChild<QAction*>("Loop1");
  ASSERT_NE(loopSwitch, nullptr);
  loopSwitch->trigger();
  ASSERT_TRUE(Song.LoopButtonOn);
  ASSERT_TRUE(loopSwitch->isChecked());
  for (UINT d = 0; d < midiOutGetNumDevs(); ++d) ClearCapturedMidiOut(d);
  test::Click(v->LoopButton);
  EXPECT_FALSE(Song.LoopButtonOn);
  EXPECT_FALSE(loopSwitch->isChecked()) << "the Loop item stays ticked";
  ASSERT_TRUE(WaitFor([] { return HeardBars().size() >= 9; }, 30000));
  const std::vector<int> heard = HeardBars();
  EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 9), (std::vector<int>{3, 4, 5, 6, 3, 4, 5, 6, 3}));
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); });
  // The loop was that run's: played again from its last bar, the song stops
  // by itself at its end.
  ASSERT_GT(Song.TimeVars->EndTick, bar);
  Song.TimeVars->CurrentTick = Song.TimeVars->EndTick - bar;
  form->PlayButtonClick();
  ASSERT_TRUE(Song.Switches->ClockRunning.load());
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 30000)) << "still playing past the end";
  if (Song.Switches->ClockRunning.load()) form->StopButtonClick();

  // Ctrl+Z takes the repeat back whole.
  form->activateWindow();
  v->setFocus();
  Pump();
  QAction* undo = form->findChild<QAction*>("MenuUndo");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : v, Qt::Key_Z, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) Pump();
  for (int b = 5; b <= 8; ++b) EXPECT_EQ(BarChord(b), 0) << "bar " << b;
  EXPECT_EQ(BarChord(1), Code("Cm7"));
  EXPECT_EQ(BarChord(4), Code("A7"));

  // A section letter from the popup menu.
  v->SetSectionLetter(3, 2);
  EXPECT_EQ(GetBarSectionLetter(3), 2);

  // MusicXML lists the typed chords.
  const std::string xml = dir + "typed.xml";
  AnswerFile(xml);
  answers.push_back([](QDialog* d) { d->accept(); });  // the parts to write: the first
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(xml));
  const std::string cmd = "xmllint --xpath 'count(//harmony)' '" + xml + "' 2>/dev/null";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[64] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    EXPECT_GE(std::atoi(std::string(buf, n).c_str()), 6) << "Cm7, G7, C7, F, Bb, A7";
  }
  const std::string harmonies = dir + "roots.txt";
  ASSERT_EQ(std::system(("xmllint --xpath '//harmony/root/root-step/text()' '" + xml + "' > '" + harmonies + "'").c_str()), 0);
  std::string roots = test::ReadFileBytes(harmonies);
  roots.erase(std::remove_if(roots.begin(), roots.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
              roots.end());
  EXPECT_EQ(roots.substr(0, 6), "CGCFBA");

  // .SEQ keeps chords, marks, markers and section letters.
  PartMarkers[8] = 2;
  UpdateLastPartMarkerBar(100);
  const std::string seq = dir + "typed.seq";
  AnswerFile(seq);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(seq));
  std::vector<uint16_t> chords(SongChords, SongChords + 64);
  std::vector<uint8_t> marks(&ChordMarks[0][0], &ChordMarks[0][0] + 128);
  AnswerFile(midi);
  Trigger("MenuOpen");
  ASSERT_EQ(BarChord(1), 0) << "another song in between";
  AnswerFile(seq);
  Trigger("MenuOpen");
  EXPECT_EQ(std::vector<uint16_t>(SongChords, SongChords + 64), chords);
  EXPECT_EQ(std::vector<uint8_t>(&ChordMarks[0][0], &ChordMarks[0][0] + 128), marks);
  EXPECT_EQ(PartMarkers[8], 2);
  EXPECT_EQ(GetBarSectionLetter(3), 2);
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// Playback turns the page: three rows of four bars in view; when the song
// reaches the last row in view (bar 9), that row becomes the top one, and
// not before.
// The sheet is made minimised at start-up and follows the song position
// while hidden; shown by Ctrl+3, its first row lies below its toolbar and its
// height holds whole rows.
TEST_F(ChordSheetEndToEnd, FirstShowingLeavesTheToolbarItsRoom) {
  ASSERT_TRUE(StartUp());
  TChordsView* v = TChordsView::Instance;
  ASSERT_NE(v, nullptr);
  v->UpdateLocation();  // the position timer's call before the sheet is shown
  Trigger("WindowLauncher2");
  auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->showNormal();
  Pump();
  ASSERT_TRUE(v->isVisible());
  (void)v->grab();  // a paint as the screen gets it
  const int toolbarBottom = v->Panel1->geometry().bottom();
  EXPECT_GT(v->Layout.NumberRect(1).Top, toolbarBottom) << "bar 1 is under the toolbar";
  const QRect client(0, toolbarBottom + 1, v->width(), v->height() - toolbarBottom - 1);
  EXPECT_TRUE(client.contains(QPoint(v->Layout.NumberRect(1).Left, v->Layout.NumberRect(1).Top)));
  // The height was fitted to whole rows.
  const int lines = MainOptions.GetInt32(MainOpt::ChordsLinesPerScreen);
  EXPECT_EQ((v->height() - v->Panel1->height() - 2) % lines, 0) << v->height();
}

// "=" pressed in the chord sheet stays there: the tap tempo's "=" item
// fires only from the main window.
TEST_F(ChordSheetEndToEnd, EqualsKeyStaysInTheChordSheet) {
  ASSERT_TRUE(StartUp());
  QAction* equal = form->findChild<QAction*>("MenuEqual");
  ASSERT_NE(equal, nullptr);
  int taps = 0;
  QObject::connect(equal, &QAction::triggered, form.get(), [&taps] { ++taps; });
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->setFocus();
  Pump();
  QTest::keyClick(form.get(), Qt::Key_Equal);
  ASSERT_EQ(taps, 1) << "from the main window \"=\" taps";
  Trigger("WindowLauncher2");
  TChordsView* v = TChordsView::Instance;
  ASSERT_NE(v, nullptr);
  v->setFocus();
  Pump();
  Type(v, Qt::Key_Equal);
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(v->CurrentlyEnteringChords);
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
}

// "M" marks the cursor's bar; a bar scrolled out of view comes back into it.
TEST_F(ChordSheetEndToEnd, MarkerKeyBringsTheCursorBarIntoView) {
  ASSERT_TRUE(StartUp());
  Trigger("WindowLauncher2");
  TChordsView* v = TChordsView::Instance;
  ASSERT_NE(v, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->showNormal();
  sub->resize(900, 520);
  Pump();
  v->setFocus();
  v->UpdateLocation();
  ASSERT_EQ(v->CurrentlyHighlightedTime, 0);
  ASSERT_TRUE(v->ScrollBar1->isVisible());
  v->ScrollBar1->setValue(40);  // the mouse wheel took the view away from bar 1
  Pump();
  ASSERT_EQ(v->ScrollBar1->value(), 40);
  Type(v, Qt::Key_M);
  EXPECT_EQ(PartMarkers[0], 1);
  EXPECT_EQ(v->ScrollBar1->value(), 0) << "bar 1 is back in view";
  EXPECT_GT(v->Layout.NumberRect(1).Top, v->Panel1->geometry().bottom());
}

TEST_F(ChordSheetEndToEnd, PlaybackTurnsThePageAtTheLastRowInView) {
  const std::string dir = test::MakeTempDir("chord_sheet_pages");
  const std::string midi = dir + "two_parts.mid";
  test::WriteFileBytes(midi, TwoPartFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  MainOptions.SetInt32(MainOpt::ChordsBarsPerLine, 4);
  MainOptions.SetInt32(MainOpt::ChordsLinesPerScreen, 3);
  Trigger("WindowLauncher2");
  TChordsView* v = TChordsView::Instance;
  ASSERT_NE(v, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->showNormal();
  sub->resize(900, 520);
  v->UpdateScreen();
  Pump();
  v->UpdateLocation();
  ASSERT_EQ(v->ScrollBar1->value(), 0);

  form->PlayButtonClick();
  int32_t barAtTurn = 0, lastBarBeforeTurn = 0;
  ASSERT_TRUE(WaitFor([&] {
    const int32_t cell = v->CurrentlyHighlightedPlaybackCell;
    if (cell < 1) return false;
    const int32_t bar = v->Layout.BarOfCell(cell);
    if (v->ScrollBar1->value() == 0) {
      lastBarBeforeTurn = std::max(lastBarBeforeTurn, bar);
      return false;
    }
    barAtTurn = bar;
    return true;
  }, 30000)) << "the page never turned";
  EXPECT_EQ(v->ScrollBar1->value(), 2) << "the third row is the top one";
  EXPECT_EQ(barAtTurn, 9);
  EXPECT_EQ(lastBarBeforeTurn, 8);
  test::SaveScreenshot(sub, "chord_sheet_page_turned");
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); });
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The keypad types the characters of its key codes: keypad 3 starts a chord
// C, keypad 8 typed after a root adds "h" (m7b5). A right click moves the
// typing cursor as a left click does before the popup menu opens.
TEST_F(ChordSheetEndToEnd, KeypadKeysAndRightClickMoveTheCursor) {
  const std::string dir = test::MakeTempDir("chord_sheet_keypad");
  const std::string midi = dir + "two_parts.mid";
  test::WriteFileBytes(midi, TwoPartFile());
  ASSERT_TRUE(StartUp());
  AnswerFile(midi);
  Trigger("MenuOpen");
  const int32_t bar = MeasureToTick(2), ppq = Song.TempoVars->PPQ;
  Trigger("WindowLauncher2");
  TChordsView* v = TChordsView::Instance;
  ASSERT_NE(v, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget());
  ASSERT_NE(sub, nullptr);
  sub->showNormal();
  sub->resize(900, 520);
  Pump();
  v->setFocus();
  v->UpdateLocation();
  ASSERT_EQ(v->CurrentlyHighlightedTime, 0);

  Type(v, Qt::Key_3, Qt::KeypadModifier);
  EXPECT_TRUE(v->CurrentlyEnteringChords);
  EXPECT_EQ(v->TheChordString, "c");
  Type(v, Qt::Key_Return);
  EXPECT_EQ(BarChord(1, 1), Code("C"));
  Type(v, Qt::Key_D, Qt::ShiftModifier);
  Type(v, Qt::Key_8, Qt::KeypadModifier);
  EXPECT_EQ(v->TheChordString, "Dh");
  Type(v, Qt::Key_Return);
  EXPECT_EQ(BarChord(1, 3), Code("Dm7b5"));
  EXPECT_EQ(v->CurrentlyHighlightedTime, bar);

  Mouse(v, QEvent::MouseButtonPress, v->ChordAreaPoint(3, 0.8), Qt::RightButton);
  Mouse(v, QEvent::MouseButtonRelease, v->ChordAreaPoint(3, 0.8), Qt::RightButton);
  EXPECT_EQ(v->CurrentlyHighlightedTime, 2 * bar + 2 * ppq) << "beats 3-4 of bar 3";
  EXPECT_EQ(v->PopupBar, 3);
  EXPECT_TRUE(v->PopupMenu1->isVisible());
  v->PopupMenu1->close();
  Pump();
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// A section text typed with a backslash goes into the current track as a
// boxed text when that is a MIDI track; on an audio track it is refused with
// three beeps and nothing is written.
TEST_F(ChordSheetEndToEnd, SectionTextOnMidiTrackOrRefusedWithBeeps) {
  ASSERT_TRUE(StartUp());
  Trigger("WindowLauncher2");
  TChordsView* v = TChordsView::Instance;
  ASSERT_NE(v, nullptr);
  v->setFocus();
  v->UpdateLocation();
  struct Case {
    uint8_t type;
    uint32_t beeps;
    int texts;
  };
  const Case cases[] = {{2, 3, 0}, {1, 0, 1}};
  int track = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Song.TrackVars->TrackType[track] = c.type;
    Song.TrackVars->CurrentTrack = track;
    Song.TimeVars->CurrentTick.store(0);
    const uint32_t before = MessageBeepCount();
    Type(v, Qt::Key_Backslash);
    ASSERT_TRUE(v->CurrentlyEnteringChords);
    TypeText(v, "verse");
    Type(v, Qt::Key_Return);
    EXPECT_FALSE(v->CurrentlyEnteringChords);
    EXPECT_EQ(MessageBeepCount() - before, c.beeps);
    int texts = 0;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      if (e->EventType == 127) ++texts;
    EXPECT_EQ(texts, c.texts);
    ++track;
  }
}

}  // namespace
}  // namespace vx
